// What the benchmarks of the built programs share: a game directory made from
// the sample installation, the door started on a socket pair the way a BBS
// starts it, the caller's side of that line, and what a finished child cost.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tangloom::bench {

/// A copy of the sample installation in a temporary directory, removed at
/// the end; tournament play and the daily list check off.
class GameDir {
 public:
  GameDir();
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const;
  /// DOOR.SYS of the sample with `caller` on line 10.
  void Caller(const std::string& caller) const;

 private:
  std::string path_;
};

/// A running program and the caller's end of its line.
struct Door {
  pid_t pid = -1;
  int line = -1;  // the caller's end of the socket pair
};

/// In a child: `program` (argv[0] `name`) with "--line fd:3 --console none
/// door.cfg" in `dir`, the child's end of `pair` as descriptor 3, standard
/// input and output on /dev/null. Never returns.
[[noreturn]] void ExecOnLine(const int pair[2], const GameDir& dir, const std::string& program,
                             const char* name);

/// Starts "tangl30 --line fd:3 --console none door.cfg" in `dir`.
Door StartDoor(const GameDir& dir);

/// Reads the line until `marker` has arrived; false after `seconds`.
bool ReadUntil(int fd, const std::string& marker, double seconds);
/// Reads and drops what arrives for `seconds`.
void DrainFor(int fd, double seconds);
void Type(int fd, const std::string& keys);

/// How a child ended and what it used (its own and its children's).
struct Ended {
  int status = -1;
  rusage use{};
  double maxRssMb() const { return static_cast<double>(use.ru_maxrss) / 1024.0; }
};
Ended Reap(pid_t pid);

/// Runs "tglaux MODE" in `dir` (output dropped); wall seconds in `seconds`.
Ended RunUtility(const GameDir& dir, const std::string& mode, double* seconds);

double Now();  // seconds on a steady clock

struct Spread {
  double median, p90, max;
};
Spread SpreadOf(std::vector<double> values);

std::string DoorProgram();
std::string UtilityProgram();

}  // namespace tangloom::bench
