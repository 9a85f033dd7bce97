// SPDX-License-Identifier: MIT
// A league of three BBSes on loopback, each with its own binkd: a hub and two
// members. Callers play whole games on both members with the real door; the
// packets travel over real binkp sessions, binkd's exec line tosses them on
// arrival, and the hub's standings come back to both members.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/caller.h"
#include "e2e/caller_screen.h"
#include "e2e/door_call.h"
#include "e2e/game_dir.h"
#include "e2e/scripted_game.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinkd = "/usr/sbin/binkd";
// Upper limit in seconds for a tglaux run, for the door to exit after a game and for mail to
// arrive at another BBS. The waits return as soon as their condition holds, so only a failing run
// uses it up.
constexpr double kStepSeconds = 20;

// 15 December 2026, 12:00 UTC: a day of the sample's scoring month.
time_t TestDay() {
  // Years count from 1900 and months from 0, so 11 is December. timegm reads the fields as UTC,
  // which keeps the result the same whatever time zone the machine is set to.
  tm day{};
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;
  day.tm_mday = 15;
  day.tm_hour = 12;
  return timegm(&day);
}

// The programs' wall clock, pinned: the one place the preload is wired.
std::vector<std::string> PinnedClock() {
  // The door, tglaux and the toss that binkd starts all take these two settings. They have to
  // agree, because the tests expect the date 12-15-2026 and the month 2026-12 in files that
  // different programs wrote.
  return {"TZ=UTC", "TANGLOOM_WALL_START=" + std::to_string(TestDay())};
}

