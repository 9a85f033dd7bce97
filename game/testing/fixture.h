// SPDX-License-Identifier: MIT
// A game directory and a whole call on the door's fakes, for the game's
// scenario tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "door/testing/harness.h"
#include "game/game.h"

namespace tangloom::game::testing {

using tangloom::testing::Crlf;
using tangloom::testing::DoorHarness;
using tangloom::testing::Trigger;
using tangloom::testing::Visible;

ClockReading At(int year, int month, int day, int hour = 16, int minute = 20, int second = 5);

/// The data files of an installation, as a fresh month leaves them with one
/// word in one list. Tests change what they need before writing them.
struct Installation {
  std::string userName = "Test Caller";
  bool remote = true;  // DOOR.SYS names COM1: (else COM0:, a local call)

  float puzzlesPerGame = 1;
  float listCount = 1;
  float wordsPerList = 1;
  float resetMonth = 12;
  std::string tournamentFlag = "N";

  std::string scoreFile = Crlf("1\n\"Nobody\",\"12-01-2026\",0\n");
  std::string leaderFile = Crlf("0,\"Sysop\"\n");
  std::string lastMonthFile = Crlf("1250,\"Old Champ\"\n");
  std::string listDateFile = Crlf("\"01-01-90\"\n");
  /// Word lists by file name; "word1.txt" holds one 7-letter word by default.
  std::map<std::string, std::string> lists = {{"word1.txt", Crlf("\"OCARINA\",\"WIND\"\n")}};

  std::string ConfigText() const;
  std::string DoorSysText() const;
};

/// The 20 categories of the fixture's "tangloom.cat": "ANIMAL" ... "CAT20",
/// with "MUSICAL INSTRUMENT" second.
std::string CategoryText();

/// One call: the harness (fake line, fake console, virtual clock, temporary
/// game directory as the current directory) and a game on its door.
class Call {
 public:
  explicit Call(const ClockReading& start = tangloom::testing::DefaultStart());

  DoorHarness h;
  Game game{h.door};
  DoorOptions options;

  /// Writes every file of the installation and the screens into the directory.
  void Install(const Installation& installation);
  /// Runs GameMain to the end of the program; its exit status.
  int Run();

  std::string File(const std::string& name) const { return h.dir.Read(name); }
  bool Exists(const std::string& name) const { return h.dir.Exists(name); }
  void Write(const std::string& name, std::string_view bytes) const { h.dir.Write(name, bytes); }
  const std::string& Output() const { return h.line.output(); }

  /// Caller keys (remote) once `text` has appeared since the previous step;
  /// the Monotonic() time at which they were typed (negative until then).
  /// `onTyped` runs at that moment (to look at files or the screen then).
  std::shared_ptr<double> TypeAfter(std::string_view text, std::string bytes,
                                    std::function<void()> onTyped = {});
  /// Sysop keys (local call) at a virtual time, in order; "\r" is ENTER.
  void PressAt(double seconds, std::string_view keys);
};

/// The bytes of one text as `DoorPrint` sends it at a place, without blink:
/// position, colour sequence, text.
std::string Placed(int row, int col, const std::string& colour, std::string_view text);

}  // namespace tangloom::game::testing
