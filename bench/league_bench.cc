// SPDX-License-Identifier: MIT
// The league at its size, each figure beside a baseline of the same run:
// the hub's toss of MEMBERS packets of PLAYERS players each beside `sort` of
// the same records as text (one per line), with the toss's peak memory; a
// member's import of the standings beside `zcat` of them; `tglaux bull` on
// that league beside a league of 1,000; `tglaux league send` of a month of
// 100,000 players beside `gzip -6` of its score.dat.
//
//   league_bench [PLAYERS [MEMBERS...]]   (default 10000; 10 100 500)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/league_config.h"
#include "common/league_packet.h"
#include "testing/child.h"

using namespace tangloom::bench;
namespace league = tangloom::league;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "league_bench: %s\n", what.c_str());
  std::exit(1);
}

void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    Fail("cannot write " + path);
  }
  std::fclose(f);
}

struct Keys {
  league::PublicKey pub;
  league::SecretKey sec;
};

// The same n gives the same seed, which lets League ask twice for a member's pair, once for the
// member list and once to encode its packet. Only the low 16 bits of n count, and 60000 (bytes
// 0x60 and 0xEA) is the hub's, so member numbers must stay below it.
Keys KeysOf(int n) {
  unsigned char seed[32] = {};
  seed[0] = static_cast<unsigned char>(n);
  seed[1] = static_cast<unsigned char>(n >> 8);
  seed[2] = 0x5a;
  Keys k;
  league::KeyPairFromSeed(seed, k.pub, k.sec);
  return k;
}

// Numbers fill nets of 1000 nodes from net 2 up: 0 gives 21:2/1, 999 gives 21:2/1000 and 1000
// gives 21:3/1. So no member gets the hub's 21:1/1.
std::string AddressOf(int n) {
  return "21:" + std::to_string(2 + n / 1000) + "/" + std::to_string(n % 1000 + 1);
}

// role must end with a newline, as "Outbound" follows it directly. The name takes the first two
// characters of the address, so "21:2/1" gives "Bench 21". The key file and the out and in
// directories named here are the ones Secret makes.
std::string Config(const std::string& dir, const std::string& address, const std::string& role) {
  return "League TGL\nBBSName Bench " + address.substr(0, 2) + "\nAddress " + address + "\n" +
         role + "Outbound " + dir + "/out\nInbound " + dir +
         "/in\nSecretKey league/secret.key\nBusyWait 0\n";
}

void Secret(const GameDir& dir, const league::SecretKey& key) {
  Put(dir.File("league/secret.key"), league::SecretKeyText(key));
  chmod(dir.File("league/secret.key").c_str(), 0600);
  fs::create_directories(dir.File("out"));
  fs::create_directories(dir.File("in"));
}

// `command` through the shell, wall seconds.
double Shell(const std::string& command) {
  tangloom::testing::ChildSetup setup;
  setup.argv = {"/bin/sh", "-c", command};
  // The C locale makes sort compare plain bytes, without the cost of language rules.
  setup.env = {"LC_ALL=C"};
  const double start = Now();
  tangloom::testing::Child child(setup);
  const Ended ended = Reap(child);
  if (ended.status != 0) Fail(command + " ended with " + std::to_string(ended.status));
  return Now() - start;
}

struct Run {
  double seconds;
  double peakMb;
};

Run Tglaux(const GameDir& dir, const std::string& mode) {
  tangloom::testing::ChildSetup setup;
  setup.argv = {UtilityProgram(), mode};
  setup.name = "tglaux";
  setup.directory = dir.path();
  // Captured so that the child's error text can be quoted when the run fails.
  setup.capture = true;
  const double start = Now();
  tangloom::testing::Child child(setup);
  const Ended ended = Reap(child);
  const double seconds = Now() - start;
  if (ended.status != 0) Fail("tglaux " + mode + ": " + child.err());
  return {seconds, ended.maxRssMb()};
}

