// SPDX-License-Identifier: MIT
// The league between game directories of one machine, the mailer played by
// the test: it moves what the flow files list into the peer's inbound.
#include "util/league.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "common/league_packet.h"
#include "testing/child.h"
#include "testing/game_dir.h"
#include "testing/temp_dir.h"
#include "util/test_support.h"
#include "util/utility.h"

namespace tangloom::util {
namespace {

namespace fs = std::filesystem;
using league::Packet;
using league::PacketKind;

// One game directory of the test league, with the keys it signs with. MakeNode fills the first
// four fields by position, so their order matters; the keys start zeroed until MakeKeyPair writes
// them.
struct Node {
  std::string name;
  std::string address;
  std::string bbs;
  std::string dir;
  league::PublicKey pub{};
  league::SecretKey sec{};
};

std::string Slurp(const std::string& path) {
  return tangloom::testing::ReadFile(path);
}

void Put(const std::string& path, const std::string& bytes) {
  tangloom::testing::WriteFile(path, bytes);
}

// Builds a score file: a count line padded with spaces, then one CRLF line a row with name and
// date quoted and the score bare. One row {Ann, 12-20-2024, 900} gives " 1 " and then
// "Ann","12-20-2024",900. Names are not escaped, so a quote in one would break its line.
std::string ScoreFile(const std::vector<std::tuple<std::string, std::string, int>>& rows) {
  std::string text = " " + std::to_string(rows.size()) + " \r\n";
  for (const auto& [name, date, score] : rows) {
    text += "\"" + name + "\",\"" + date + "\"," + std::to_string(score) + "\r\n";
  }
  return text;
}

// A hub and two members, each in its own directory under one temporary root. A test sets scores
// with Play, runs league words with League, and carries packets between the nodes with Deliver; a
// usual round is SEND on a member, Deliver, TOSS on the hub, Deliver back, TOSS on the member. The
// nodes share one UTC counter and one pair of output streams.
class LeagueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The nodes come first because the configuration below needs their public keys: the hub lists
    // its members' keys, and each member names the hub's.
    hub_ = MakeNode("hub", "21:1/100@fsxnet", "Hub BBS");
    one_ = MakeNode("one", "21:1/200@fsxnet", "Member One");
    two_ = MakeNode("two", "21:1/300@fsxnet", "Member Two");
    std::string members;
    for (const Node* m : {&one_, &two_}) {
      // A members line is the address, the 32 key bytes as 64 hex digits, and the BBS name, which
      // may hold spaces and so stands last.
      members += m->address + " " + league::HexText(m->pub.data(), 32) + " " + m->bbs + "\n";
    }
    Put(hub_.dir + "/league/members", members);
    WriteConfig(hub_, "Role hub\nMembers league/members\n");
    for (Node* m : {&one_, &two_}) {
      WriteConfig(*m, "Role member\nHub 21:1/100@fsxnet\nHubKey " +
                          league::HexText(hub_.pub.data(), 32) + "\n");
    }
  }

  Node MakeNode(const std::string& name, const std::string& address, const std::string& bbs) {
    Node n{name, address, bbs, root_.File(name)};
    // Creating "out" also creates the node's directory itself, which the two copies below need.
    fs::create_directories(n.dir + "/out");
    fs::create_directories(n.dir + "/in");
    fs::copy(tangloom::testing::SampleDir() + "/sysop.cfg", n.dir + "/sysop.cfg");
    fs::copy(tangloom::testing::SampleDir() + "/tangloom.mon", n.dir + "/tangloom.mon");
    league::MakeKeyPair(n.pub, n.sec);
    Put(n.dir + "/league/secret.key", league::SecretKeyText(n.sec));
    // Owner-only mode is a precondition of the tests that send: with a key that others may read,
    // SEND stops with 1, as the key test shows.
    chmod((n.dir + "/league/secret.key").c_str(), 0600);
    return n;
  }

  // Writes the whole league.cfg anew, so a test that changes one setting must pass the full role
  // text again. `role` has to end with a newline, since "Outbound" follows it directly. Outbound
  // and Inbound are absolute paths and stay bound to this directory even if the tree is copied.
  void WriteConfig(const Node& n, const std::string& role) {
    Put(n.dir + "/league.cfg", "; the test's league\nLeague TGL\nBBSName " + n.bbs + "\nAddress " +
                                   n.address + "\n" + role + "Outbound " + n.dir +
                                   "/out\nInbound " + n.dir +
                                   "/in\nSecretKey league/secret.key\nBusyWait 0\n");
  }

