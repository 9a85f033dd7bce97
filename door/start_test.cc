// SPDX-License-Identifier: MIT
// Start-up: the command line, the configuration, local or remote, and the
// early stops that end the program before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/errors.h"
#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

// A local DOOR.SYS call: the same fixture with no port on line 1.
std::string LocalDoorSys() {
  return Crlf(WithLine(Fixture("door52.sys"), 1, "COM0:"));
}

TEST(DoorStart, CommandLineNamesConfigurationAndInterrupt) {
  struct Case {
    std::string tail;  // "@" stands for the test directory
    std::string configFile;
    int irq;
  };
  // The rows pin how the tail is split. Backslashes and upper case still lead to the lower-case
  // file c:/door/door.cfg. A switch needs no blank before it and may have blanks behind it, so
  // "door.cfg/5  " gives 5. A slash with nothing after it, or with a letter as in "/x", leaves the
  // interrupt at 0 and still opens the file.
  const Case cases[] = {
      {" c:\\door\\door.cfg /3", "c:/door/door.cfg", 3},
      {"C:\\DOOR\\DOOR.CFG/", "c:/door/door.cfg", 0},
      {"@/door.cfg", "door.cfg", 0},  // a Unix path: no switch, letter case no matter
      {"door.cfg /x", "door.cfg", 0},
      {"door.cfg/5  ", "door.cfg", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    DoorHarness h;
    // The file's directory has to be there before the write. For "c:/door/door.cfg" this makes the
    // directories "c:" and "door" inside the test directory; for a plain "door.cfg" the parent is
    // the test directory itself and nothing is made.
    std::filesystem::create_directories(
        std::filesystem::path(h.dir.path() + "/" + c.configFile).parent_path());
    h.dir.Write(c.configFile, Configuration("DOOR.SYS"));
    h.dir.Write("DOOR.SYS", Crlf(Fixture("door52.sys")));
    std::string tail = c.tail;
    // The test directory's path is known once the harness exists, so the "@" is filled in here and
    // not in the table. The result is a full path with several slashes, none of which may be taken
    // for a switch.
    if (tail[0] == '@') tail = h.dir.path() + tail.substr(1);
    h.Run([&] {
      h.door.DoorStart(Options(tail));
      EXPECT_EQ(h.door.irqNumber(), c.irq);
      EXPECT_EQ(h.door.call.bbsName, "Word Works");
      h.door.DoorExit("N");
    });
    // ASSERT and not EXPECT, because the settings read next mean something only after an open. A
    // failure here leaves the whole test, so the remaining cases do not run.
    ASSERT_EQ(h.line.opens(), 1);
    const LineSettings& s = h.line.lastSettings();
    EXPECT_EQ(s.port, 1);
    EXPECT_EQ(s.irq, c.irq);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_EQ(s.speed, 0);
    EXPECT_TRUE(s.hardwareFlow);
  }
}

TEST(DoorStart, ConfigurationLinesTrimmedWhateverTheirEnds) {
  // The same five lines are written with each kind of line end. The blanks around a line must go
  // while those inside it stay: "  The  BBS  " becomes "The  BBS" with its two inner blanks. The
  // drop file's name also comes out in capitals.
  for (const char* end : {"\r\n", "\n", "\r"}) {
    DoorHarness h;
    h.dir.Write("door.cfg",
                WithLineEnds("  door.sys  \n  The  BBS  \nthree\nfour\nC:\\FIFTH.SYS\n", end));
    h.dir.Write("DOOR.SYS", LocalDoorSys());
    h.Run([&] {
      h.door.DoorStart(Options("door.cfg"));
      EXPECT_EQ(h.door.call.dropFilePath, "DOOR.SYS");
      EXPECT_EQ(h.door.call.bbsName, "The  BBS");
      h.door.DoorExit("N");
    });
  }
}

TEST(DoorStart, LeavesTheDoorLive) {
  DoorHarness h;
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  h.dir.Write("DOOR.SYS", LocalDoorSys());
  // A value other than 0 is put in first, so that the 0 expected after the start shows a reset and
  // not merely an untouched default.
  h.door.supervisor().SetTimeAdjustMinutes(7);
  h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    EXPECT_EQ(h.door.supervisor().TimeAdjustMinutes(), 0);
    // Both values come from the harness clock, which starts at 16:20:05: minute 980 of the day
    // here, second 58805 of the day for the last activity below.
    EXPECT_EQ(h.door.supervisor().DoorStartMinute(), 16 * 60 + 20);
    EXPECT_EQ(h.door.input().LastActivity(), 16 * 3600 + 20 * 60 + 5);
    EXPECT_TRUE(h.door.supervisor().SysopKeysOn());
    EXPECT_EQ(h.door.call.localMode, 1);
    EXPECT_EQ(h.door.ErrorLocation(), 0);
    EXPECT_EQ(h.door.printer().CursorRow(), 1);
    EXPECT_EQ(h.door.printer().CursorCol(), 1);
    h.door.DoorExit("N");
  });
  // The counterpart of the remote tests: a local call opens no port and sends nothing, not even a
  // screen clear.
  EXPECT_EQ(h.line.opens(), 0);
  EXPECT_EQ(h.line.output(), "");
}