// Binds to port 0, which makes the kernel choose an unused port, and reads the choice back with
// getsockname. The socket is closed before returning because binkd has to bind the port itself.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Tries a real connection, since a running process need not have opened its port yet. The
// connection is closed at once without a word sent, so binkd may see a very short call for each
// successful probe.
bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Polls `done` every 20 ms for at most `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  // Fifty polls of 20 ms make a second, so a limit of 5 gives 250 polls. The time spent inside
  // `done` comes on top of that.
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    usleep(20000);
  }
  // One last look, so that a condition met during the final sleep still counts.
  return done();
}

// One system of the league: its address and name, the game directory that the door and tglaux work
// in, and its mailer. The mail directories lie inside the game directory, so each BBS keeps its
// files apart from the others'.
struct Bbs {
  std::string address;
  std::string bbsName;
  int port = 0;
  GameDir game;
  // Declared after `game`, so it is destroyed first, while the directory it works in still exists.
  // It holds no process until StartBinkd assigns one.
  Child binkd;
  std::string Mail(const std::string& name) const { return game.File("mail/" + name); }
};

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Runs in the BBS's own directory, where league.cfg lies, with the clock pinned. The exit status
// is left for the caller to check, along with the captured output.
tangloom::testing::ChildRun Tglaux(const Bbs& bbs, std::vector<std::string> args) {
  ChildSetup setup;
  setup.argv = {ProgramPath("tglaux")};
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  setup.directory = bbs.game.path();
  setup.env = PinnedClock();
  setup.capture = true;
  return tangloom::testing::RunChild(setup, kStepSeconds);
}

// `role` goes in as whole lines and must end with a newline, because "Outbound" follows it
// directly. Outbound and Inbound name the same directories as WriteBinkdConfig does; that is the
// only way packets pass between tglaux and binkd.
void WriteLeagueConfig(const Bbs& bbs, const std::string& role) {
  bbs.game.Write("league.cfg", "League TGL\nBBSName " + bbs.bbsName + "\nAddress " + bbs.address +
                                   "\n" + role + "Outbound " + bbs.Mail("out") + "\nInbound " +
                                   bbs.Mail("in") +
                                   "\nFlavour crash\nSecretKey league/secret.key\n");
}

// One "node" line of a binkd configuration. `bbs` is borrowed and its port must already be set.
// Both ends of a link need the same password.
struct Peer {
  const Bbs* bbs;
  std::string password;
};

void WriteBinkdConfig(const Bbs& bbs, const std::vector<Peer>& peers) {
  for (const char* d : {"out", "in", "insecure", "partial"}) fs::create_directories(bbs.Mail(d));
  // The 21 is the zone of the three addresses, such as 21:1/100. The delays of one second make
  // binkd notice and send new packets well within the tests' time limits.
  std::string cfg = "domain fsxnet " + bbs.Mail("out") + " 21\naddress " + bbs.address +
                    "\nsysname \"" + bbs.bbsName +
                    "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
                    "inbound " +
                    bbs.Mail("in") + "\ninbound-nonsecure " + bbs.Mail("insecure") +
                    "\ntemp-inbound " + bbs.Mail("partial") + "\niport " +
                    std::to_string(bbs.port) + "\npid-file " + bbs.Mail("binkd.pid") + "\nlog " +
                    bbs.Mail("binkd.log") + "\nloglevel 4\nrescan-delay 1\ncall-delay 1\n";
  // Runs when a file matching *.tgl arrives. The cd is needed because tglaux works on the
  // directory it is started in, and the clock settings are spelled out here because StartBinkd
  // does not put them in binkd's environment.
  cfg += "exec \"/bin/sh -c 'cd " + bbs.game.path() + " && env " + Join(PinnedClock()) + " " +
         ProgramPath("tglaux") + " league toss'\" *.tgl\n";
  for (const Peer& p : peers) {
    cfg += "node " + p.bbs->address + " 127.0.0.1:" + std::to_string(p.bbs->port) + " " +
           p.password + " -\n";
  }
  bbs.game.Write("mail/binkd.cfg", cfg);
}

// Needs mail/binkd.cfg to be written already. Returns once the port answers, so a caller may count
// on the mailer being reachable. A failed ASSERT leaves only this function; the test itself goes
// on with the failure recorded.
void StartBinkd(Bbs& bbs) {
  ChildSetup setup;
  setup.argv = {kBinkd, bbs.Mail("binkd.cfg")};
  setup.directory = bbs.game.path();
  setup.group = tangloom::testing::ProcessGroup::kOwn;
  bbs.binkd = Child(setup);
  ASSERT_TRUE(WaitFor([&] { return Listening(bbs.port); }, 5)) << bbs.address << " never listened";
}

// Does nothing for a mailer that was never started or has ended, so a test may stop one early and
// the destructor of ThreeBbses can still call this again. SIGTERM gets five seconds before the
// process is killed.
void StopBinkd(Bbs& bbs) {
  if (!bbs.binkd.running()) return;
  bbs.binkd.Signal(SIGTERM);
  if (!bbs.binkd.Wait(5)) bbs.binkd.Kill();
}

// Fills up on the right and never cuts: "NAME" at width 28 gets 24 spaces, while a text of 28
// characters or more comes back unchanged.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Plays one whole remote call on this BBS and returns its outcome, whose score the tests look for
// in the league's files. With `wordsPlayed` given, the script also reports the words of the game.
GameOutcome PlayOn(Bbs& bbs, const std::string& caller,
                   std::vector<std::string>* wordsPlayed = nullptr) {
  // The drop file has to name the caller before DoorCall starts the door.
  WriteRemoteDoorSys(bbs.game, caller);
  const WordLists words(bbs.game.path());
  CallOptions options{Channel::kFdSocket, false};
  options.env = PinnedClock();
  DoorCall call(bbs.game, options);
  GameScript script;
  script.callerName = caller;
  script.topTenOfOne = false;
  script.wordsPlayed = wordsPlayed;
  // Text takes row, column and width, so these lines check that the league's own table came up on
  // the caller's screen.
  script.leagueTopTen = [](const CallerScreen& s) {
    EXPECT_EQ(s.Text(4, 22, 34), "│     T A N G L O O M  ' S !!    │");
    EXPECT_EQ(s.Text(6, 28, 22), "│  LEAGUE TOP TEN!   │");
  };
  const GameOutcome outcome = PlayWholeGame(call.caller(), words, script);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  return outcome;
}

// A hub and two members, keys made and exchanged as the sysops do it by
// hand, each with its binkd configured (not started). `extra`: more lines for
// every league.cfg.
struct ThreeBbses {
  Bbs hub, one, two;

  explicit ThreeBbses(const std::string& extra = "") {
    hub.address = "21:1/100@fsxnet";
    hub.bbsName = "Hub BBS";
    one.address = "21:1/200@fsxnet";
    one.bbsName = "Member One";
    two.address = "21:1/300@fsxnet";
    two.bbsName = "Member Two";
    // All ports are chosen before any configuration is written, since the hub's node lines need
    // the members' ports and the members' need the hub's.
    for (Bbs* b : {&hub, &one, &two}) b->port = FreePort();

    // What the sysops do by hand: keys made, public lines exchanged.
    WriteLeagueConfig(hub, "Role hub\nMembers league/members\n" + extra);
    // The hub's key comes first: its output is a complete "HubKey ..." line, newline included,
    // which is pasted unchanged into each member's league.cfg below.
    const auto hubKey = Tglaux(hub, {"league", "keygen"});
    EXPECT_EQ(hubKey.status, 0) << hubKey.err;
    EXPECT_EQ(hubKey.out.substr(0, 7), "HubKey ");
    std::string members;
    for (Bbs* m : {&one, &two}) {
      WriteLeagueConfig(*m, "Role member\nHub " + hub.address + "\n" + hubKey.out + extra);
      const auto key = Tglaux(*m, {"league", "keygen"});
      EXPECT_EQ(key.status, 0) << key.err;
      members += key.out;
    }
    // The other half of the exchange: the lines the members' keygen printed, one after the other,
    // form the file that the hub's "Members" setting names.
    hub.game.Write("league/members", members);
    WriteBinkdConfig(hub, {{&one, "pw-one"}, {&two, "pw-two"}});
    WriteBinkdConfig(one, {{&hub, "pw-one"}});
    WriteBinkdConfig(two, {{&hub, "pw-two"}});
    for (Bbs* b : {&hub, &one, &two}) {
      // tglaux's check must not mention the league at all, which shows that it has no complaint
      // about the configuration and keys just written.
      const auto check = Tglaux(*b, {"check"});
      EXPECT_EQ(check.out.find("league"), std::string::npos) << check.out;
    }
  }
  // Runs before the three members are destroyed, so the mailers stop while their directories are
  // still there, also when an ASSERT ends the test early.
  ~ThreeBbses() {
    for (Bbs* b : {&hub, &one, &two}) StopBinkd(*b);
  }

  // Empty until the first standings are written, so it can be polled from the start.
  std::string Standings(const Bbs& b) const {
    const std::string path = b.game.File("league/standings.dat");
    return fs::exists(path) ? b.game.Read("league/standings.dat") : "";
  }
  // Waits until `b`'s standings hold both names.
  bool StandingsWith(const Bbs& b, const std::string& first, const std::string& second) const {
    return WaitFor(
        [&] {
          const std::string s = Standings(b);
          return s.find(first) != std::string::npos && s.find(second) != std::string::npos;
        },
        kStepSeconds);
  }
};

TEST(League, ThreeBinkdsCarryBothMembersScoresToOneTableOnEachMember) {
  if (!fs::exists(kBinkd)) GTEST_SKIP() << "no " << kBinkd << " (apt-get install binkd)";
  ThreeBbses league;
  Bbs &hub = league.hub, &one = league.one, &two = league.two;
  for (Bbs* b : {&hub, &one, &two}) StartBinkd(*b);

  const GameOutcome ann = PlayOn(one, "Ann Able");
  const GameOutcome bo = PlayOn(two, "Bo Bright");

  // The standings with both BBSes' players reach both members, and the toss
  // that took them has written the league's plain bulletin, its last file.
  const std::string today = "12-15-2026";
  const auto bulletinOf = [&](const Bbs& b) {
    const std::string path = b.game.File("league.asc");
    return fs::exists(path) ? b.game.Read("league.asc") : "";
  };
  for (const Bbs* m : {&one, &two}) {
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::string s = bulletinOf(*m);
          return s.find("Ann Able") != std::string::npos &&
                 s.find("Bo Bright") != std::string::npos;
        },
        kStepSeconds))
        << m->address << " never got the standings\n"
        << hub.game.Read("mail/binkd.log");
  }
  // With the mailers stopped, no further mail comes in to change the files while they are
  // compared.
  for (Bbs* b : {&hub, &one, &two}) StopBinkd(*b);

  struct Row {
    std::string name, bbs;
    int score;
  };
  std::vector<Row> rows = {{"Ann Able", "Member One", ann.score},
                           {"Bo Bright", "Member Two", bo.score}};
  // The table lists the higher score first. The scores come from the games just played, so the
  // order is not known beforehand; on a tie Ann Able stays first.
  if (bo.score > ann.score) std::swap(rows[0], rows[1]);
  // The bulletin is compared byte for byte. \xDF and \xDC are the upper and lower half blocks of
  // code page 437, used as rules. After three spaces the columns are 28, 22 and 17 wide, so the
  // score starts in column 71.
  std::string plain = "\r\n  Tangloom's League Top 10 Players!" + std::string(30, ' ') +
                      "Version 3.00\r\n  " + std::string(75, '\xDF') + "\r\n   " + Pad("NAME", 28) +
                      Pad("BBS", 22) + Pad("LAST PLAYED", 17) + "SCORE\r\n  " +
                      std::string(75, '\xDC') + "\r\n\r\n";
  std::string section =
      "<h2>LEAGUE TOP TEN!</h2>\n<table>\n<thead><tr><th class=\"place\"></th><th>Player "
      "Name</th><th>BBS</th><th class=\"score\">Score</th><th class=\"date\">Last "
      "Played</th></tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    plain += "   " + Pad(rows[i].name, 28) + Pad(rows[i].bbs, 22) + Pad(today, 17) +
             std::to_string(rows[i].score) + "\r\n";
    section += "<tr><td class=\"place\">" + std::to_string(i + 1) + "</td><td>" + rows[i].name +
               "</td><td>" + rows[i].bbs + "</td><td class=\"score\">" +
               std::to_string(rows[i].score) + "</td><td class=\"date\">" + today + "</td></tr>\n";
  }
  plain += "\r\n  League TGL, month 2026-12\r\n  " + std::string(75, '\xDF') + "\r\n";
  // Ending on the closing main tag also pins the place: the league's table must be the last thing
  // in the page's main part.
  section += "</tbody>\n</table>\n<p>League TGL, month 2026-12</p>\n</main>\n";

  for (Bbs* m : {&one, &two}) {
    EXPECT_EQ(m->game.Read("league.asc"), plain) << m->address;
    EXPECT_EQ(m->game.Read("leaguebl.dat"), m->game.Read("league.ans"));
    const auto html = Tglaux(*m, {"html", "page.htm"});
    ASSERT_EQ(html.status, 0) << html.err;
    const std::string page = m->game.Read("page.htm");
    EXPECT_NE(page.find(section), std::string::npos) << page;
    // Nothing refused on the way.
    EXPECT_FALSE(fs::exists(m->game.File("league/bad")));
  }
  EXPECT_FALSE(fs::exists(hub.game.File("league/bad")));
}

// On one day both members would play the hub's words: the member whose
// mailer was down when they went out draws its own list, says so, and its
// scores are not marked as earned on the league's words.
TEST(League, MembersPlayTheHubsWordsOfTheDayAndAMemberThatMissedThemFallsBack) {
  if (!fs::exists(kBinkd)) GTEST_SKIP() << "no " << kBinkd << " (apt-get install binkd)";
  ThreeBbses league("LeagueWords Y\n");
  Bbs &hub = league.hub, &one = league.one, &two = league.two;
  for (Bbs* m : {&one, &two}) {
    m->game.Configure(10, 12, "Y");
  }
  StartBinkd(hub);
  // Only the first member can receive the words that the hub draws next.
  StartBinkd(one);  // the second member's mailer is down for now

  const auto tourny = Tglaux(hub, {"tourny"});
  ASSERT_EQ(tourny.status, 0) << tourny.err;
  std::vector<std::string> hubWords;
  for (const std::string& line : Lines(hub.game.Read("tourny.txt"))) {
    // Each line starts with a word in quotes. For a line starting "APPLE" the second quote is at
    // index 6, so five characters from index 1 are taken.
    hubWords.push_back(line.substr(1, line.find('"', 1) - 1));
  }
  ASSERT_EQ(hubWords.size(), 10u);
  // Ann's game must not start before the words have arrived, or her BBS would draw its own list as
  // the second member does.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(one.game.File("league/words.dat")); }, kStepSeconds))
      << hub.game.Read("mail/binkd.log");

  std::vector<std::string> played;
  const GameOutcome ann = PlayOn(one, "Ann Able", &played);
  // Compares the order as well as the words.
  EXPECT_EQ(played, hubWords);
  EXPECT_EQ(one.game.Read("tourny.txt"), hub.game.Read("tourny.txt"));
  const GameOutcome bo = PlayOn(two, "Bo Bright");
  EXPECT_NE(two.game.Read("league/league.log")
                .find("words: no league words for 12-15-2026; drew this BBS's own"),
            std::string::npos);

  // Started only after Bo's game, so the hub's words could not reach him in time; now his score
  // can travel to the hub.
  StartBinkd(two);
  ASSERT_TRUE(league.StandingsWith(hub, "Ann Able", "Bo Bright"))
      << hub.game.Read("mail/binkd.log");
  const std::string standings = league.Standings(hub);
  // The last field is the mark for a score earned on the league's words: 1 for Ann, and 0 below
  // for Bo, whose score is still listed.
  EXPECT_NE(standings.find("\"Ann Able\",\"Member One\",\"21:1/200@fsxnet\"," +
                           std::to_string(ann.score) + ",\"12-15-2026\",1\r\n"),
            std::string::npos)
      << standings;
  EXPECT_NE(standings.find("\"Bo Bright\",\"Member Two\",\"21:1/300@fsxnet\"," +
                           std::to_string(bo.score) + ",\"12-15-2026\",0\r\n"),
            std::string::npos)
      << standings;
}

}  // namespace
}  // namespace tangloom::e2e
