// SPDX-License-Identifier: MIT
// Every example of the manual pages, run as a sysop would type it against an
// installation made by "cmake --install": the pages' paths under /usr/ become
// the installation's, the BBS's directories scratch ones.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/caller.h"
#include "e2e/game_dir.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

namespace fs = std::filesystem;
using tangloom::testing::ChildRun;

// 15 December 2026, noon: inside the sample's scoring month (reset month 12).
constexpr const char* kWallStart = "TANGLOOM_WALL_START=1797336000";
constexpr const char* kQuitAtOnce = "\r\rQn\r";

// The EXAMPLES section's displays (.EX ... .EE) of a page, as the reader sees
// them.
std::vector<std::string> Examples(const std::string& page) {
  std::vector<std::string> examples;
  bool inSection = false, inDisplay = false;
  std::string text;
  for (const std::string& line : Lines(ReadFile(SourceDir() + "/man/" + page))) {
    if (line.starts_with(".SH")) inSection = line == ".SH EXAMPLES";
    if (!inSection) continue;
    if (line == ".EX") {
      inDisplay = true;
      text.clear();
    } else if (line == ".EE") {
      inDisplay = false;
      examples.push_back(text);
    } else if (inDisplay) {
      std::string plain = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      plain = std::regex_replace(plain, std::regex(R"(\\\(aq)"), "'");
      plain = std::regex_replace(plain, std::regex(R"(\\e)"), "\\");
      text += plain + "\n";
    }
  }
  return examples;
}

// The installation and the places the examples name.
class Site {
 public:
  Site() {
    Child install = Spawn(
        {.argv = {TANGLOOM_CMAKE_COMMAND, "--install", BuildDir(), "--prefix", root_.File("usr")},
         .directory = root_.path()});
    if (install.Wait(60) != 0) throw std::runtime_error("cmake --install failed");
    fs::create_directories(root_.File("home/bbs/doors"));
    fs::create_directories(root_.File("sbbs/node1"));
    fs::copy(root_.File("usr/share/games/tangloom"), Game(), fs::copy_options::recursive);
    for (const char* example : {"door.cfg", "DOOR.SYS"}) {
      fs::copy_file(root_.File("usr/share/doc/tangloom/examples/") + example,
                    Game() + "/" + example);
    }
    fs::copy_file(Game() + "/DOOR.SYS", root_.File("sbbs/node1/DOOR.SYS"));
  }

  std::string Game() const { return root_.File("home/bbs/doors/tangloom"); }
  std::string Path(const std::string& name) const { return root_.File(name); }

  // The example's text with its absolute paths moved under the scratch root.
  std::string Command(const std::string& example) const {
    std::string command = example;
    for (const char* top : {"/usr/", "/home/", "/sbbs/"}) {
      command = std::regex_replace(command, std::regex("(^|[ =])" + std::string(top)),
                                   "$1" + root_.path() + top);
    }
    return command;
  }

  // What a login shell of the sysop has; the clock pinned.
  std::vector<std::string> Env() const {
    return {kWallStart, "TZ=UTC", "HOME=" + root_.File("home"), "TERM=xterm",
            "PATH=" + root_.File("usr/games") + ":/usr/bin:/bin"};
  }

  // `example` through sh in the game directory, `setup` completed.
  ChildRun Run(const std::string& example, ChildSetup setup = {}) const {
    setup.argv = {"/bin/sh", "-c", Command(example)};
    if (setup.directory.empty()) setup.directory = Game();
    setup.env = Env();
    setup.capture = true;
    return tangloom::testing::RunChild(setup, 60);
  }

 private:
  TempDir root_;
};

void GameDirWrite(const std::string& dir, const std::string& name, const std::string& bytes) {
  WriteFile(dir + "/" + name, bytes);
}

std::string Crlf(const std::vector<std::string>& lines) {
  return WithCrlf(lines);
}

// A month's table: Bob leads, then Ann, then the fresh table's Nobody.
std::string ScoredTable() {
  std::string table = "10\r\n\"Bob\",\"12-03-2026\",\"120\"\r\n\"Ann\",\"12-04-2026\",\"80\"\r\n";
  for (int i = 0; i < 8; ++i) table += "\"Nobody\",\"12-01-2026\",\"0\"\r\n";
  return table;
}