// Some BBS packages write "COM0:" for a caller on standard I/O: with --line
// the call is remote all the same, and the drop file goes back as read.
TEST(DoorStart, LineOptionMakesTheCallRemote) {
  DoorHarness h;
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  h.dir.Write("DOOR.SYS", LocalDoorSys());
  DoorOptions options = Options("door.cfg");
  options.lineGiven = true;
  options.line.address = "stdio";
  h.Run([&] {
    h.door.DoorStart(options);
    // The text stays "LOCAL" although the call is now remote. SpeedText in the status line looks
    // for this very pair, a remote call with the text "LOCAL", before it searches for a better
    // speed to show.
    EXPECT_EQ(h.door.call.baudText, "LOCAL");
    EXPECT_EQ(h.door.call.localMode, 0);
    h.door.DoorExit("N");
  });
  EXPECT_EQ(h.line.opens(), 1);
  EXPECT_EQ(h.line.closes(), 1);
  EXPECT_NE(h.line.output().find('\f'), std::string::npos);  // the screen cleared
  // The first two lines take 7 bytes each with their CR and LF, 14 in all. They show that the port
  // name was not rewritten to suit the remote call.
  EXPECT_EQ(h.dir.Read("DOOR.SYS").substr(0, 14), "COM0:\r\n19200\r\n");
}

// The stops before a call is live: a message, a wait a key may end, the
// program ended at once with nothing written and no error log.
struct StopCase {
  // Also the last part of the test's name in gtest, so it must be unique and made of letters,
  // digits or underscores. The test body compares it with "BlankPcboardSpeed" too, so renaming
  // that case changes the status it expects.
  std::string name;
  std::string tail;
  // Paths are relative to the test directory. The bytes serve twice: they are written before the
  // start and compared with the files after the stop.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<int, std::string>> rows;  // row and what it starts with
  int fg;                                         // colour of the first message row
  // The reading of the harness clock at the end of the run, with no key pressed: the sum of the
  // waits, not real time.
  double waitSeconds;
  int beeps;
  // gtest finds this function by its argument type and uses it to print the parameter; without it
  // a failure would show the struct as raw bytes.
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<StopCase> StopCases() {
  const std::string shortFile = "0123456789\r";  // 11 bytes
  // One byte less than blankSpeed below, which is long enough to be read without an error message.
  const std::string shortRecord(127, ' ');
  std::string blankSpeed(128, ' ');
  // Only offsets 13 to 17 are filled. The case still expects the silent end, so digits in this
  // place do not count as the caller's speed.
  blankSpeed.replace(13, 5, "38400");
  return {
      {"NoConfigurationFile",
       "   ",
       {},
       {{20, std::string(19, ' ') + "No Configuration file has been specified!"}},
       12,
       5,
       1},
      {"UnknownKind",
       "door.cfg",
       {{"door.cfg", Configuration("C:\\PCB\\USER.SYS")}},
       {{1, std::string(80, ' ')},
        {2, "Configuration error!  You must specify the path to one of the following:"},
        {3, "USER.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,"},
        {4, "DORINFOx.DEF, SFDOORS.DAT or CHAIN.TXT."}},
       7,
       2,
       1},
      {"ShortDoorSys",
       "door.cfg",
       {{"door.cfg", Configuration("door.sys")}, {"DOOR.SYS", shortFile}},
       {{1, "Error reading DOOR.SYS"}},
       7,
       3,
       1},
      {"ShortCallinfoBbs",
       "door.cfg",
       {{"door.cfg", Configuration("CALLINFO.BBS")}, {"CALLINFO.BBS", shortFile}},
       {{1, "Error reading CALLINFO.BBS"}},
       12,
       3,
       1},
      {"ShortDorinfo",
       "door.cfg",
       {{"door.cfg", Configuration("DORINFO2.DEF")}, {"DORINFO2.DEF", shortFile}},
       {{1, "Error reading DORINFO2.DEF"}},
       12,
       3,
       1},
      {"ShortDoorSysBesideUserinfo",
       "door.cfg",
       {{"door.cfg", Configuration("bbs\\userinfo.dat")},
        {"bbs/USERINFO.DAT", Crlf(Fixture("userinfo.dat"))},
        {"bbs/DOOR.SYS", shortFile}},
       {{1, "Error reading BBS\\DOOR.SYS"}},
       7,
       3,
       1},
      {"ShortPcboardSys",
       "door.cfg",
       {{"door.cfg", Configuration("./pcboard.sys")}, {"PCBOARD.SYS", shortRecord}},
       {{1, "Error reading ./PCBOARD.SYS"}},
       7,
       2,
       1},
      {"ShortPcboardSysBesideUsersSys",
       "door.cfg",
       {{"door.cfg", Configuration("./users.sys")},
        {"PCBOARD.SYS", shortRecord},
        {"USERS.SYS", std::string(258, ' ')}},
       {{1, "Error reading PCBOARD.SYS"}},
       7,
       4,
       1},
      {"BlankPcboardSpeed",
       "door.cfg",
       {{"door.cfg", Configuration("PCBOARD.SYS")}, {"PCBOARD.SYS", blankSpeed}},
       {{1, std::string(80, ' ')}},
       7,
       0,
       0},
  };
}

class StartStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StartStopTest, EndsAtOnceWithItsMessage) {
  const StopCase& c = GetParam();
  DoorHarness h;
  for (const auto& [path, bytes] : c.files) {
    std::filesystem::create_directories(
        std::filesystem::path(h.dir.path() + "/" + path).parent_path());
    h.dir.Write(path, bytes);
  }
  const int status = h.Run([&] {
    h.door.DoorStart(Options(c.tail));
    // Reached only if DoorStart returns. The failure is not fatal, so the checks below still run
    // and show how far the start-up got.
    ADD_FAILURE() << "start-up went on";
  });
  // A BBS that wants no door run (no speed) is no failure of the door.
  EXPECT_EQ(status, c.name == "BlankPcboardSpeed" ? 0 : kFailedCallStatus);
  // Compares just the beginning of the row, so text behind the message goes unnoticed. A row given
  // as 80 blanks is checked in full.
  for (const auto& [row, text] : c.rows) {
    EXPECT_EQ(h.Row(row).substr(0, text.size()), text) << "row " << row;
  }
  // The colour is taken at the first visible character of the first row that has one. With 19
  // leading blanks that is column 20; in "UnknownKind" row 1 is blank, so row 2 is used.
  // "BlankPcboardSpeed" has no such row and its colour is not checked.
  for (const auto& [row, text] : c.rows) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    EXPECT_EQ(h.CellAt(row, static_cast<int>(first) + 1).fg, c.fg) << "row " << row;
    break;
  }
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), c.waitSeconds);
  EXPECT_EQ(h.console.beeps(), c.beeps);
  for (const auto& [path, bytes] : c.files) EXPECT_EQ(h.dir.Read(path), bytes) << path;
  EXPECT_FALSE(h.dir.Exists("JAMBLN.ERR"));
  EXPECT_EQ(h.line.opens(), 0);
  // Headless, the BBS's log keeps what the local screen showed.
  for (const auto& [row, text] : c.rows) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string shown = text.substr(first);
    bool found = false;
    // The logged message must equal the text in full, without its leading blanks. The texts in the
    // table therefore have to be whole messages, although the screen check above would accept a
    // shortened one.
    for (const std::string& m : h.console.messages()) found = found || m == shown;
    EXPECT_TRUE(found) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, StartStopTest, ::testing::ValuesIn(StopCases()),
                         [](const auto& p) { return p.param.name; });

