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
#include "testing/temp_dir.h"

namespace tangloom::faults {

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
class GameDir {
 public:
  GameDir();

  /// The game directory itself.
  const std::string& path() const { return game_; }
  /// A file beside the game directory (fault logs, nodes that are mounted).
  std::string Outside(const std::string& name) const { return root_.path() + "/" + name; }

  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  std::optional<std::string> ReadIfThere(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;

  /// "sysop.cfg" with these values and the sample's bulletin names.
  void Configure(int puzzles, int resetMonth, const std::string& tournamentFlag) const;
  /// DOOR.SYS for a remote call by `caller` (the sample's other values).
  void Caller(const std::string& caller) const;

  /// Files other than the data files that a run left behind: temporary files
  /// of an interrupted replace.
  std::vector<std::string> Leftovers() const;

  static constexpr const char* kScores =
      "10\r\n\"Ann\",\"12-20-2020\",730\r\n\"Bob\",\"12-19-2020\",410\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n"
      "\"Nobody\",\"12-01-2020\",0\r\n\"Nobody\",\"12-01-2020\",0\r\n";
  static constexpr const char* kLeader = "730,\"Ann\"\r\n";
  static constexpr const char* kLastMonth = "1250,\"Old Champ\"\r\n";
  static constexpr const char* kLog = "Ann entered the game at 10:00:00 on 12-20-2020\r\n";

 private:
  tangloom::testing::TempWorkDir root_;
  std::string game_;
};

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out, err;
};

/// One run of a program in its own process group, so that a kill takes its
/// children too.
class Process {
 public:
  /// `env`: NAME=VALUE entries added to the test's own environment.
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::string& directory, const std::vector<std::string>& env = {});

  /// Starts it; `input` is waiting on its standard input, which stays open
  /// (a caller who stays on the line) until it ends.
  void Start(std::string_view input);
  /// Reads its output until it ends; a guard kills it after `guardSeconds`.
  Outcome Finish(double guardSeconds = 30);
  /// SIGKILL to it and its children, then what it had written.
  Outcome Kill();
  pid_t pid() const { return child_.pid(); }

 private:
  tangloom::testing::ChildSetup setup_;
  tangloom::testing::Child child_;  // killed, with its group, if still running at the end
};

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
