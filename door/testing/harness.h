// SPDX-License-Identifier: MIT
// A whole call on fakes: fake line, fake console, virtual clock, a temporary
// game directory. The script says what the caller and the sysop type and when.
#pragma once

#include <functional>
#include <string>

#include "door/door.h"
#include "platform/testing/fakes.h"
#include "testing/temp_dir.h"

namespace tangloom::testing {

/// 12-21-2026 16:20:05 unless a test picks another moment.
ClockReading DefaultStart();

class DoorHarness {
 public:
  explicit DoorHarness(const ClockReading& start = DefaultStart());

  VirtualClock clock;
  TempWorkDir dir;  // the current directory while the harness lives
  FakeLine line;
  FakeConsole console;
  EventPump pump;
  FakeChildRunner children;
  Door door;

  /// The call record as start-up leaves it for a remote ANSI colour call on
  /// COM1 (line open, carrier-lost event armed, local display on, the game's
  /// identity and idle limit set), without reading any file.
  void RemoteCall();
  /// The same for a local call (nothing ever goes to the line).
  void LocalCall();

  /// Runs `body` until the program ends; the exit status, or -1 when `body`
  /// returned without ending the program.
  int Run(const std::function<void()>& body);

  /// The screen row as text (cp437 bytes), trailing blanks kept.
  std::string Row(int row) const { return console.screen().RowText(row); }
  const Cell& CellAt(int row, int col) const { return console.screen().At(row, col); }
};

/// ESC-visible form of bytes for readable failure messages ("\x1b" -> "\\e").
std::string Visible(std::string_view bytes);

}  // namespace tangloom::testing
