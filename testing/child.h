// SPDX-License-Identifier: MIT
// Child processes of a test: a program (or a piece of the test itself) in a
// process of its own, its output captured, its end awaited with a limit.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tangloom::testing {

/// A wait without a limit.
constexpr double kForever = std::numeric_limits<double>::infinity();

enum class ProcessGroup {
  kInherited,  // the test's own
  kOwn,        // a group of its own, so that a kill takes its children too
  kSession,    // a session of its own, as a BBS starts a door
};

// Every member has a default, so that a setup reads as designated
// initializers of what it changes.
struct ChildSetup {
  /// The program's path, then its arguments.
  std::vector<std::string> argv = {};
  /// The name the program is given as argv[0] (its path when empty).
  std::string name = {};
  /// Where it runs (the test's current directory when empty).
  std::string directory = {};
  /// NAME=VALUE entries over the test's own environment; they win.
  std::vector<std::string> env = {};
  /// (child fd, parent fd): descriptors the child gets. Every other one is
  /// closed; 0, 1 and 2 are /dev/null unless mapped, given input or captured.
  std::vector<std::pair<int, int>> fds = {};
  /// Bytes waiting on standard input, a pipe that stays open until the child
  /// ends (a caller who stays on the line). They must fit the pipe.
  std::optional<std::string> input = {};
  /// Standard output and error read into out() and err() while waiting.
  bool capture = false;
  ProcessGroup group = ProcessGroup::kInherited;
  /// Standard input, a terminal, becomes the controlling terminal (with
  /// kSession), as a BBS starts a door on a pty.
  bool controllingTerminal = false;
  /// SIGPIPE at its default action in the child, whatever the test set.
  bool defaultSigpipe = false;
  /// The tests' clock layer preloaded, so that the program lives on the day
  /// the test chose (the TANGLOOM_WALL_START it gives, else kTestMoment) in
  /// the zone it gives (else UTC), whatever the day the test runs. Off only
  /// for programs that are not the project's and need the real clock.
  bool pinnedClock = true;
};

/// The moment the tests' programs start at unless a test says otherwise:
/// 15 December 2026, 10:00:05 UTC, a day in the sample installation's month.
constexpr time_t kTestMoment = 1797328805;

/// What the tests' clock layer is told (see testing/clock_layer.cc).
struct ClockSettings {
  /// The wall clock at the start of the program's time.
  double wallStart = static_cast<double>(kTestMoment);
  /// Seconds that pass for each real one.
  double speed = 1;
  /// The real monotonic seconds the program's time starts at (0: its start).
  double base = 0;
  /// Once `stepPath` exists, the wall clock reads `stepSeconds` later.
  double stepSeconds = 0;
  std::string stepPath;
  /// Sleeps and poll time-outs pass at once.
  bool skipSleeps = false;
};

/// `settings` with the clock layer preloaded and told `clock`.
std::vector<std::string> ClockEnv(const ClockSettings& clock,
                                  std::vector<std::string> settings = {});

struct ChildRun {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out, err;
  bool inTime = true;  // it ended within the wait; killed otherwise
};

class Child {
 public:
  Child() = default;
  /// Starts the program; throws when it cannot.
  explicit Child(const ChildSetup& setup);
  /// Runs `body` in a forked copy of the test (descriptors inherited); the
  /// child's exit status is what `body` returns, 125 when it throws.
  static Child Fork(const std::function<int()>& body);
  /// A child still running is killed.
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  /// Waits for the end, reading captured output meanwhile: the exit status
  /// (128 + the signal when one ended it), or nullopt when it still runs
  /// after `seconds`.
  std::optional<int> Wait(double seconds);
  /// SIGKILL to it (and to its group, when it has one of its own), then the
  /// end as Wait gives it.
  int Kill();
  void Signal(int sig);
  /// Waits for the end as Wait does; one still running after `seconds` is
  /// killed (its group too), and "[killed: did not end in time]" ends its
  /// err.
  ChildRun Finish(double seconds = 30);

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !ended_; }
  /// After the end: the exit status, -1 when a signal ended it.
  int exitCode() const;
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  /// After the end: what it used, its own and its children's.
  const rusage& usage() const { return usage_; }

 private:
  void Started(pid_t pid, bool ownGroup);
  bool Reap(bool block);
  void Release();
  void WriteInput(std::string_view input);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int inFd_ = -1, outFd_ = -1, errFd_ = -1;
  bool ownGroup_ = false;
  bool ended_ = false;
  int status_ = 0;
  rusage usage_{};
  std::string out_, err_;
};

/// Runs the program to its end with its output captured. One still running
/// after `seconds` is killed (its group too) and the test fails.
ChildRun RunChild(ChildSetup setup, double seconds = 30);

/// The build tree (the environment's TANGLOOM_BUILD_DIR when set), and the
/// built program `name` ("tangl30", "tglaux") in its bin/.
std::string BuildDir();
std::string ProgramPath(const std::string& name);

/// `settings` with LD_PRELOAD=`library` added: a test layer loaded into the
/// built programs. Under AddressSanitizer the layer comes before the
/// sanitizer's runtime in the list of libraries, which it is told to accept.
/// Settings that preload a layer already get this one beside it.
std::vector<std::string> PreloadEnv(const std::string& library,
                                    std::vector<std::string> settings = {});

}  // namespace tangloom::testing