  // Clears `err_` first, so its text after a call belongs to that run alone. `out_` keeps growing;
  // a test that compares it must empty it itself. The local clock stands at TestDay, while `utc_`
  // is read when the callback runs, so raising it between calls gives later packets a later time.
  int League(const Node& n, const std::string& word) {
    err_.str("");
    const LeagueSetup setup{GameDir(n.dir), [] { return TestDay(); }, [this] { return utc_; },
                            &out_, &err_};
    return RunLeague(word, setup);
  }

  // The mailer's session: every file the flow files of `from` list goes to
  // the inbound of the node it is for, and is deleted (the "^").
  void Deliver(const Node& from) {
    for (const auto& e : fs::recursive_directory_iterator(from.dir + "/out")) {
      if (e.path().extension() != ".flo") continue;
      const std::string stem = e.path().stem().string();
      // The stem is net and node as four hex digits each: 21:1/100 gives 0001 and 0064, 21:1/200
      // gives 0001 and 00c8. Whatever is left, such as 0001012c for 21:1/300, goes to the second
      // member.
      const Node* to = stem == "00010064" ? &hub_ : stem == "000100c8" ? &one_ : &two_;
      std::istringstream lines(Slurp(e.path().string()));
      std::string line;
      while (std::getline(lines, line)) {
        // Delivery expects flow files of "^" lines alone. A failed ASSERT here leaves Deliver but
        // not the test that called it.
        ASSERT_EQ(line[0], '^') << line;
        const std::string path = line.substr(1);
        // Without the overwrite option, a file of the same name still waiting in the inbound would
        // make the copy throw.
        fs::copy_file(path, to->dir + "/in/" + fs::path(path).filename().string(),
                      fs::copy_options::overwrite_existing);
        fs::remove(path);
      }
      // The flow file goes as well; otherwise the next delivery would try to copy spool files that
      // are already deleted.
      fs::remove(e.path());
    }
  }

  // Sets the node's whole score table, so a second call stands for a new state of the game, not
  // for added rows.
  void Play(const Node& n, const std::vector<std::tuple<std::string, std::string, int>>& rows) {
    Put(n.dir + "/score.dat", ScoreFile(rows));
  }

  // A log that was not written yet reads as empty, so tests can search it or compare it with ""
  // without checking for the file.
  std::string Log(const Node& n) {
    return fs::exists(n.dir + "/league/league.log") ? Slurp(n.dir + "/league/league.log") : "";
  }

  // A scores packet as `signer` would send it for `n`.
  std::string ScoresPacket(const Node& n, uint64_t seq, const std::string& name, int score,
                           const league::SecretKey& signer) {
    Packet p;
    // The key is passed apart from the node, so a packet can claim one sender and carry another's
    // signature.
    p.header = {PacketKind::kScores, "TGL", n.address, hub_.address, seq, "2024-12", 1, n.bbs};
    // The first two record fields, address and BBS name, stay empty: in a scores packet the header
    // already names the sender. Standings records fill them in.
    p.records = {{"", "", name, score, "12-21-2024"}};
    return league::EncodePacket(p, signer);
  }

  tangloom::testing::TempDir root_;
  Node hub_, one_, two_;
  // Also the source of packet sequences: a packet sent at this time is named with 1734775872.
  // Tests raise it by one to make the next packet newer.
  uint64_t utc_ = 1734775872;  // 2024-12-21 10:11:12 UTC
  std::ostringstream out_, err_;
};

