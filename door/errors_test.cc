// SPDX-License-Identifier: MIT
// The error trap and the error log: what the sysop sees, how long, and the
// line JAMBLN.ERR gains.
#include "door/errors.h"

#include <gtest/gtest.h>

#include <map>

#include <filesystem>
#include <string>
#include <vector>

#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

// "ERROR!" as the PC's 8 x 8 shapes draw it.
const char* const kBigError[8] = {
    "#######.######..######....###...######....##....",
    ".##...#..##..##..##..##..##.##...##..##..####...",
    ".##.#....##..##..##..##.##...##..##..##..####...",
    ".####....#####...#####..##...##..#####....##....",
    ".##.#....##.##...##.##..##...##..##.##....##....",
    ".##...#..##..##..##..##..##.##...##..##.........",
    "#######.###..##.###..##...###...###..##...##....",
    "................................................",
};

// Checks an area of 8 rows by 48 columns, six letters of 8 columns each. Character 219 is the full
// block in the PC character set. Colours are checked only where a block stands, since a blank
// shows no foreground.
void ExpectBigError(const DoorHarness& h, int row, int col) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 48; ++x) {
      const Cell& cell = h.CellAt(row + y, col + x);
      const bool block = kBigError[y][x] == '#';
      EXPECT_EQ(cell.ch, block ? 219 : ' ') << "row " << row + y << " col " << col + x;
      if (block) {
        EXPECT_EQ(cell.fg, 12);
        EXPECT_EQ(cell.bg, 0);
      }
    }
  }
}

// The trap's text on `row`: blinking light red, then "  Aborting......." in white.
void ExpectTrapText(const DoorHarness& h, int row, const std::string& text) {
  // 17 is the length of "  Aborting.......": two blanks, eight letters and seven dots.
  EXPECT_EQ(h.Row(row).substr(0, text.size() + 17), text + "  Aborting.......");
  // The trap sets colour 28, which is 16 for blinking plus 12 for light red, and the cell reports
  // the two parts separately.
  EXPECT_EQ(h.CellAt(row, 1).fg, 12);
  EXPECT_TRUE(h.CellAt(row, 1).blink);
  // Columns count from 1, so the text fills columns 1 to n, two blanks follow, and the "A" stands
  // at n + 3. For "File not found", with 14 characters, that is column 17.
  EXPECT_EQ(h.CellAt(row, static_cast<int>(text.size()) + 3).fg, 15);
  EXPECT_FALSE(h.CellAt(row, static_cast<int>(text.size()) + 3).blink);
  const auto& messages = h.console.messages();
  EXPECT_TRUE(!messages.empty() && messages.back() == text + "  Aborting.......");
}

// One start-up that must fail: the files put in place, the drop file named in the configuration,
// and the text and log line expected. The name also finds the expected note in the
// ReaderFailureNote test.
struct ReaderFailure {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // besides the configuration
  std::string dropPath;
  std::string text;
  std::string logLine;
  // Lets the test library print a case by its name when it fails, in place of a dump of its bytes.
  friend void PrintTo(const ReaderFailure& c, std::ostream* os) { *os << c.name; }
};

