// SPDX-License-Identifier: MIT
// The built programs run the way a BBS runs them (the door with its caller on
// standard input and output, the utility by hand), optionally with the fault
// layer preloaded, and the game directory they work in.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/fakes.h"
#include "testing/child.h"
#include "testing/clock.h"
#include "testing/game_dir.h"

namespace tangloom::faults {

using tangloom::testing::Child;
using tangloom::testing::ChildSetup;
using tangloom::testing::Crlf;

std::string DoorProgram();
std::string UtilityProgram();

using tangloom::testing::ThisMonth;
using tangloom::testing::Today;
/// A month other than this one (last month).
int OtherMonth();

/// The sample installation's screens, lists and categories in "game/" of a
/// temporary directory, with the data files of a quiet month in the form the
/// programs write them: Ann and Bob have played, Ann leads, eight places
/// are still "Nobody".
class GameDir : public tangloom::testing::GameDir {
 public:
  GameDir();

  static constexpr const char* kScores =
      "10\r\n\"Ann\",\"12-20-2020\",730\r\n\"Bob\",\"12-19-2020\",410\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n";
  static constexpr const char* kLeader = "730,\"Ann\"\r\n";
  static constexpr const char* kLastMonth = "1250,\"Old Champ\"\r\n";
  static constexpr const char* kLog = "Ann entered the game at 10:00:00 on 12-20-2020\r\n";
};

/// How a run ended and what it wrote.
using Outcome = tangloom::testing::ChildRun;

/// `program` with `args` as a sysop runs it in `directory`: `input` waiting
/// on its standard input, which stays open until it ends (a caller who stays
/// on the line), its output captured, in a process group of its own so that
/// a kill takes its children too. `env`: NAME=VALUE entries over the test's
/// own environment. Start it as a Child.
ChildSetup Program(const std::string& program, std::vector<std::string> args,
                   const std::string& directory, std::vector<std::string> env = {},
                   std::string input = "");

/// Environment entries that preload the fault layer with `faults` (see
/// fault_shim.cc); each failure it makes is noted in `log`.
std::vector<std::string> FaultEnv(const std::string& faults, const std::string& log);

/// The door: "tangl30 --line stdio --console none door.cfg" in the game
/// directory, the caller typing `keys` at once.
Outcome RunDoor(const GameDir& dir, const std::string& keys,
                const std::vector<std::string>& env = {});
/// The utility: "tglaux MODE" in the game directory.
Outcome RunUtility(const GameDir& dir, const std::string& mode,
                   const std::vector<std::string>& env = {});

/// Runs `body` in a child process (with a mount namespace of its own when
/// `mountNamespace`, where it may mount a small or a read-only file system
/// over a directory). What `body` returns (what it found) comes back; nullopt
/// when the system gives the tests no mount namespace.
std::optional<std::string> InChild(const std::function<std::string()>& body, bool mountNamespace);

/// Fills the file system holding `path` with a file of that name.
void FillFileSystem(const std::string& path);

/// What a program stopped by a game file writes on standard error: the
/// failure's text ("Disk full" for a full disk, "Permission denied" for a
/// read-only file system), then the sysop's log line naming the file with
/// the likely fix.
std::string StopLines(const std::string& program, const std::string& text, const std::string& file);

/// The keys of a caller who quits at the menu and declines the top ten.
inline constexpr const char* kQuitAtOnce = "\r\rQn\r";

}  // namespace tangloom::faults