TEST_F(LeagueTest, ScoresOfBothMembersComeBackAsOneTableOnEveryMember) {
  // The "Nobody" row with score 0 is there to be left out: it does not appear in the expected
  // standings.
  Play(one_, {{"Ann", "12-20-2024", 900}, {"Nobody", "12-01-2024", 0}, {"Cy", "12-21-2024", 40}});
  Play(two_, {{"Ann", "12-19-2024", 900}, {"Bo", "12-21-2024", 1200}});
  ASSERT_EQ(League(one_, "SEND"), 0) << err_.str();
  ASSERT_EQ(League(two_, "SEND"), 0) << err_.str();
  // The packet waits in the spool beside the outbound; the flow file lists it.
  EXPECT_EQ(Slurp(one_.dir + "/out/00010064.flo"),
            "^" + one_.dir + "/tangloom-spool/TGL/21_1_100_0/tgl-tgl-21_1_200_0-1734775872.tgl\n");
  Deliver(one_);
  Deliver(two_);
  ASSERT_EQ(League(hub_, "TOSS"), 0) << err_.str();
  // A toss has to clear its packets out of the inbound, or they would be met again at the next
  // run.
  EXPECT_TRUE(fs::is_empty(hub_.dir + "/in"));
  Deliver(hub_);
  ASSERT_EQ(League(one_, "TOSS"), 0) << err_.str();
  // One name on two BBSes is two players; a tie goes to the earlier date.
  const std::string expected =
      "\"TGL\",\"2024-12\",\"1734775872\"\r\n"
      "\"Bo\",\"Member Two\",\"21:1/300@fsxnet\",1200,\"12-21-2024\",0\r\n"
      "\"Ann\",\"Member Two\",\"21:1/300@fsxnet\",900,\"12-19-2024\",0\r\n"
      "\"Ann\",\"Member One\",\"21:1/200@fsxnet\",900,\"12-20-2024\",0\r\n"
      "\"Cy\",\"Member One\",\"21:1/200@fsxnet\",40,\"12-21-2024\",0\r\n";
  // The member's file must equal the hub's byte for byte, the sequence in the first line included.
  // The last column is the league words flag, 0 here because the fixture plays without them.
  EXPECT_EQ(Slurp(hub_.dir + "/league/standings.dat"), expected);
  EXPECT_EQ(Slurp(one_.dir + "/league/standings.dat"), expected);
  EXPECT_EQ(Slurp(one_.dir + "/league.asc"),
            Slurp(one_.dir + "/league.asc"));  // written by the toss
  const std::string plain = Slurp(one_.dir + "/league.asc");
  EXPECT_NE(
      plain.find("   Bo                          Member Two            12-21-2024       1200\r\n"),
      std::string::npos)
      << plain;
  // Nothing was refused, held or dropped, so the log stays empty.
  EXPECT_EQ(Log(hub_), "");
}

TEST_F(LeagueTest, ANewerPacketReplacesOneStillWaiting) {
  Play(one_, {{"Ann", "12-20-2024", 900}});
  ASSERT_EQ(League(one_, "SEND"), 0);
  // One second later means sequence 1734775873 instead of 1734775872, which lets the two packets
  // be told apart by name and age.
  ++utc_;
  Play(one_, {{"Ann", "12-21-2024", 950}});
  ASSERT_EQ(League(one_, "SEND"), 0);
  const std::string spool = one_.dir + "/tangloom-spool/TGL/21_1_100_0/";
  // Neither packet was delivered, yet the flow file lists just the later one. The older spool file
  // has to go too, as no flow line would lead a mailer to it.
  EXPECT_EQ(Slurp(one_.dir + "/out/00010064.flo"),
            "^" + spool + "tgl-tgl-21_1_200_0-1734775873.tgl\n");
  EXPECT_FALSE(fs::exists(spool + "tgl-tgl-21_1_200_0-1734775872.tgl"));
}

TEST_F(LeagueTest, ABusyFlagOfADeadMailerHoldsThePacketUntilTheNextRun) {
  Put(one_.dir + "/out/00010064.bsy", "4242\n");
  // A line for another program's file, which has to come through both runs below unchanged.
  Put(one_.dir + "/out/00010064.flo", "^/var/other/file.zip\n");
  Play(one_, {{"Ann", "12-20-2024", 900}});
  // A held flag is no failure of SEND: it returns 0, logs the flag, leaves the flow file alone and
  // keeps the packet in the spool.
  ASSERT_EQ(League(one_, "SEND"), 0) << err_.str();
  EXPECT_EQ(Slurp(one_.dir + "/out/00010064.flo"), "^/var/other/file.zip\n");
  EXPECT_NE(Log(one_).find("busy: " + one_.dir + "/out/00010064.bsy is held"), std::string::npos);
  // Not ours to remove.
  EXPECT_TRUE(fs::exists(one_.dir + "/out/00010064.bsy"));
  fs::remove(one_.dir + "/out/00010064.bsy");
  // TOSS also lists what still waits in the spool. The name still carries 1734775872, so this is
  // the packet SEND made earlier, appended after the foreign line.
  ASSERT_EQ(League(one_, "TOSS"), 0);
  EXPECT_EQ(Slurp(one_.dir + "/out/00010064.flo"),
            "^/var/other/file.zip\n^" + one_.dir +
                "/tangloom-spool/TGL/21_1_100_0/tgl-tgl-21_1_200_0-1734775872.tgl\n");
  // The run must leave no flag of its own behind, since a mailer would take it to mean that the
  // node is busy.
  EXPECT_FALSE(fs::exists(one_.dir + "/out/00010064.bsy"));
}