// Text files cut short report the line that could not be read, one past the last present: 51 lines
// of DOOR.SYS give location 52. Missing files and binary records give location 0. All the log
// times are 16:20:07, which is the harness's start at 16:20:05 plus the trap's 2-second wait.
std::vector<ReaderFailure> ReaderFailures() {
  return {
      {"MissingDropFile",
       {},
       "DOOR.SYS",
       "File not found",
       "Jambline: ERROR #  53  in Line 0  ON 12-21-2026 AT 16:20:07\r\n"},
      {"DoorSysOf51Lines",
       {{"DOOR.SYS", Crlf(FirstLines(Fixture("door52.sys"), 51))}},
       "DOOR.SYS",
       "Input Past End",
       "Jambline: ERROR #  62  in Line 52  ON 12-21-2026 AT 16:20:07\r\n"},
      {"CallinfoOf29Lines",
       {{"CALLINFO.BBS", Crlf(FirstLines(Fixture("callinfo30.bbs"), 29))}},
       "CALLINFO.BBS",
       "Input Past End",
       "Jambline: ERROR #  62  in Line 30  ON 12-21-2026 AT 16:20:07\r\n"},
      {"ChainOf25Lines",
       {{"CHAIN.TXT", Crlf(FirstLines(Fixture("chain30.txt"), 25))}},
       "CHAIN.TXT",
       "Input Past End",
       "Jambline: ERROR #  62  in Line 26  ON 12-21-2026 AT 16:20:07\r\n"},
      {"SfdoorsOf31Lines",
       {{"SFDOORS.DAT", FirstLines(Fixture("sfdoors.dat"), 31)}},
       "SFDOORS.DAT",
       "Input Past End",
       "Jambline: ERROR #  62  in Line 32  ON 12-21-2026 AT 16:20:07\r\n"},
      {"UserinfoWithoutItsDoorSys",
       {{"USERINFO.DAT", Crlf(Fixture("userinfo.dat"))}},
       "USERINFO.DAT",
       "File not found",
       "Jambline: ERROR #  53  in Line 0  ON 12-21-2026 AT 16:20:07\r\n"},
      {"PcboardDatOf89Lines",
       {{"PCBOARD.SYS", PcboardSys()}, {"PCBOARD.DAT", PcboardDat(89)}, {"PCBUSERS", UsersFile()}},
       "PCBOARD.SYS",
       "Input Past End",
       "Jambline: ERROR #  62  in Line 90  ON 12-21-2026 AT 16:20:07\r\n"},
      {"UserRecordZero",
       {{"PCBOARD.SYS", PcboardSys("9600", 0)},
        {"PCBOARD.DAT", PcboardDat()},
        {"PCBUSERS", UsersFile()}},
       "PCBOARD.SYS",
       "Bad record number",
       "Jambline: ERROR #  63  in Line 0  ON 12-21-2026 AT 16:20:07\r\n"},
      {"UserRecordPastTheUserFile",
       {{"PCBOARD.SYS", PcboardSys("9600", 3)},
        {"PCBOARD.DAT", PcboardDat()},
        {"PCBUSERS", UsersFile()}},
       "PCBOARD.SYS",
       "Input Past End",
       "Jambline: ERROR #  62  in Line 0  ON 12-21-2026 AT 16:20:07\r\n"},
      {"MissingUserFile",
       {{"PCBOARD.SYS", PcboardSys()}, {"PCBOARD.DAT", PcboardDat()}},
       "PCBOARD.SYS",
       "File not found",
       "Jambline: ERROR #  53  in Line 0  ON 12-21-2026 AT 16:20:07\r\n"},
      {"ShortUsersSys",
       {{"PCBOARD.SYS", PcboardSys()},
        {"PCBOARD.DAT", PcboardDat()},
        {"PCBUSERS", UsersFile()},
        {"USERS.SYS", UsersSys().substr(0, 257)}},
       "USERS.SYS",
       "Input Past End",
       "Jambline: ERROR #  62  in Line 0  ON 12-21-2026 AT 16:20:07\r\n"},
  };
}

class ReaderFailureTest : public ::testing::TestWithParam<ReaderFailure> {};

// A reader's failure is logged without the big notice.
TEST_P(ReaderFailureTest, LoggedWithoutTheBigNotice) {
  const ReaderFailure& c = GetParam();
  DoorHarness h;
  for (const auto& [path, bytes] : c.files) h.dir.Write(path, bytes);
  h.dir.Write("door.cfg", Configuration(c.dropPath));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    // Reached only if DoorStart returns. The expected path throws out of it, and Run turns that
    // into the exit status.
    ADD_FAILURE() << "start-up went on";
  });
  EXPECT_EQ(status, kFailedCallStatus);
  // The trap moves to a new line before it writes, so row 1 stays blank and the text lands on row
  // 2.
  EXPECT_EQ(h.Row(1), std::string(80, ' '));
  ExpectTrapText(h, 2, c.text);
  // Row 8 is where the big notice would begin, so a blank row shows it was not drawn.
  EXPECT_EQ(h.Row(8), std::string(80, ' '));
  // Only the wait after the text has run; the big notice would have added 5 seconds.
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 2);
  // One beep comes before the text and one after the wait.
  EXPECT_EQ(h.console.beeps(), 2);
  EXPECT_EQ(ErrorLog(h), c.logLine);
  // The failure comes before the caller's line is opened, so the caller sees nothing of it.
  EXPECT_EQ(h.line.opens(), 0);
  // A failed start must leave the BBS's files byte for byte as they were, the drop file included.
  for (const auto& [path, bytes] : c.files) EXPECT_EQ(h.dir.Read(path), bytes) << path;
}