// The month is fixed to December 2026, to match the "2026-12" of the packet headers. Day 3 gives
// "12-03-2026".
std::string Date(int day) {
  char text[16];
  std::snprintf(text, sizeof text, "12-%02d-2026", day);
  return text;
}

// The hub with `members` packets of `players` in its inbound, the same records
// as text in `text`; a member with the hub's key.
void League(int players, int members, std::FILE* report) {
  GameDir hub, member;
  const Keys hubKeys = KeysOf(60000);
  // The member directory plays member 0, so this pair must also stand in the list and encode
  // packet 0 below.
  const Keys memberKeys = KeysOf(0);
  Secret(hub, hubKeys.sec);
  Secret(member, memberKeys.sec);
  std::string list;
  for (int m = 0; m < members; ++m) {
    const Keys k = m == 0 ? memberKeys : KeysOf(m);
    list += AddressOf(m) + " " + league::HexText(k.pub.data(), 32) + " Bench BBS " +
            std::to_string(m) + "\n";
  }
  hub.Write("league/members", list);
  hub.Write("league.cfg", Config(hub.path(), "21:1/1", "Role hub\nMembers league/members\n"));
  member.Write("league.cfg", Config(member.path(), AddressOf(0),
                                    "Role member\nHub 21:1/1\nHubKey " +
                                        league::HexText(hubKeys.pub.data(), 32) + "\n"));
  // Seeded with the member count, so a repeated run of one size makes the same scores and dates.
  std::mt19937 random(members);
  {
    std::FILE* text = std::fopen(hub.File("records.txt").c_str(), "wb");
    for (int m = 0; m < members; ++m) {
      league::Packet p;
      p.header = {
          league::PacketKind::kScores, "TGL", AddressOf(m), "21:1/1", 1, "2026-12", 0, "Bench"};
      p.records.reserve(players);
      for (int i = 0; i < players; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Player %07d", i);
        const int score = static_cast<int>(random() % 100000);
        const std::string date = Date(1 + static_cast<int>(random() % 28));
        p.records.push_back({"", "", name, score, date});
        // The sort baseline gets the packet's name, score and date, with the board's name and
        // address on each line, while the packet gives the address once, in its header.
        std::fprintf(text, "%d,\"%s\",\"Bench BBS %d\",\"%s\",\"%s\"\n", score, name, m,
                     AddressOf(m).c_str(), date.c_str());
      }
      Put(hub.File("in/tgl-tgl-" + std::to_string(m) + "-1.tgl"),
          league::EncodePacket(p, (m == 0 ? memberKeys : KeysOf(m)).sec));
    }
    // Closing writes out what stdio still buffers, so that sort reads the whole file.
    std::fclose(text);
  }
  const double sort = Shell("sort -o " + hub.File("sorted.txt") + " " + hub.File("records.txt"));
  // LEAGUE_BENCH_KEEP=DIR: the hub as it stands before its toss, copied to
  // DIR/hub-MEMBERS for a profile of the toss alone.
  if (const char* keep = std::getenv("LEAGUE_BENCH_KEEP")) {
    // An earlier copy of the same size is deleted first. The new one also holds records.txt and
    // sorted.txt.
    const fs::path to = fs::path(keep) / ("hub-" + std::to_string(members));
    fs::remove_all(to);
    fs::create_directories(to.parent_path());
    fs::copy(hub.path(), to, fs::copy_options::recursive);
  }
  const Run toss = Tglaux(hub, "league toss");
  if (!fs::exists(hub.File("league/standings.dat"))) Fail("the hub wrote no standings");

  // The member's import: the packet the hub made for it.
  std::string packet;
  for (const auto& e : fs::recursive_directory_iterator(hub.File("tangloom-spool"))) {
    // The first regular file met is kept, and the order of the walk is unspecified. With none
    // found, copy_file below throws and the benchmark ends.
    if (packet.empty() && e.is_regular_file()) packet = e.path().string();
  }
  fs::copy_file(packet, member.File("in/" + fs::path(packet).filename().string()));
  // Compressing is preparation and its time is dropped; only the zcat counts.
  Shell("gzip -6 -c " + hub.File("league/standings.dat") + " > " + hub.File("standings.gz"));
  const double zcat = Shell("zcat " + hub.File("standings.gz") + " > /dev/null");
  // The mode is the same as on the hub; what differs is "Role member" in this directory's
  // league.cfg. The bulletin comes after it, to run on the imported standings.
  const Run import = Tglaux(member, "league toss");
  if (!fs::exists(member.File("league/standings.dat"))) Fail("the member took no standings");
  const Run bull = Tglaux(member, "bull");

  // Widened before multiplying: 10,000,000 players for each of 500 members are 5,000,000,000
  // records, more than a 32-bit int holds.
  const long long records = static_cast<long long>(players) * members;
  std::fprintf(report,
               "%4d members %9lld records: toss %.2f s (%.1f MB peak) / sort %.2f s = %.2f; "
               "import %.2f s / zcat %.2f s = %.2f; bull %.3f s\n",
               members, records, toss.seconds, toss.peakMb, sort, toss.seconds / sort,
               import.seconds, zcat, import.seconds / zcat, bull.seconds);
}