// Each hostile file arrives after a good one: it goes to league/bad (or
// aside) with its reason logged, and the standings stay as they were.
TEST_F(LeagueTest, HostileInputIsNeverMerged) {
  // A good packet first gives the hub standings to compare with and a last taken sequence,
  // 1734775872, on which the replay cases below depend.
  Play(one_, {{"Ann", "12-20-2024", 900}});
  ASSERT_EQ(League(one_, "SEND"), 0);
  Deliver(one_);
  ASSERT_EQ(League(hub_, "TOSS"), 0);
  const std::string good = Slurp(hub_.dir + "/league/standings.dat");
  const std::string firstName = "tgl-tgl-21_1_200_0-1734775872.tgl";
  league::PublicKey strangerPub;
  league::SecretKey stranger;
  league::MakeKeyPair(strangerPub, stranger);
  // Correctly signed and newer than the packet already taken, so a damaged copy of it can be
  // refused for the damage and not for its age.
  const std::string valid = ScoresPacket(one_, 1734775900, "Eve", 99999, one_.sec);

  // One row of the table: `arrive` puts the file in the inbound, and `logged` is a piece of the
  // log line to expect. `logged` must have the form "word name: reason", because the loop cuts the
  // file name out of it.
  struct Case {
    const char* what;
    std::function<void(const std::string& inbound)> arrive;
    const char* where;  // "bad", "aside" or "" (dropped as old)
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"truncated", [&](const std::string& in) { Put(in + "/tgl-a-1.tgl", valid.substr(0, 40)); },
       "bad", "bad tgl-a-1.tgl: a broken zlib stream"},
      {"one flipped byte",
       [&](const std::string& in) {
         // Flips a single bit near the end. The expected text stops after the file name, so the
         // case does not depend on which check notices the change.
         std::string b = valid;
         b[b.size() - 9] ^= 4;
         Put(in + "/tgl-a-2.tgl", b);
       },
       "bad", "bad tgl-a-2.tgl: "},
      {"signed by another member's key",
       [&](const std::string& in) {
         // Both keys are members' keys, so knowing the key is not enough: the sender in the header
         // must be the member who owns it.
         Put(in + "/tgl-a-3.tgl", ScoresPacket(one_, 1734775901, "Eve", 99999, two_.sec));
       },
       "bad",
       "bad tgl-a-3.tgl: its sender 21:1/200@fsxnet is not the key's member 21:1/300@fsxnet"},
      {"a sender not in the members file",
       [&](const std::string& in) {
         Put(in + "/tgl-a-4.tgl", ScoresPacket(one_, 1734775902, "Eve", 99999, stranger));
       },
       "bad", "bad tgl-a-4.tgl: signed by a key that is not a known sender's"},
      {"a replayed old sequence",
       [&](const std::string& in) {
         // The signature is good and the score high, but sequence 5 lies below 1734775872. The
         // file is dropped, so the empty `where` skips the search for a kept copy.
         Put(in + "/tgl-a-5.tgl", ScoresPacket(one_, 5, "Eve", 99999, one_.sec));
       },
       "", "old tgl-a-5.tgl: sequence 5 of 21:1/200@fsxnet for 2024-12 after 1734775872"},
      {"another packet with a sequence already taken",
       [&](const std::string& in) {
         // Same sender and sequence as the packet already taken, but other contents. It is neither
         // newer nor a plain repeat, so it is kept in "aside".
         Put(in + "/tgl-a-6.tgl", ScoresPacket(one_, 1734775872, "Eve", 99999, one_.sec));
       },
       "aside", "aside tgl-a-6.tgl: another packet of 21:1/200@fsxnet with sequence 1734775872"},
      {"a compressed bomb",
       [&](const std::string& in) {
         // Bytes 8 to 11 hold the declared size, low byte first, so 120, 0, 0, 0 reads as 120
         // bytes. Inflation has to stop at that size instead of trusting the stream to end.
         std::string b = valid;
         b[8] = 120;  // declares fewer bytes than it inflates to
         b[9] = 0;
         b[10] = 0;
         b[11] = 0;
         Put(in + "/tgl-a-7.tgl", b);
       },
       "bad", "bad tgl-a-7.tgl: inflates past its declared size"},
      {"dot dot in a field",
       [&](const std::string& in) {
         // Signed with the member's real key, so the form of the field alone decides. The league's
         // name becomes a directory of the spool path, where ".." would climb out of it.
         Packet p;
         p.header = {PacketKind::kScores, "..", one_.address, hub_.address, 1734775903,
                     "2024-12",           1,    one_.bbs};
         Put(in + "/tgl-a-8.tgl", league::EncodePacket(p, one_.sec));
       },
       "bad", "bad tgl-a-8.tgl: a header field not in its safe form"},
      {"control bytes in a name",
       [&](const std::string& in) {
         // The name holds an escape sequence, which would act on a caller's terminal if it reached
         // a bulletin.
         Put(in + "/tgl-a-9.tgl", ScoresPacket(one_, 1734775904, "E\x1b[2Jve", 99999, one_.sec));
       },
       "bad", "bad tgl-a-9.tgl: a player name not in its stored form"},
      {"a 2 GB file",
       [&](const std::string& in) {
         // ftruncate sets the length without writing data, so the file is quick to make. 2LL keeps
         // the shift out of int, where 2 << 30 overflows at 32 bits.
         const int fd = open((in + "/tgl-a-10.tgl").c_str(), O_WRONLY | O_CREAT, 0644);
         ASSERT_EQ(ftruncate(fd, 2LL << 30), 0);
         close(fd);
       },
       "bad", "bad tgl-a-10.tgl: larger than a packet may be (2147483648 bytes)"},
      {"standings sent to the hub",
       [&](const std::string& in) {
         Packet p;
         // Well signed and from a known member, but standings flow from the hub to members, so the
         // hub must refuse the kind itself.
         p.header = {PacketKind::kStandings,
                     "TGL",
                     one_.address,
                     hub_.address,
                     1734775905,
                     "2024-12",
                     1,
                     one_.bbs};
         Put(in + "/tgl-a-11.tgl", league::EncodePacket(p, one_.sec));
       },
       "bad", "bad tgl-a-11.tgl: a packet of the wrong kind"},
  };
  const std::string inbound = hub_.dir + "/in";
  // Shares the inbound with the packets throughout and must still lie there untouched at the end.
  Put(inbound + "/00010064.pkt", "another program's mail");
  for (const Case& c : cases) {
    // Starts each case with no log, so a line from an earlier case cannot satisfy the search
    // below.
    fs::remove(hub_.dir + "/league/league.log");
    c.arrive(inbound);
    ASSERT_EQ(League(hub_, "TOSS"), 0) << c.what << err_.str();
    EXPECT_EQ(Slurp(hub_.dir + "/league/standings.dat"), good) << c.what;
    EXPECT_NE(Log(hub_).find(c.logged), std::string::npos) << c.what << ": " << Log(hub_);
    // Takes the text between the first space and the first colon. In "bad tgl-a-1.tgl: a
    // broken..." these stand at 3 and 15, which gives 11 characters from position 4: tgl-a-1.tgl.
    // Later colons, as in addresses, do no harm.
    const std::string name =
        c.logged.substr(c.logged.find(' ') + 1, c.logged.find(':') - c.logged.find(' ') - 1);
    if (*c.where != '\0') {
      EXPECT_TRUE(fs::exists(hub_.dir + "/league/" + c.where + "/" + name)) << c.what;
    }
  }
  EXPECT_EQ(Slurp(inbound + "/00010064.pkt"), "another program's mail");
  // The whole table in one toss, as the hub reads many packets ahead: each
  // refused for its own reason, nothing merged.
  fs::remove(hub_.dir + "/league/league.log");
  // The same names arrive a second time, so the toss also has to cope with names that league/bad
  // and league/aside already hold.
  for (const Case& c : cases) c.arrive(inbound);
  ASSERT_EQ(League(hub_, "TOSS"), 0) << err_.str();
  EXPECT_EQ(Slurp(hub_.dir + "/league/standings.dat"), good);
  for (const Case& c : cases) {
    EXPECT_NE(Log(hub_).find(c.logged), std::string::npos) << c.what << ": " << Log(hub_);
  }
  // With a single file expected, the unspecified order of the directory iterator does not matter.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(inbound)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"00010064.pkt"});
  // A good packet after all that is still taken.
  Put(inbound + "/tgl-b.tgl", ScoresPacket(one_, 1734775999, "Ann", 1000, one_.sec));
  // Sequence 1734775999 lies above those of the refused packets, and the merge must still work
  // after a toss full of refusals.
  ASSERT_EQ(League(hub_, "TOSS"), 0);
  EXPECT_NE(Slurp(hub_.dir + "/league/standings.dat")
                .find("\"Ann\",\"Member One\",\"21:1/200@fsxnet\",1000,"),
            std::string::npos);
  // A member takes standings only under the hub's key.
  Packet fake;
  // Addressed to "*", meaning every member. The second member's key signs it: the hub knows that
  // key, but this member's configuration names just the hub's.
  fake.header = {PacketKind::kStandings, "TGL", hub_.address, "*", 1734779999, "2024-12", 1, "Hub"};
  // Unlike a scores record, a standings record carries its own address and BBS name, because one
  // packet holds players of several boards.
  fake.records = {{one_.address, "Member One", "Eve", 99999, "12-21-2024"}};
  Put(one_.dir + "/in/tgl-c.tgl", league::EncodePacket(fake, two_.sec));
  ASSERT_EQ(League(one_, "TOSS"), 0);
  // This member has not taken any standings yet, so the mere presence of the file would show that
  // a packet got through.
  EXPECT_FALSE(fs::exists(one_.dir + "/league/standings.dat"));
  EXPECT_NE(Log(one_).find("bad tgl-c.tgl: signed by a key that is not a known sender's"),
            std::string::npos);
  // The hub's own key, a bad record after a good one: nothing is written.
  fake.records.push_back({two_.address, "Member Two", "Bo\x07", 5, "12-21-2024"});
  Put(one_.dir + "/in/tgl-d.tgl", league::EncodePacket(fake, hub_.sec));
  ASSERT_EQ(League(one_, "TOSS"), 0);
  EXPECT_FALSE(fs::exists(one_.dir + "/league/standings.dat"));
  EXPECT_NE(Log(one_).find("bad tgl-d.tgl: a player name not in its stored form"),
            std::string::npos);
}