TEST(DoorStart, NoConfigurationDrawsTheBigNoticeAtColumn20) {
  DoorHarness h;
  h.Run([&] { h.door.DoorStart(Options("")); });
  EXPECT_EQ(h.CellAt(8, 19).ch, ' ');
  // 219 is the solid block of the DOS character set. Together with the blank at column 19 it fixes
  // the left edge of the big letters.
  EXPECT_EQ(h.CellAt(8, 20).ch, 219);  // the top left of the E
  EXPECT_EQ(h.CellAt(8, 20).fg, 12);
  EXPECT_EQ(h.CellAt(8, 20).bg, 0);
}

// A key ends the wait early.
TEST(DoorStart, KeyEndsTheStopWait) {
  DoorHarness h;
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  h.dir.Write("DOOR.SYS", "short");
  // The same short DOOR.SYS stop waits 3 seconds when left alone. A key at second 1 must leave the
  // clock at 1, with the exit status unchanged.
  h.console.Press(Trigger::At(1), Key::Char(' '));
  EXPECT_EQ(h.Run([&] { h.door.DoorStart(Options("door.cfg")); }), kFailedCallStatus);
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 1);
}

TEST(DoorStart, OldDosEndsThroughTheExitPath) {
  DoorHarness h;
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  h.dir.Write("DOOR.SYS", LocalDoorSys());
  DoorOptions options = Options("door.cfg");
  options.dosMajorVersion = 2;
  // Unlike the failed-call stops above, this one ends with status 0, because it leaves through the
  // normal exit.
  EXPECT_EQ(h.Run([&] { h.door.DoorStart(options); }), 0);
  EXPECT_EQ(h.Row(2).substr(0, 52), "This program requires the use of DOS 3.x and above!!");
  // No drop file was read: the exit path says so and writes nothing.
  EXPECT_EQ(h.Row(3).substr(0, 14), "Error writing ");
  // Time and beeps cover the whole run, so they include whatever the exit path adds after the DOS
  // message.
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 5);
  EXPECT_EQ(h.console.beeps(), 3);
  EXPECT_EQ(h.dir.Read("DOOR.SYS"), LocalDoorSys());
  EXPECT_FALSE(h.dir.Exists("JAMBLN.ERR"));
}

}  // namespace
}  // namespace tangloom::testing
