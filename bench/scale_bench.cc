// SPDX-License-Identifier: MIT
// Big installations, beside `cat` and `sort` of the same files in the same
// run: for each size of "score.dat" the end of a game (from the caller's Q at
// the menu to the top-ten question, the door's "tglaux bull" included) with
// the time the node lock was held in it, a whole call of a caller who played
// today, `tglaux bull`, and the peak memory of each; twenty nodes ending their
// games at once on one game directory (share of the time the lock is busy,
// percentiles of the wait for the top-ten question); `tglaux tourny` with
// five lists of 1,000,000 words beside `cat` of the lists.
//
//   scale_bench [RUNS [PLAYERS...]]   (default 5; 1000 10000 100000 1000000)
//   TANGLOOM_BENCH_BIN=DIR            the programs of another build
//   SCALE_NODES=N,N                   table sizes of the twenty-node run
//                                     (default 10000,100000; empty: none)
//   SCALE_TOURNY=0                    no tourny run
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "testing/clock.h"

using namespace tangloom::bench;

namespace {

// The escape sequence that puts the cursor at row 9, column 53. ToMenu takes its arrival as the
// sign that the menu is on the screen.
constexpr const char* kMenu = "\x1b[9;53f";

[[noreturn]] void Fail(const std::string& what) {
  // Since this never returns, callers go straight on after a failed check, with no error path of
  // their own.
  std::fprintf(stderr, "scale_bench: %s\n", what.c_str());
  std::exit(1);
}

// Both the table's rows and the callers get their names here, so a caller chosen by index is found
// in the table. Zeros pad the number to seven digits, which gives names of equal length below ten
// million: 42 becomes "Player 0000042".
std::string PlayerName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Player %07d", i);
  return name;
}

// A month of `players` players, best first with four of each score, none of
// them played today but `playedToday` (-1: nobody), written to `path` in
// pieces: the benchmark holds no big file, so the programs it starts do not
// inherit its size in their peak memory.
void WriteScoreTable(const std::string& path, int players, int playedToday = -1) {
  const std::string today = tangloom::testing::Today();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("cannot write " + path);
  // The first line holds the number of rows that follow, so it has to agree with the loop below.
  std::fprintf(out, "%d\r\n", players);
  for (int i = 0; i < players; ++i) {
    // Integer division gives four neighbours one score: rows 0 to 3 get 2000000, rows 4 to 7 get
    // 1999999. With 1,000,000 players the last row still has 1750001, so the order stays best
    // first.
    std::fprintf(out, "\"%s\",\"%s\",%d\r\n", PlayerName(i).c_str(),
                 i == playedToday ? today.c_str() : "12-01-2020", 2000000 - i / 4);
  }
  std::fclose(out);
}