// The sysop's log gets one line after the trap's text: the file, what is wrong
// with it, and for a short file how many lines its kind needs.
TEST(ReaderFailureNote, NamesTheFileAndWhatIsWrong) {
  const std::map<std::string, std::string> notes = {
      {"MissingDropFile",
       "tangl30: DOOR.SYS: no such file (the drop file the BBS writes for each call, named in "
       "line 1 of the door configuration)"},
      {"DoorSysOf51Lines", "tangl30: DOOR.SYS: 51 lines, a DOOR.SYS has at least 52"},
      {"CallinfoOf29Lines", "tangl30: CALLINFO.BBS: 29 lines, a CALLINFO.BBS has at least 30"},
      {"ChainOf25Lines", "tangl30: CHAIN.TXT: 25 lines, a CHAIN.TXT has at least 30"},
      {"SfdoorsOf31Lines", "tangl30: SFDOORS.DAT: 31 lines, a SFDOORS.DAT has at least 32"},
      {"UserinfoWithoutItsDoorSys",
       "tangl30: DOOR.SYS: no such file (read beside the drop file USERINFO.DAT)"},
      {"PcboardDatOf89Lines", "tangl30: PCBOARD.DAT: 89 lines, a PCBOARD.DAT has at least 90"},
      {"UserRecordZero", "tangl30: PCBUSERS: bad record number"},
      {"UserRecordPastTheUserFile",
       "tangl30: PCBUSERS: ends too early, after 800 bytes (shorter than the record the door "
       "reads from it)"},
      {"MissingUserFile",
       "tangl30: PCBUSERS: no such file (read beside the drop file PCBOARD.SYS)"},
      {"ShortUsersSys",
       "tangl30: USERS.SYS: ends too early, after 257 bytes (shorter than the record the door "
       "reads from it)"},
  };
  for (const ReaderFailure& c : ReaderFailures()) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    for (const auto& [path, bytes] : c.files) h.dir.Write(path, bytes);
    h.dir.Write("door.cfg", Configuration(c.dropPath));
    h.Run([&] { h.door.DoorStart(Options("door.cfg")); });
    // Comparing the whole list also proves that there is exactly one note, not just that the right
    // one is among them.
    EXPECT_EQ(h.console.notes(), std::vector<std::string>{notes.at(c.name)});
    // After the trap's own text.
    EXPECT_EQ(h.console.messages().back(), c.text + "  Aborting.......");
  }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Readers, ReaderFailureTest, ::testing::ValuesIn(ReaderFailures()),
                         [](const auto& p) { return p.param.name; });

// A configuration that makes start-up fail. With `present` false no file is written and `content`
// is ignored, which keeps a missing file apart from an empty one.
struct ConfigurationFailure {
  const char* name;
  bool present;
  std::string content;
  std::string text;
  std::string logLine;
  friend void PrintTo(const ConfigurationFailure& c, std::ostream* os) { *os << c.name; }
};

class ConfigurationFailureTest : public ::testing::TestWithParam<ConfigurationFailure> {};

// The configuration's failures go to the trap: the big notice for 5 seconds first.
TEST_P(ConfigurationFailureTest, TrappedWithTheBigNotice) {
  const ConfigurationFailure& c = GetParam();
  DoorHarness h;
  if (c.present) h.dir.Write("door.cfg", c.content);
  const int status = h.Run([&] { h.door.DoorStart(Options("door.cfg")); });
  EXPECT_EQ(status, kFailedCallStatus);
  // The position matches the one ErrorTrap passes to DrawBigError.
  ExpectBigError(h, 8, 15);
  // The notice fills rows 8 to 15 and leaves the cursor on row 16. The trap's new line then moves
  // on, so row 16 stays blank and the text is on row 17.
  EXPECT_EQ(h.Row(16), std::string(80, ' '));
  ExpectTrapText(h, 17, c.text);
  // 5 seconds for the big notice and 2 after the text. The log times of these cases are therefore
  // 16:20:12, against 16:20:07 for a reader's failure.
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 7);
  EXPECT_EQ(h.console.beeps(), 2);
  EXPECT_EQ(ErrorLog(h), c.logLine);
}

