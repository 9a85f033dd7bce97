// SPDX-License-Identifier: MIT
// Twenty nodes of one BBS on one game directory at once: twenty callers play
// whole games and finish together while another process keeps reading the
// score table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

constexpr int kNodes = 20;

std::string CallerName(int node) {
  return std::string(node < 10 ? "Caller 0" : "Caller ") + std::to_string(node);
}

// A score table as a reader must find it: the count, then exactly that many
// records of name, date and score, every line ended by CR LF.
bool CompleteScoreTable(const std::string& text) {
  if (text.size() < 2 || !text.ends_with("\r\n")) return false;
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (lines[0].empty() || lines[0].find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const size_t count = std::stoul(lines[0]);
  if (lines.size() != count + 1) return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& r = lines[i];
    const size_t nameEnd = r.find("\",\"", 1);
    if (r.empty() || r[0] != '"' || nameEnd == std::string::npos) return false;
    const size_t dateEnd = r.find("\",", nameEnd + 3);
    if (dateEnd != nameEnd + 13) return false;  // "MM-DD-YYYY"
    const std::string score = r.substr(dateEnd + 2);
    if (score.empty() || score.find_first_not_of("-0123456789\"") != std::string::npos) {
      return false;
    }
  }
  return true;
}

// Another process reading "score.dat" over and over until told to stop.
class ScoreReader {
 public:
  explicit ScoreReader(const std::string& path) {
    int stop[2], report[2];
    if (pipe2(stop, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    process_ = Child::Fork([&]() -> int {
      close(stop[1]);
      close(report[0]);
      Loop(path, stop[0], report[1]);
    });
    close(stop[0]);
    close(report[1]);
    stop_ = stop[1];
    report_ = report[0];
  }

  /// Stops the reader: how many reads it made, and the first partial file it
  /// found (nullopt when every read was complete).
  std::pair<long, std::optional<std::string>> Stop() {
    close(stop_);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(report_, buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    close(report_);
    process_.Wait(kStepSeconds);
    const size_t blank = report.find(' ');
    const long reads = std::atol(report.substr(0, blank).c_str());
    if (blank == std::string::npos) return {reads, std::nullopt};
    return {reads, report.substr(blank + 1)};
  }

 private:
  [[noreturn]] static void Loop(const std::string& path, int stop, int report) {
    long reads = 0;
    std::string bad;
    for (;;) {
      pollfd p{stop, POLLIN, 0};
      if (poll(&p, 1, 1) != 0) break;  // the test closed its end
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      std::string text;
      char buf[8192];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
      close(fd);
      ++reads;
      if (!CompleteScoreTable(text)) {
        bad = text;
        break;
      }
    }
    const std::string out = std::to_string(reads) + (bad.empty() ? "" : " " + bad);
    if (write(report, out.data(), out.size()) < 0) _exit(1);
    _exit(0);
  }

  int stop_ = -1;
  int report_ = -1;
  Child process_;
};

struct NodesCase {
  const char* name;
  bool newMonth;  // the first call of a new month: the monthly reset races
  bool newDay;    // the first call of a new day: the daily list check races
};

class TwentyNodesTest : public ::testing::TestWithParam<NodesCase> {};

TEST_P(TwentyNodesTest, EveryScoreKeptAndNoPartialFileSeen) {
  const NodesCase& c = GetParam();
  GameDir dir;
  const WordLists words(dir.path());
  const int month = ThisMonth();
  const int resetMonth = !c.newMonth ? month : month == 1 ? 12 : month - 1;
  dir.Configure(10, resetMonth, c.newDay ? "n" : "N");
  if (c.newMonth) dir.Write("tangloom.sco", "777,\"Old Leader\"\r\n");
  const std::string today = Today();
  if (!c.newDay) dir.Write("tdate.dat", "\"" + today + "\"\r\n");

  ScoreReader reader(dir.File("score.dat"));
  std::vector<std::unique_ptr<DoorCall>> calls;
  for (int node = 1; node <= kNodes; ++node) {
    CallOptions options;
    options.channel = Channel::kFdSocket;
    options.config = dir.RemoteNode("node" + std::to_string(node), CallerName(node));
    options.stderrFile = "node" + std::to_string(node) + "/stderr.txt";
    calls.push_back(std::make_unique<DoorCall>(dir, options));
  }

  // Every caller plays up to the ENTER after the last puzzle; then all send it
  // together, so that the ends of the twenty games race.
  std::barrier finish(kNodes);
  std::vector<GameOutcome> outcomes(kNodes);
  std::vector<double> released(kNodes);
  std::vector<std::thread> callers;
  for (int i = 0; i < kNodes; ++i) {
    callers.emplace_back([&, i] {
      GameScript script;
      script.callerName = CallerName(i + 1);
      script.wrongAt = i % 10 + 1;
      script.becomesLeader = std::nullopt;
      script.topTenOfOne = false;
      if (c.newMonth) {
        script.lastMonthName = "Old Leader";
        script.lastMonthScore = " 777";
        script.thisMonthScore = " 100";
      }
      bool arrived = false;
      script.beforeGameEnds = [&] {
        arrived = true;
        finish.arrive_and_wait();
        released[i] = Now();
      };
      outcomes[i] = PlayWholeGame(calls[i]->caller(), words, script);
      if (!arrived) finish.arrive_and_drop();
    });
  }
  for (std::thread& t : callers) t.join();
  for (auto& call : calls) EXPECT_EQ(call->door().Wait(kStepSeconds), 0);
  const auto [reads, partial] = reader.Stop();

  // The twenty games ended together.
  int best = 0;
  for (int i = 0; i < kNodes; ++i) {
    ASSERT_TRUE(outcomes[i].finished) << CallerName(i + 1);
    EXPECT_LT(outcomes[i].endedAt - *std::min_element(released.begin(), released.end()), 1.0);
    best = std::max(best, outcomes[i].score);
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(partial, std::nullopt);

  // Every score in the table, sorted, beside the ten placeholders.
  const std::vector<std::string> table = Lines(dir.Read("score.dat"));
  ASSERT_EQ(table.size(), 31u);
  EXPECT_EQ(table[0], "30");
  std::vector<int> scores;
  for (size_t i = 1; i < table.size(); ++i)
    scores.push_back(std::atoi(table[i].c_str() + table[i].rfind(',') + 1));
  EXPECT_TRUE(std::is_sorted(scores.rbegin(), scores.rend()));
  for (int i = 0; i < kNodes; ++i) {
    const std::string record =
        "\"" + CallerName(i + 1) + "\",\"" + today + "\"," + std::to_string(outcomes[i].score);
    EXPECT_EQ(std::count(table.begin(), table.end(), record), 1) << record;
  }
  const std::string nobody =
      "\"Nobody\",\"" + std::string(c.newMonth ? today : "12-01-2026") + "\",0";
  EXPECT_EQ(std::count(table.begin(), table.end(), nobody), 10);

  // The month's leader is the best of them.
  const std::string leader = dir.Read("tangloom.sco");
  EXPECT_EQ(leader.substr(0, leader.find(',')), std::to_string(best));
  int leaders = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (leader == std::to_string(best) + ",\"" + CallerName(i + 1) + "\"\r\n") ++leaders;
  }
  EXPECT_EQ(leaders, 1) << leader;

  // One entry line per call.
  const std::vector<std::string> log = Lines(dir.Read("tangloom.log"));
  ASSERT_EQ(log.size(), 21u);
  std::set<std::string> entered;
  for (size_t i = 1; i < log.size(); ++i) {
    EXPECT_NE(log[i].find(" entered the game at "), std::string::npos) << log[i];
    entered.insert(log[i].substr(0, 9));
  }
  EXPECT_EQ(entered.size(), 20u);

  // The monthly reset and the daily list ran once, for whoever came first.
  auto sawIt = [&](const std::string& text) {
    int callersWhoSaw = 0;
    for (auto& call : calls)
      callersWhoSaw += call->caller().received().find(text) != std::string::npos;
    return callersWhoSaw;
  };
  EXPECT_EQ(sawIt("NEW MONTH! -- Resetting door -- please wait...."), c.newMonth ? 1 : 0);
  EXPECT_EQ(sawIt("Ahhh, the first player of the day!"), c.newDay ? 1 : 0);
  EXPECT_GE(sawIt("You are the current top player! Congratulations!"), 1);
  EXPECT_EQ(Lines(dir.Read("sysop.cfg")).at(3), std::to_string(month));
  if (c.newMonth) {
    EXPECT_EQ(dir.Read("tangloom.mon"), "777,\"Old Leader\"\r\n");
  }
  EXPECT_EQ(dir.Read("tdate.dat"), "\"" + today + "\"\r\n");
  EXPECT_EQ(dir.Exists("tourny.txt"), c.newDay);
  if (c.newDay) {
    EXPECT_EQ(Lines(dir.Read("tourny.txt")).size(), 10u);
  }

  for (int node = 1; node <= kNodes; ++node) {
    const std::string n = "node" + std::to_string(node);
    EXPECT_EQ(Lines(dir.Read(n + "/DOOR.SYS")).at(8), "N") << n;  // written back
    EXPECT_EQ(dir.Read(n + "/stderr.txt"), "") << n;
  }
  EXPECT_FALSE(dir.Exists("JAMBLN.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Days, TwentyNodesTest,
                         ::testing::Values(NodesCase{"SameDay", false, false},
                                           NodesCase{"FirstCallOfANewMonthAndDay", true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tangloom::e2e