// No hub directory is needed, only the hub's public key in the member's configuration. Scores fall
// from players to 1, so the table is written best first, and the days run from 1 to 28 and start
// again: i = 28 gives day 1.
void Send(int players, std::FILE* report) {
  GameDir member;
  const Keys k = KeysOf(1);
  Secret(member, k.sec);
  member.Write("league.cfg", Config(member.path(), AddressOf(1),
                                    "Role member\nHub 21:1/1\nHubKey " +
                                        league::HexText(KeysOf(60000).pub.data(), 32) + "\n"));
  std::string table = " " + std::to_string(players) + " \r\n";
  for (int i = 0; i < players; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "\"Player %07d\",\"%s\",%d\r\n", i, Date(1 + i % 28).c_str(),
                  players - i);
    table += line;
  }
  member.Write("score.dat", table);
  const double gzip = Shell("gzip -6 -c " + member.File("score.dat") + " > /dev/null");
  const Run send = Tglaux(member, "league send");
  std::fprintf(report, "send of %d players: %.3f s (%.1f MB peak) / gzip -6 %.3f s = %.2f\n",
               players, send.seconds, send.peakMb, gzip, send.seconds / gzip);
}

// The standings are written directly, without packets or a toss: 1000 players with scores from
// 1000 down to 1, all under the address that the configuration gives this member.
void SmallBull(std::FILE* report) {
  GameDir member;
  std::string standings = "\"TGL\",\"2026-12\",\"1\"\r\n";
  for (int i = 0; i < 1000; ++i) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "\"Player %07d\",\"Bench BBS 1\",\"21:2/2\",%d,\"12-01-2026\",0\r\n", i,
                  1000 - i);
    standings += line;
  }
  member.Write("league/standings.dat", standings);
  member.Write("league.cfg", Config(member.path(), "21:2/2",
                                    "Role member\nHub 21:1/1\nHubKey " +
                                        league::HexText(KeysOf(60000).pub.data(), 32) + "\n"));
  // The first run replaces the 1e9 seconds, and the fastest of five is kept, so that one slow
  // moment of the machine does not set the figure.
  Run best{1e9, 0};
  for (int i = 0; i < 5; ++i) {
    const Run r = Tglaux(member, "bull");
    if (r.seconds < best.seconds) best = r;
  }
  std::fprintf(report, "bull on a league of 1000: %.3f s\n", best.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int players = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10, 100, 500};
  SmallBull(stdout);
  for (const int members : sizes) League(players, members, stdout);
  // The size of the send is fixed; PLAYERS changes only the league runs above.
  Send(100000, stdout);
  return 0;
}
