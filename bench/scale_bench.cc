// Big installations: "tglaux bull" with 10,000 players in "score.dat",
// "tglaux tourny" with 50 lists of 10,000 words, and the end of a game with
// 10,000 players (from the caller's Q at the menu to the top-ten question,
// which takes in storing and sorting the table and the "tglaux bull" the door
// runs); with the peak memory of each whole run.
//
//   scale_bench [RUNS]     (default 20; goals: under 50 ms, under 8 MB)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

using namespace tangloom::bench;

namespace {

constexpr int kPlayers = 10000;
constexpr int kLists = 50;
constexpr int kWords = 10000;
const std::string kCaller = "Player 05000";

// A month of 10,000 players, best first, none of them played today.
std::string ScoreTable() {
  std::string text = std::to_string(kPlayers) + "\r\n";
  for (int i = 0; i < kPlayers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Player %05d", i);
    text +=
        "\"" + std::string(name) + "\",\"12-01-2020\"," + std::to_string(100000 - 7 * i) + "\r\n";
  }
  return text;
}

std::string WordList(std::mt19937& random) {
  std::uniform_int_distribution<int> length(5, 12), letter('A', 'Z');
  std::string text;
  for (int i = 0; i < kWords; ++i) {
    std::string word;
    for (int n = length(random); n > 0; --n) word += static_cast<char>(letter(random));
    text += "\"" + word + "\",\"CATEGORY " + std::to_string(i % 40) + "\"\r\n";
  }
  return text;
}

double CpuMs(const Ended& ended) {
  return (ended.use.ru_utime.tv_sec + ended.use.ru_stime.tv_sec) * 1e3 +
         (ended.use.ru_utime.tv_usec + ended.use.ru_stime.tv_usec) / 1e3;
}

void Report(const char* what, std::vector<double> ms, std::vector<double> cpu, double maxRss) {
  const Spread t = SpreadOf(std::move(ms)), c = SpreadOf(std::move(cpu));
  std::printf("  %-44s %7.2f %7.2f %7.2f %7.2f %6.2f\n", what, t.median, t.p90, t.max, c.median,
              maxRss);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::printf(
      "%d runs each                                   median     p90     max    CPU  "
      "peak\n",
      runs);
  std::printf(
      "                                                 wall ms (median CPU ms)   "
      "RSS MB\n");

  GameDir players;
  const std::string table = ScoreTable();
  players.Write("score.dat", table);
  {
    std::vector<double> ms, cpu;
    double rss = 0;
    for (int i = 0; i < runs; ++i) {
      double seconds = 0;
      const Ended ended = RunUtility(players, "bull", &seconds);
      ms.push_back(seconds * 1e3);
      cpu.push_back(CpuMs(ended));
      rss = std::max(rss, ended.maxRssMb());
    }
    Report("tglaux bull, 10,000 players", ms, cpu, rss);
  }

  {
    GameDir lists;
    std::mt19937 random(20261222);
    for (int n = 1; n <= kLists; ++n)
      lists.Write("WORD" + std::to_string(n) + ".TXT", WordList(random));
    lists.Write("sysop.cfg", "10\r\n50\r\n10000\r\n12\r\nY\r\nbullcol.ans\r\nbullmono.txt\r\n");
    std::vector<double> ms, cpu;
    double rss = 0;
    for (int i = 0; i < runs; ++i) {
      double seconds = 0;
      const Ended ended = RunUtility(lists, "tourny", &seconds);
      ms.push_back(seconds * 1e3);
      cpu.push_back(CpuMs(ended));
      rss = std::max(rss, ended.maxRssMb());
    }
    Report("tglaux tourny, 50 lists of 10,000 words", ms, cpu, rss);
  }

  {
    std::vector<double> ms, cpu;
    double rss = 0;
    players.Caller(kCaller);
    for (int i = 0; i < runs; ++i) {
      players.Write("score.dat", table);  // the caller has not played today
      Door door = StartDoor(players);
      Type(door.line, "\r\r");
      if (!ReadUntil(door.line, "\x1b[9;53f", 10)) {
        std::fprintf(stderr, "the door did not reach its menu\n");
        return 1;
      }
      DrainFor(door.line, 0.05);
      const double start = Now();
      Type(door.line, "Q");
      if (!ReadUntil(door.line, "TOP TEN LIST?", 10)) {
        std::fprintf(stderr, "the game did not end\n");
        return 1;
      }
      ms.push_back((Now() - start) * 1e3);
      Type(door.line, "n\r");
      ReadUntil(door.line, "reloads.", 10);
      const Ended ended = Reap(door.process);
      if (ended.status != 0) {
        std::fprintf(stderr, "the call ended with %d\n", ended.status);
        return 1;
      }
      cpu.push_back(CpuMs(ended));
      rss = std::max(rss, ended.maxRssMb());
    }
    Report("end of a game, 10,000 players (CPU: call)", ms, cpu, rss);
  }
  std::printf("  (peak RSS: ru_maxrss of the whole run, the door's tglaux child included)\n");
  return 0;
}