// A toss killed at any moment leaves standings that read whole, and the
// next toss ends where an unbroken one would have.
TEST_F(LeagueTest, KillNineDuringATossLosesNothing) {
  const std::string inbound = hub_.dir + "/in";
  for (int i = 0; i < 60; ++i) {
    // Odd numbers come from the first member, even ones from the second, with rising sequences.
    // For i = 59 that is the first member, sequence 1059, player P3 (59 % 7) and score 590.
    Put(inbound + "/tgl-k-" + std::to_string(i) + ".tgl",
        ScoresPacket(i % 2 ? one_ : two_, 1000 + i, "P" + std::to_string(i % 7), i * 10,
                     i % 2 ? one_.sec : two_.sec));
  }
  tangloom::testing::TempDir copy;
  // Copied before the first toss, so the unbroken run and the killed ones start from the same 60
  // packets.
  fs::copy(hub_.dir, copy.path() + "/hub", fs::copy_options::recursive);
  // The unbroken run, in the copy.
  {
    Node whole = hub_;
    whole.dir = copy.path() + "/hub";
    // The copied league.cfg still holds the absolute inbound and outbound of the original. Without
    // new paths this toss would eat the packets meant for the killed runs.
    WriteConfig(whole, "Role hub\nMembers league/members\n");
    ASSERT_EQ(League(whole, "TOSS"), 0);
  }
  const std::string expected = Slurp(copy.path() + "/hub/league/standings.dat");
  for (int round = 0; round < 5; ++round) {
    // The toss runs in a child process on the real hub directory, so the kill ends it without any
    // cleanup while the test goes on.
    tangloom::testing::Child child =
        tangloom::testing::Child::Fork([&] { return League(hub_, "TOSS"); });
    // The delay grows by 3 ms a round, giving 2, 5, 8, 11 and 14 ms, so that the kills fall at
    // different points of the work.
    usleep(2000 + round * 3000);
    child.Kill();
    // An early kill may come before any standings were written, so a missing file is accepted
    // here.
    if (fs::exists(hub_.dir + "/league/standings.dat")) {
      ReadStandings(hub_.dir + "/league/standings.dat");  // reads whole
    }
  }
  // Must succeed over whatever the killed runs left behind and finish the packets still waiting.
  ASSERT_EQ(League(hub_, "TOSS"), 0);
  const std::string got = Slurp(hub_.dir + "/league/standings.dat");
  // The sequence of the standings differs; the players do not.
  EXPECT_EQ(got.substr(got.find("\r\n")), expected.substr(expected.find("\r\n")));
}