void CopyFile(const std::string& from, const std::string& to) {
  // Without overwrite_existing the copy would throw on the second run, when the target is already
  // there.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// User and system time added, in milliseconds: 1 s and 250000 us come to 1250.
double CpuMs(const Ended& ended) {
  return (ended.use.ru_utime.tv_sec + ended.use.ru_stime.tv_sec) * 1e3 +
         (ended.use.ru_utime.tv_usec + ended.use.ru_stime.tv_usec) / 1e3;
}

// The vector is taken by value because it is handed on to SpreadOf. A negative `rssMb` means that
// no memory was measured, and the last column is left out.
void Row(const std::string& what, std::vector<double> ms, double rssMb = -1) {
  const Spread t = SpreadOf(std::move(ms));
  std::printf("  %-46s %8.2f %8.2f %8.2f", what.c_str(), t.median, t.p90, t.max);
  if (rssMb >= 0) std::printf(" %7.1f", rssMb);
  std::printf("\n");
}

// Tries the node lock over and over and keeps when it was found taken.
class LockWatch {
 public:
  explicit LockWatch(const std::string& dir) {
    // O_CREAT lets the watch start before any door has made the file. O_CLOEXEC keeps the
    // descriptor out of the programs started later: a flock belongs to the open file description,
    // so an inherited copy would share the watcher's lock.
    fd_ = open((dir + "/tangloom.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) Fail("lock file");
    // Started in the body, not in the initialiser list: `thread_` is declared before the flag, the
    // mutex and the list that Watch uses, and those must exist before it runs.
    thread_ = std::thread([this] { Watch(); });
  }
  ~LockWatch() {
    // The order matters: the flag ends the loop, the join waits for its last probe, and only then
    // may the descriptor go.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  /// Seconds the lock was taken between `from` and `to`.
  double BusyBetween(double from, double to) {
    std::lock_guard<std::mutex> hold(mutex_);
    double busy = 0;
    // Each pair is one stretch, from taken to free, cut to the window asked for. With changes at
    // 8, 12 and 15 and a window from 10 to 20, the pair 8-12 gives 2.
    for (size_t i = 0; i + 1 < changes_.size(); i += 2) {
      const double start = std::max(from, changes_[i]), end = std::min(to, changes_[i + 1]);
      if (end > start) busy += end - start;
    }
    // An odd count means the lock is still taken, so the last stretch runs to `to`. In the example
    // above, 15 to 20 adds 5 and the result is 7.
    if (changes_.size() % 2 == 1 && to > std::max(from, changes_.back())) {
      busy += to - std::max(from, changes_.back());
    }
    return busy;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    changes_.clear();
    // A lock held at this moment needs a new opening entry. Without it the next change, to free,
    // would land at an even place and turn every later stretch inside out.
    if (taken_) changes_.push_back(Now());
  }

 private:
  void Watch() {
    while (!stop_) {
      // The probe never waits. If it gets the lock it gives it back at once, since a door could
      // not take it meanwhile. The loop has no pause, so changes are timed as finely as the thread
      // gets to run.
      const bool taken = flock(fd_, LOCK_EX | LOCK_NB) != 0;
      if (!taken) flock(fd_, LOCK_UN);
      // Only changes are stored, which keeps the list strictly alternating as BusyBetween needs.
      if (taken != taken_) {
        std::lock_guard<std::mutex> hold(mutex_);
        changes_.push_back(Now());  // taken at even places, free at odd ones
        taken_ = taken;
      }
    }
  }
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool taken_ = false;
  std::mutex mutex_;
  std::vector<double> changes_;
};

Ended RunProgram(const std::vector<std::string>& argv, const std::string& dir, double* ms) {
  tangloom::testing::ChildSetup setup;
  setup.argv = argv;
  setup.directory = dir;
  // The C locale makes `sort` compare plain bytes, whatever the locale of the user who runs the
  // benchmark.
  setup.env = {"LC_ALL=C"};
  // The clock covers the start of the process as well as its work, up to the moment it is reaped.
  const double start = Now();
  tangloom::testing::Child child(setup);
  Ended ended = Reap(child);
  *ms = (Now() - start) * 1e3;
  if (ended.status != 0) Fail(argv[0] + " ended with " + std::to_string(ended.status));
  return ended;
}

// A copy of the file read, written and fsync'd: the floor of any replace.
double CopyAndSyncMs(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/copy.tmp";
  const double start = Now();
  const int in = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || fd < 0) Fail("copy");
  std::vector<char> buf(1 << 18);
  for (ssize_t n; (n = read(in, buf.data(), buf.size())) > 0;) {
    if (write(fd, buf.data(), static_cast<size_t>(n)) != n) Fail("copy");
  }
  // The fsync belongs to the measured time; the unlink further down comes after the clock is read
  // and does not.
  if (fsync(fd) != 0) Fail("fsync");
  close(fd);
  close(in);
  const double ms = (Now() - start) * 1e3;
  unlink(path.c_str());
  return ms;
}

Door StartNode(const GameDir& dir, const std::string& config) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) Fail("socketpair");
  tangloom::testing::ChildSetup setup;
  setup.argv = {DoorProgram(), "--line", "fd:3", "--console", "none", config};
  setup.name = "tangl30";
  setup.directory = dir.path();
  // The child sees its end of the socket pair as descriptor 3, the number named in `--line fd:3`.
  setup.fds = {{3, pair[1]}};
  Door door{tangloom::testing::Child(setup), pair[0]};
  // The parent must drop its copy of the child's end, or the line would never report a hang-up
  // after the door exits.
  close(pair[1]);
  return door;
}

void ToMenu(Door& door) {
  Type(door.line, "\r\r");
  if (!ReadUntil(door.line, kMenu, 60)) Fail("the door did not reach its menu");
  // Output that follows the mark gets 20 ms here, before the caller of this function starts a
  // clock.
  DrainFor(door.line, 0.02);
}

void FinishCall(Door& door) {
  Type(door.line, "n\r");
  ReadUntil(door.line, "reloads.", 60);
  // The exit status decides whether the call went well; the result of the wait above is not looked
  // at.
  const Ended ended = Reap(door.process);
  if (ended.status != 0) Fail("the call ended with " + std::to_string(ended.status));
}

void Sizes(int runs, int players) {
  std::printf("== %d players in score.dat (%d runs)\n", players, runs);
  std::printf("  %-46s %8s %8s %8s %7s\n", "", "median", "p90", "max", "peak MB");
  GameDir dir;
  // The untouched master table, from which score.dat is restored before each game that is played
  // to its end.
  const std::string table = dir.path() + "/table.master";
  WriteScoreTable(table, players);
  CopyFile(table, dir.path() + "/score.dat");
  {
    std::vector<double> cat, sort, sync;
    for (int i = 0; i < runs; ++i) {
      double ms = 0;
      RunProgram({"/bin/cat", "score.dat"}, dir.path(), &ms);
      cat.push_back(ms);
      RunProgram({"/usr/bin/sort", "score.dat"}, dir.path(), &ms);
      sort.push_back(ms);
      sync.push_back(CopyAndSyncMs(dir.path(), "score.dat"));
    }
    Row("cat score.dat", cat);
    Row("sort score.dat", sort);
    Row("a copy of it written and fsync'd", sync);
  }
  {
    std::vector<double> ms;
    double rss = 0;
    for (int i = 0; i < runs; ++i) {
      double seconds = 0;
      // Times are kept for every run, but of the memory only the highest peak.
      rss = std::max(rss, RunUtility(dir, "bull", &seconds).maxRssMb());
      ms.push_back(seconds * 1e3);
    }
    Row("tglaux bull", ms, rss);
  }
  {
    std::vector<double> end, held, cpu;
    double rss = 0;
    const int caller = players / 2;
    dir.Caller(PlayerName(caller));
    // The watcher's thread spins for as long as this block lasts and is joined at its end, so it
    // takes no processor time from the measurements after it.
    LockWatch watch(dir.path());
    for (int i = 0; i < runs; ++i) {
      // Each run starts from the same table, whatever the game before it wrote.
      CopyFile(table, dir.path() + "/score.dat");
      Door door = StartDoor(dir);
      ToMenu(door);
      // Drops the lock changes from the way to the menu. It comes before `start` is read, so a
      // lock held right now is entered no later than the window opens.
      watch.Clear();
      const double start = Now();
      Type(door.line, "Q");
      if (!ReadUntil(door.line, "TOP TEN LIST?", 60)) Fail("the game did not end");
      const double asked = Now();
      end.push_back((asked - start) * 1e3);
      held.push_back(watch.BusyBetween(start, asked) * 1e3);
      // The measured wait is over; the call is still played out, because the CPU time and peak
      // memory are those of the whole process.
      Type(door.line, "n\r");
      ReadUntil(door.line, "reloads.", 60);
      const Ended ended = Reap(door.process);
      if (ended.status != 0) Fail("the call ended with " + std::to_string(ended.status));
      cpu.push_back(CpuMs(ended));
      rss = std::max(rss, ended.maxRssMb());
    }
    Row("end of a game (Q to the top-ten question)", end, rss);
    Row("  node lock held in it", held);
    Row("  CPU of the whole call", cpu);
  }
  {
    const int caller = players / 3;
    // Written once for all runs: the row of this caller carries today's date, which leads to the
    // already-played screen.
    WriteScoreTable(dir.path() + "/score.dat", players, caller);
    dir.Caller(PlayerName(caller));
    std::vector<double> ms;
    double rss = 0;
    for (int i = 0; i < runs; ++i) {
      // Here the start of the door counts too, unlike the end-of-game run, whose clock starts at
      // the menu.
      const double start = Now();
      Door door = StartDoor(dir);
      if (!ReadUntil(door.line, "Continue", 60)) Fail("no already-played screen");
      Type(door.line, "\r");
      const Ended ended = Reap(door.process);
      ms.push_back((Now() - start) * 1e3);
      if (ended.status != 0) Fail("the call ended with " + std::to_string(ended.status));
      rss = std::max(rss, ended.maxRssMb());
    }
    Row("whole call of a caller who played today", ms, rss);
  }
}

// Twenty callers at their menus press Q together.
void Nodes(int runs, int players) {
  constexpr int kNodes = 20;
  std::printf("== 20 nodes end their games at once, %d players (%d runs)\n", players, runs);
  GameDir dir;
  const std::string table = dir.path() + "/table.master";
  WriteScoreTable(table, players);
  std::vector<std::string> configs;
  for (int n = 0; n < kNodes; ++n) {
    // Spreads the callers over the table. With 10000 players the step is 500, so node1 gets row 3
    // and node20 row 9503.
    configs.push_back(
        dir.RemoteNode("node" + std::to_string(n + 1), PlayerName(players / kNodes * n + 3)));
  }
  std::vector<double> waits, shares;
  LockWatch watch(dir.path());
  for (int run = 0; run < runs; ++run) {
    CopyFile(table, dir.path() + "/score.dat");
    std::vector<Door> doors;
    for (int n = 0; n < kNodes; ++n) doors.push_back(StartNode(dir, configs[n]));
    // All doors must stand at their menus before the clock starts, or start-up work would be mixed
    // into the waits.
    for (Door& door : doors) ToMenu(door);
    watch.Clear();
    const double start = Now();
    for (Door& door : doors) Type(door.line, "Q");
    std::vector<std::string> seen(kNodes);
    std::vector<double> asked(kNodes, 0);
    int left = kNodes;
    while (left > 0) {
      std::vector<pollfd> fds;
      // Rebuilt in door order each time, so that index n means the same door in `fds`, `seen`,
      // `asked` and `doors`.
      for (Door& door : doors) fds.push_back({door.line, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 60000) <= 0) Fail("the games did not end");
      for (int n = 0; n < kNodes; ++n) {
        // Zero in `asked` marks a door that has not reached the question; one that has is not read
        // again in this loop.
        if (asked[n] != 0 || !(fds[n].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        const ssize_t got = read(doors[n].line, buf, sizeof buf);
        if (got <= 0) Fail("a door hung up");
        seen[n].append(buf, static_cast<size_t>(got));
        if (seen[n].find("TOP TEN LIST?") != std::string::npos) {
          asked[n] = Now();
          --left;
        }
        // The question may be split between two reads, so the tail is kept. Its 13 characters fit
        // easily in 64, and the search has been made before anything is cut.
        if (seen[n].size() > 64) seen[n].erase(0, seen[n].size() - 64);
      }
    }
    const double last = *std::max_element(asked.begin(), asked.end());
    // The window ends when the last node gets its question: 300 ms busy out of 400 ms gives 75.
    shares.push_back(100.0 * watch.BusyBetween(start, last) / (last - start));
    for (double t : asked) waits.push_back((t - start) * 1e3);
    // All calls end here, before the next run puts a fresh score.dat in place.
    for (Door& door : doors) FinishCall(door);
  }
  std::printf("  %-46s %8s %8s %8s\n", "", "median", "p90", "max");
  Row("share of the time the lock is busy (%)", shares);
  const Spread w = SpreadOf(waits);
  std::vector<double> sorted = waits;
  std::sort(sorted.begin(), sorted.end());
  // The waits of all runs are pooled. Five runs give 100 values, and the p99 is then index 98, the
  // second largest.
  std::printf("  %-46s %8.1f %8.1f %8.1f  (p99 %.1f)\n", "Q to the top-ten question (ms)", w.median,
              w.p90, w.max, sorted[static_cast<size_t>(0.99 * (sorted.size() - 1))]);
}

// The generator comes by reference and moves on with each list, so the five lists differ.
void WriteWordList(const std::string& path, std::mt19937& random, int words) {
  std::uniform_int_distribution<int> length(5, 12), letter('A', 'Z');
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("cannot write " + path);
  for (int i = 0; i < words; ++i) {
    std::string word;
    for (int n = length(random); n > 0; --n) word += static_cast<char>(letter(random));
    // The categories repeat from 0 to 39, which gives each 25000 of 1,000,000 words.
    std::fprintf(out, "\"%s\",\"CATEGORY %d\"\r\n", word.c_str(), i % 40);
  }
  std::fclose(out);
}

void Tourny(int runs) {
  constexpr int kLists = 5, kWords = 1000000;
  std::printf("== tglaux tourny, %d lists of %d words (%d runs)\n", kLists, kWords, runs);
  GameDir dir;
  // A fixed seed gives the same words each time the program is started, so results can be
  // compared.
  std::mt19937 random(20261224);
  std::vector<std::string> argv = {"/bin/cat"};
  for (int n = 1; n <= kLists; ++n) {
    WriteWordList(dir.path() + "/WORD" + std::to_string(n) + ".TXT", random, kWords);
    argv.push_back("WORD" + std::to_string(n) + ".TXT");
  }
  dir.Configure(10, 12, "Y", kWords);
  std::vector<double> cat, tourny;
  double rss = 0;
  for (int i = 0; i < runs; ++i) {
    double ms = 0;
    RunProgram(argv, dir.path(), &ms);
    cat.push_back(ms);
    double seconds = 0;
    rss = std::max(rss, RunUtility(dir, "tourny", &seconds).maxRssMb());
    tourny.push_back(seconds * 1e3);
  }
  std::printf("  %-46s %8s %8s %8s %7s\n", "", "median", "p90", "max", "peak MB");
  Row("cat of the five lists", cat);
  Row("tglaux tourny", tourny, rss);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  std::printf("programs: %s\n(ms; peak MB: ru_maxrss of the whole run, children included)\n",
              DoorProgram().c_str());
  for (int players : sizes) Sizes(runs, players);
  const char* nodes = std::getenv("SCALE_NODES");
  // Unset and empty differ: unset takes the default sizes, while an empty value leaves the loop
  // below nothing to do.
  std::string list = nodes != nullptr ? nodes : "10000,100000";
  for (size_t at = 0; at < list.size();) {
    // At the last number find returns npos, which min turns into the end of the string.
    // "10000,100000" is cut at 5 and then at 12; empty parts between commas are skipped.
    const size_t comma = std::min(list.find(',', at), list.size());
    if (comma > at) Nodes(runs, std::atoi(list.substr(at, comma - at).c_str()));
    at = comma + 1;
  }
  const char* tourny = std::getenv("SCALE_TOURNY");
  // Any value but exactly "0" runs it, an empty one included.
  if (tourny == nullptr || std::string(tourny) != "0") Tourny(runs);
  return 0;
}