// Both ends of a Unix socket; the door's end is given to it as descriptor 5.
struct SocketLine {
  SocketLine() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("");
  }
  ~SocketLine() {
    for (int fd : ends) close(fd);
  }
  std::string ReadAll() {
    close(ends[1]);
    ends[1] = -1;
    std::string bytes;
    char buffer[4096];
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }
  int ends[2];
};

// The door's goodbye when the caller quits at the menu.
void ExpectGoodbye(const std::string& output, const std::string& bbs) {
  EXPECT_NE(output.find("Thank you for using"), std::string::npos);
  EXPECT_NE(output.find(bbs), std::string::npos) << bbs;
}

struct Example {
  const char* page;
  const char* text;
  std::function<void(const Site&, const std::string&)> check;
};

void ResetLeavesAFreshMonth(const Site& site, const std::string& command,
                            const std::string& from = "") {
  const std::string game = site.Game();
  GameDirWrite(game, "score.dat", ScoredTable());
  ChildSetup setup;
  setup.directory = from;
  const ChildRun run = site.Run(command, setup);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(game + "/tangloom.sco"), "0,\"Sysop\"\r\n");
  EXPECT_EQ(Lines(ReadFile(game + "/score.dat")).at(1), R"("Nobody","12-15-2026","0")");
}