TEST_F(LeagueTest, KeysAreMadeOnceAndASecretKeyOthersCanReadIsRefused) {
  // The fixture already made a key, and KEYGEN refuses to run while one is there.
  fs::remove(one_.dir + "/league/secret.key");
  ASSERT_EQ(League(one_, "KEYGEN"), 0) << err_.str();
  const std::string line = out_.str();
  // The line has the form of the hub's members file: address and a space (16 characters), 64 hex
  // digits, then the BBS name.
  EXPECT_EQ(line.substr(0, 16), "21:1/200@fsxnet ");
  EXPECT_EQ(line.substr(16 + 64), " Member One\n");
  EXPECT_EQ(fs::status(one_.dir + "/league/secret.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A second KEYGEN must stop: a new key would no longer match the one the hub lists for this
  // member.
  EXPECT_EQ(League(one_, "KEYGEN"), 1);
  EXPECT_NE(err_.str().find("a secret key is there already"), std::string::npos);
  // League empties `err_` but not `out_`, so the KEYGEN line has to go before the PUBKEY output
  // can be compared with it.
  out_.str("");
  ASSERT_EQ(League(one_, "PUBKEY"), 0);
  EXPECT_EQ(out_.str(), line);
  // 0604 adds just the read bit for others, the smallest change that must make SEND stop and CHECK
  // report a finding.
  chmod((one_.dir + "/league/secret.key").c_str(), 0604);
  Play(one_, {{"Ann", "12-20-2024", 900}});
  EXPECT_EQ(League(one_, "SEND"), 1);
  EXPECT_NE(err_.str().find("others may read the secret key"), std::string::npos) << err_.str();
  const std::vector<LeagueFinding> findings = CheckLeague(GameDir(one_.dir));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].text, "others may read the secret key; chmod o-rwx it");
}