INSTANTIATE_TEST_SUITE_P(
    Configuration, ConfigurationFailureTest,
    ::testing::Values(
        ConfigurationFailure{"Missing", false, "", "File not found",
                             "Jambline: ERROR #  53  in Line 0  ON 12-21-2026 AT 16:20:12\r\n"},
        ConfigurationFailure{"ThreeLines", true, "DOOR.SYS\r\nWord Works\r\nthree\r\n",
                             "Input Past End",
                             "Jambline: ERROR #  62  in Line 4  ON 12-21-2026 AT 16:20:12\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ErrorLog, UnknownCodeShownAsUndefinedAndStillLogged) {
  DoorHarness h;
  h.LocalCall();
  // 71 has no entry in the table of texts. Calling LogErrorAndEnd directly skips the big notice,
  // so the logged time is only 2 seconds after the start.
  EXPECT_EQ(h.Run([&] { h.door.LogErrorAndEnd(71, 0); }), kFailedCallStatus);
  EXPECT_TRUE(h.console.Shows("Undefined error  Aborting......."));
  EXPECT_EQ(ErrorLog(h), "Jambline: ERROR #  71  in Line 0  ON 12-21-2026 AT 16:20:07\r\n");
}

TEST(ErrorLog, ExistingLogKeepsItsLines) {
  DoorHarness h;
  const std::string old =
      "Jambline: ERROR #  53  in Line 0  ON 12-20-2026 AT 10:00:00\r\nsysop's note\r\n";
  // The old log has a lower-case name. The new line must be added to that file, and no second log
  // may appear beside it in upper case.
  h.dir.Write("jambln.err", old);
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  EXPECT_EQ(h.Run([&] { h.door.DoorStart(Options("door.cfg")); }), kFailedCallStatus);
  EXPECT_EQ(h.dir.Read("jambln.err"),
            old + "Jambline: ERROR #  53  in Line 0  ON 12-21-2026 AT 16:20:07\r\n");
  EXPECT_FALSE(h.dir.Exists("JAMBLN.ERR"));
}

TEST(ErrorLog, LogThatCannotBeWrittenEndsAtOnce) {
  DoorHarness h;
  // A directory under the log's name makes the append fail, whatever rights the test runs with.
  std::filesystem::create_directory(h.dir.path() + "/JAMBLN.ERR");
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  EXPECT_EQ(h.Run([&] { h.door.DoorStart(Options("door.cfg")); }), kFailedCallStatus);
  // The error text still shows, because the log is written only after it.
  EXPECT_TRUE(h.console.Shows("File not found  Aborting......."));
  EXPECT_TRUE(std::filesystem::is_empty(h.dir.path() + "/JAMBLN.ERR"));
}

// A failure pending when the exit path runs adds the exit form of the line.
TEST(ErrorLog, PendingFailureLoggedByTheExitPath) {
  DoorHarness h;
  h.LocalCall();
  // Sets a failure without running the trap, so the exit path alone has to log it. No wait takes
  // place, and the logged time is still the harness's start, 16:20:05.
  h.door.SetPendingError(62, 12);
  EXPECT_EQ(h.Run([&] { h.door.DoorExit("N"); }), kFailedCallStatus);
  EXPECT_EQ(ErrorLog(h), "Jambline: ERROR #  62  AT LINE  12  ON 12-21-2026 AT 16:20:05\r\n");
}

// The sysop drops the caller with F8 while the big notice waits: the exit
// path runs with the failure pending and logs it in its own form.
TEST(ErrorLog, SysopEndsTheCallDuringTheNotice) {
  DoorHarness h;
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  h.dir.Write("DOOR.SYS", Crlf(Fixture("door52.sys")));
  // F8 arrives 1 second into the 5-second wait, which cuts the notice short and puts 16:20:06 in
  // the log.
  h.console.Press(Trigger::At(1), Key{KeyCode::kF8, 0});
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    // DoorStart has succeeded by now, so a call is under way that the exit path must close
    // properly.
    h.door.TrapFailure(FileError(ErrorCode::kDeviceIo, "COM1"));
  });
  EXPECT_EQ(status, kFailedCallStatus);
  // There is just one line, in the exit path's form: the trap's own line is not added as well.
  EXPECT_EQ(ErrorLog(h), "Jambline: ERROR #  57  AT LINE  0  ON 12-21-2026 AT 16:20:06\r\n");
  EXPECT_NE(h.line.output().find("Thank you for using "), std::string::npos);
  // "COM1:" with its CR LF is 7 bytes. The drop file is still there for the BBS, beginning with
  // the port, even though the call failed.
  EXPECT_EQ(h.dir.Read("DOOR.SYS").substr(0, 7), "COM1:\r\n");
  // The line was opened for this call and must be closed exactly once, although both the trap and
  // the exit path took part.
  EXPECT_EQ(h.line.closes(), 1);
}

}  // namespace
}  // namespace tangloom::testing
