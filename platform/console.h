// SPDX-License-Identifier: MIT
// The sysop's local console: the screen model, the keyboard, and where
// local-only messages go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi.h"
#include "platform/pump.h"
#include "platform/screen.h"

namespace tangloom {

enum class KeyCode : uint8_t {
  kChar,  // a printable or control character in `ch` (code page 437)
  kEnter,
  kBackspace,
  kEsc,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kAltX,
  kAltN,
  kOther,  // any other extended key: never text
};

struct Key {
  KeyCode code = KeyCode::kOther;
  uint8_t ch = 0;
  static Key Char(uint8_t c) { return {KeyCode::kChar, c}; }
  bool operator==(const Key&) const = default;
};

class Console : public EventSource {
 public:
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  /// Raw console output (ANSI art) onto the screen; one interpreter for the
  /// console's life, so its state carries from one write to the next.
  AnsiInterpreter& ansi() { return ansi_; }

  /// The next key, if one waits. Never blocks.
  virtual std::optional<Key> ReadKey() = 0;
  /// Paints the model on the terminal (no-op when headless).
  virtual void Present() = 0;
  /// The local speaker.
  virtual void Beep() = 0;
  /// A message only the local screen would carry; a headless console also
  /// writes it as one line to standard error (the BBS's log keeps it).
  virtual void LocalMessage(std::string_view line) = 0;
  /// A line for the sysop's log alone (which file failed, what to do), never
  /// shown on the screen. Kept here by default (a terminal console's are
  /// written once the terminal is given back); a headless console writes it
  /// at once, where its local messages go.
  virtual void SysopNote(std::string_view line) { notes_.emplace_back(line); }
  const std::vector<std::string>& notes() const { return notes_; }
  /// Around a child program or the sysop's shell: stop drawing and give the
  /// terminal back, then take it again and repaint.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  /// The terminal's descriptor for a child program's output, -1 when none.
  virtual int TerminalFd() const = 0;

 protected:
  Screen screen_;
  AnsiInterpreter ansi_{screen_};
  std::vector<std::string> notes_;
};

/// The size past which a sysop's message file is turned over: renamed to
/// NAME.1 (the one old copy) before the next line.
inline constexpr uint64_t kMessageFileTurnOverBytes = 1 << 20;

/// Appends one line (a line end added) to the message file in one write;
/// false when it cannot be written (a FIFO or another user's link under its
/// name, a full disk).
bool AppendMessageLine(const std::string& messageFile, std::string_view line);

/// Keeps the model only; local messages and sysop notes are appended to
/// `messageFile` in whole lines when one is given, and go to standard error
/// too when `toStandardError` (always when no file is given).
std::unique_ptr<Console> MakeHeadlessConsole(const std::string& messageFile = "",
                                             bool toStandardError = true);

/// The sysop's terminal through ncursesw (a tty path or "" for the
/// controlling terminal). Throws std::runtime_error when it cannot start.
std::unique_ptr<Console> MakeTerminalConsole(const std::string& ttyPath);

}  // namespace tangloom