const std::vector<Example>& Table() {
  static const std::vector<Example> table = {
      {"tangl30.6",
       "tangl30 --line stdio --console none \\\n"
       "    --dropfile /sbbs/node1/DOOR.SYS --dir /home/bbs/doors/tangloom door.cfg\n",
       [](const Site& site, const std::string& text) {
         ChildSetup setup;
         setup.input = kQuitAtOnce;
         setup.directory = site.Path("sbbs/node1");  // --dir names the game directory
         const std::string before = ReadFile(site.Path("sbbs/node1/DOOR.SYS"));
         const ChildRun run = site.Run(text, setup);
         EXPECT_EQ(run.status, 0) << run.err;
         ExpectGoodbye(run.out, "Tangloom Sample BBS");
         // Written back whole, line ends and all.
         EXPECT_EQ(Lines(ReadFile(site.Path("sbbs/node1/DOOR.SYS"))).size(), Lines(before).size());
       }},
      {"tangl30.6", "tangl30 --line fd:5 --telnet node1.cfg\n",
       [](const Site& site, const std::string& text) {
         GameDirWrite(
             site.Game(), "node1.cfg",
             Crlf({site.Path("sbbs/node1/DOOR.SYS"), "The Word Works BBS", "Tangloom", "-"}));
         SocketLine line;
         ASSERT_EQ(write(line.ends[0], kQuitAtOnce, 5), 5);
         ChildSetup setup;
         setup.fds = {{5, line.ends[1]}};
         const ChildRun run = site.Run(text, setup);
         EXPECT_EQ(run.status, 0) << run.err;
         ExpectGoodbye(line.ReadAll(), "The Word Works BBS");
       }},
      {"tangl30.6", "tangl30 node1.cfg\n",
       [](const Site& site, const std::string& text) {
         GameDirWrite(
             site.Game(), "node1.cfg",
             Crlf({site.Path("sbbs/node1/DOOR32.SYS"), "The Word Works BBS", "Tangloom", "-"}));
         GameDirWrite(site.Path("sbbs/node1"), "DOOR32.SYS",
                      Crlf({"2", "5", "38400", "Synchronet BBS for Linux 3.19", "1",
                            "Sample Caller", "Sampler", "100", "60", "1", "1"}));
         SocketLine line;
         ASSERT_EQ(write(line.ends[0], kQuitAtOnce, 5), 5);
         ChildSetup setup;
         setup.fds = {{5, line.ends[1]}};
         const ChildRun run = site.Run(text, setup);
         EXPECT_EQ(run.status, 0) << run.err;
         ExpectGoodbye(line.ReadAll(), "The Word Works BBS");
       }},
      {"tangl30.6",
       "cp -r /usr/share/games/tangloom ~/tangloom\n"
       "cp /usr/share/doc/tangloom/examples/door.cfg \\\n"
       "   /usr/share/doc/tangloom/examples/DOOR.SYS ~/tangloom/\n"
       "cd ~/tangloom && /usr/games/tangl30 door.cfg\n",
       [](const Site& site, const std::string& text) {
         // The sysop's terminal: the local screen comes up, F8 drops the call.
         const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         ASSERT_GE(master, 0);
         ASSERT_EQ(grantpt(master) | unlockpt(master), 0);
         const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
         ASSERT_GE(slave, 0);
         ChildSetup options{.argv = {"/bin/sh", "-c", site.Command(text)},
                            .directory = site.Path("home")};
         options.fds = {{0, slave}, {1, slave}, {2, slave}};
         options.controllingTerminal = true;
         options.env = site.Env();
         Child shell = Spawn(options);
         close(slave);
         Caller sysop(master, false, true);
         // The status line of a local call: the sysop keys are live.
         EXPECT_TRUE(sysop.WaitFor("(LOCAL) Sample Caller")) << sysop.screen().Row(24);
         sysop.Send("\x1b[19~");  // F8
         EXPECT_EQ(shell.Wait(kStepSeconds), 0);
       }},
      {"tglaux.6", "cd /home/bbs/doors/tangloom && tglaux reset\n",
       [](const Site& site, const std::string& text) { ResetLeavesAFreshMonth(site, text); }},
      {"tglaux.6",
       "5 0 1 * * cd /home/bbs/doors/tangloom && /usr/games/tglaux reset >/dev/null 2>&1\n",
       [](const Site& site, const std::string& text) {
         // What cron runs: the line without its five time fields, from
         // anywhere.
         const std::string command = std::regex_replace(text, std::regex("^([^ ]+ ){5}"), "");
         ResetLeavesAFreshMonth(site, command, site.Path("home"));
       }},
      {"tglaux.6", "cd /home/bbs/doors/tangloom && tglaux check\n",
       [](const Site& site, const std::string& text) {
         const ChildRun run = site.Run(text);
         EXPECT_EQ(run.status, 0) << run.out;
         EXPECT_EQ(run.out.find(": error:"), std::string::npos) << run.out;
       }},
      {"tglaux.6",
       "cp history/2026-11.dat score.dat\n"
       "awk -F'\"' 'NR == 2 { printf \"%s,\\\"%s\\\"\\r\\n\", $6, $2 }' score.dat "
       ">tangloom.sco\n"
       "tglaux bull\n",
       [](const Site& site, const std::string& text) {
         // November's scores still stand on 15 December: the month's own reset
         // has not come yet (reset month 11) when the sysop resets by mistake.
         const std::string game = site.Game();
         std::vector<std::string> config = Lines(ReadFile(game + "/sysop.cfg"));
         config.at(3) = "11";
         GameDirWrite(game, "sysop.cfg", Crlf(config));
         GameDirWrite(game, "score.dat", ScoredTable());
         GameDirWrite(game, "tangloom.sco", "120,\"Bob\"\r\n");
         ASSERT_EQ(site.Run("tglaux reset").status, 0);
         ASSERT_EQ(ReadFile(game + "/history/2026-11.dat"), ScoredTable());
         const ChildRun run = site.Run(text);
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_EQ(ReadFile(game + "/score.dat"), ScoredTable());
         EXPECT_EQ(ReadFile(game + "/tangloom.sco"), "120,\"Bob\"\r\n");
         const std::string bulletin = ReadFile(game + "/bullmono.txt");
         EXPECT_NE(bulletin.find("Bob"), std::string::npos) << bulletin;
         EXPECT_NE(bulletin.find("Ann"), std::string::npos) << bulletin;
       }},
  };
  return table;
}

// The table holds every example of the pages, word for word, and no other.
TEST(ManualPageExamples, TheTableHoldsEveryExampleOfThePages) {
  for (const char* page : {"tangl30.6", "tglaux.6"}) {
    std::vector<std::string> listed;
    for (const Example& example : Table()) {
      if (std::string(example.page) == page) listed.push_back(example.text);
    }
    EXPECT_EQ(Examples(page), listed) << page;
  }
}

class ManualPageExample : public ::testing::TestWithParam<size_t> {};

TEST_P(ManualPageExample, RunsAsThePageSays) {
  const Example& example = Table().at(GetParam());
  SCOPED_TRACE(example.text);
  const Site site;
  example.check(site, example.text);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPageExample, ::testing::Range<size_t>(0, Table().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           const Example& example = Table().at(param.param);
                           return std::string(example.page).substr(0, 6) +
                                  std::to_string(param.param);
                         });

}  // namespace
}  // namespace tangloom::e2e