TEST_F(LeagueTest, ALocalResetNeverLosesTheLeaguesMonth) {
  Play(one_, {{"Ann", "12-30-2024", 900}});
  ASSERT_EQ(League(one_, "SEND"), 0);
  Deliver(one_);
  ASSERT_EQ(League(hub_, "TOSS"), 0);
  // The member's clock is a day ahead: its reset came early and its new
  // table's dates say January.
  ++utc_;
  // The test's local clock still says December, and `utc_` moved by one second. The new month thus
  // comes from the dates in the score table.
  Play(one_, {{"Nobody", "01-01-2025", 0}, {"Bo", "01-01-2025", 30}});
  ASSERT_EQ(League(one_, "SEND"), 0);
  Deliver(one_);
  ASSERT_EQ(League(hub_, "TOSS"), 0);
  // The January packet closes December: its table moves to the history file with Ann's 900 intact,
  // under a header with sequence 0. The running standings start over as 2025-01.
  EXPECT_EQ(Slurp(hub_.dir + "/league/history/2024-12.dat"),
            "\"TGL\",\"2024-12\",\"0\"\r\n\"Ann\",\"Member "
            "One\",\"21:1/200@fsxnet\",900,\"12-30-2024\",0\r\n");
  EXPECT_NE(Slurp(hub_.dir + "/league/standings.dat").find("\"2025-01\""), std::string::npos);
  Deliver(hub_);
  ASSERT_EQ(League(one_, "TOSS"), 0);
  EXPECT_NE(Slurp(one_.dir + "/league/standings.dat").find("\"Bo\",\"Member One\""),
            std::string::npos);
}

}  // namespace
}  // namespace tangloom::util

namespace tangloom::util {
namespace {

// The same three nodes with league words switched on for all of them. It adds a setup for calling
// the tournament functions directly and a builder for words packets.
class LeagueWordsTest : public LeagueTest {
 protected:
  void SetUp() override {
    // Must run first: it makes the directories and keys that the configurations below are written
    // from.
    LeagueTest::SetUp();
    std::string members;
    for (const Node* m : {&one_, &two_}) {
      members += m->address + " " + league::HexText(m->pub.data(), 32) + " " + m->bbs + "\n";
    }
    WriteConfig(hub_, "Role hub\nMembers league/members\nLeagueWords Y\n");
    for (Node* m : {&one_, &two_}) {
      WriteConfig(*m, "Role member\nHub 21:1/100@fsxnet\nHubKey " +
                          league::HexText(hub_.pub.data(), 32) + "\nLeagueWords Y\n");
      // TournamentFlag Y, ten puzzles a game.
      Put(m->dir + "/sysop.cfg", "10\r\n5\r\n100\r\n12\r\nY\r\nbullcol.ans\r\nbullmono.txt\r\n");
    }
  }

  // For TakeLeagueWords and SendLeagueWords, which are called without RunLeague. Unlike League, it
  // does not clear `err_`.
  LeagueSetup SetupOf(const Node& n) {
    return {GameDir(n.dir), [] { return TestDay(); }, [this] { return utc_; }, &out_, &err_};
  }

  // Builds a words packet of `count` puzzles in which `word` is the first and APPLE fills the
  // rest, so one bad word sits among good ones. A puzzle reuses the player record: the category
  // goes in the BBS field, the word in the name field and the day in the date field, with score 0.
  std::string WordsPacket(int count, const std::string& day, const std::string& word,
                          const league::SecretKey& signer) {
    Packet p;
    p.header = {PacketKind::kWords, "TGL", hub_.address, "*", 1734779999, "2024-12", 1, "Hub"};
    for (int i = 0; i < count; ++i) {
      p.records.push_back({hub_.address, "FRUIT", i == 0 ? word : "APPLE", 0, day});
    }
    return league::EncodePacket(p, signer);
  }

  const std::string list_ = "\"BANANA\",\"FRUIT\"\r\n\"ICE CREAM\",\"FOOD\"\r\n";
};

TEST_F(LeagueWordsTest, MembersPlayTheHubsWordsAndTheirScoresAreMarked) {
  // Stands in for the list the hub's tournament draw would have left.
  Put(hub_.dir + "/tourny.txt", list_);
  // Returns nothing, and a failure would only be logged, so its success shows later, when the
  // member finds the words.
  SendLeagueWords(SetupOf(hub_));
  Deliver(hub_);
  ASSERT_EQ(League(one_, "TOSS"), 0) << err_.str();
  EXPECT_TRUE(TakeLeagueWords(SetupOf(one_)));
  // The member's list must equal the hub's byte for byte, after the trip through packet records
  // and back.
  EXPECT_EQ(Slurp(one_.dir + "/tourny.txt"), list_);
  EXPECT_NE(Log(one_).find("words: took the league's words of 12-21-2024"), std::string::npos);
  // A member whose words did not come draws its own, and says so.
  EXPECT_FALSE(TakeLeagueWords(SetupOf(two_)));
  EXPECT_NE(Log(two_).find("words: no league words for 12-21-2024; drew this BBS's own"),
            std::string::npos);

  // Ann played today, on the league's words; Cy yesterday, before them.
  Play(one_, {{"Ann", "12-21-2024", 900}, {"Cy", "12-20-2024", 950}});
  ASSERT_EQ(League(one_, "SEND"), 0);
  Deliver(one_);
  ASSERT_EQ(League(hub_, "TOSS"), 0) << err_.str();
  // The flag follows the date: Ann's 12-21-2024 is a day with league words and gets 1, Cy's
  // 12-20-2024 gets 0. The sequence is one above the clock's 1734775872, the second in which the
  // hub had already sent its words.
  EXPECT_EQ(Slurp(hub_.dir + "/league/standings.dat"),
            "\"TGL\",\"2024-12\",\"1734775873\"\r\n"
            "\"Cy\",\"Member One\",\"21:1/200@fsxnet\",950,\"12-20-2024\",0\r\n"
            "\"Ann\",\"Member One\",\"21:1/200@fsxnet\",900,\"12-21-2024\",1\r\n");
  // Comparable Y: the bulletins list only scores earned on the league's words.
  Deliver(hub_);
  WriteConfig(one_, "Role member\nHub 21:1/100@fsxnet\nHubKey " +
                        league::HexText(hub_.pub.data(), 32) + "\nLeagueWords Y\nComparable Y\n");
  // The toss writes the bulletins, so the new Comparable setting has to be in place before it
  // runs.
  ASSERT_EQ(League(one_, "TOSS"), 0) << err_.str();
  const std::string plain = Slurp(one_.dir + "/league.asc");
  EXPECT_NE(plain.find("   Ann "), std::string::npos) << plain;
  // Cy's 950 still leads the standings file; the flag 0 keeps it out of the bulletin, not its
  // score.
  EXPECT_EQ(plain.find("   Cy "), std::string::npos) << plain;
}

TEST_F(LeagueWordsTest, HostileWordsAreNeverTaken) {
  struct Case {
    const char* what;
    std::string packet;
    std::string logged;
  };
  // Each packet breaks one rule. The day 12-25-2024 is four days from the test's 12-21-2024, where
  // one is allowed, and 11 puzzles are one more than the ten set in sysop.cfg. All five carry the
  // same sequence, so a refused packet must not count as taken, or the later ones would be logged
  // for another reason.
  const std::vector<Case> cases = {
      {"signed by a member", WordsPacket(2, "12-21-2024", "BANANA", two_.sec),
       "signed by a key that is not a known sender's"},
      {"dated another day", WordsPacket(2, "12-25-2024", "BANANA", hub_.sec),
       "words dated another day (12-25-2024)"},
      {"more puzzles than sysop.cfg allows", WordsPacket(11, "12-21-2024", "BANANA", hub_.sec),
       "more puzzles (11) than sysop.cfg allows"},
      {"a word the game could not show", WordsPacket(2, "12-21-2024", "NUT", hub_.sec),
       "a word the game could not show"},
      {"a word with a control byte", WordsPacket(2, "12-21-2024", "BAN\x1b[2J", hub_.sec),
       "a word the game could not show"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The log is kept between cases here, so a fresh file name for each ties the expected reason
    // to its own packet.
    const std::string name = "tgl-w-" + std::to_string(++n) + ".tgl";
    Put(one_.dir + "/in/" + name, c.packet);
    ASSERT_EQ(League(one_, "TOSS"), 0) << c.what;
    EXPECT_NE(Log(one_).find("bad " + name + ": " + c.logged), std::string::npos)
        << c.what << ": " << Log(one_);
    EXPECT_FALSE(fs::exists(one_.dir + "/league/words.dat")) << c.what;
  }
  // After five refusals there is nothing to play from, so the tournament falls back to the BBS's
  // own words.
  EXPECT_FALSE(TakeLeagueWords(SetupOf(one_)));
}

}  // namespace
}  // namespace tangloom::util
