// SPDX-License-Identifier: MIT
// The local status area, cell by cell, and the minute arithmetic behind it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/testing/harness.h"
#include "door/testing/sys_test_support.h"

namespace tangloom {
namespace {

using testing::Configuration;
using testing::Crlf;
using testing::DoorHarness;
using testing::Fixture;
using testing::Options;
using testing::WithLine;

// An 80-column row of blanks with texts placed at 1-based columns.
std::string Layout(const std::vector<std::pair<int, std::string>>& parts) {
  std::string row(80, ' ');
  // Replaces as many characters as it puts in, so the row stays 80 long while the text fits. A
  // text running past column 80 would lengthen the row and make the comparison fail. {71, " 10"}
  // fills columns 71 to 73; where parts overlap, the later one wins.
  for (const auto& [col, text] : parts) row.replace(col - 1, text.size(), text);
  return row;
}

ClockReading At(int hour, int minute) {
  ClockReading r = testing::DefaultStart();
  r.hour = hour;
  r.minute = minute;
  r.second = 5;
  return r;
}

// A DOOR.SYS call as its reader leaves it, at 16:20:05.
void DoorSysCall(DoorHarness& h) {
  // The harness supplies the base call, among it the name "Test Caller" and the speed 38400; the
  // fields below are laid over it, so it has to come first.
  h.RemoteCall();
  CallInfo& c = h.door.call;
  c.fromDoorSys = 1;
  c.errorCorrected = 1;
  c.securityLevel = 10;
  c.timesOn = 1234;
  c.uploads = 3;
  c.downloads = 17;
  c.lastCallDate = "12-20-26";
  c.logonTime = "16:10";
  // Must agree with logonTime: the status line prints the text but counts the minutes used from
  // this number, here 980 - 970 = 10.
  c.logonMinute = 16 * 60 + 10;
  c.printerOn = 0;
  // In these switches -1 means on. YesNo shows "Y" for -1 alone, so a 1 would be shown as "N".
  c.pageBell = -1;
  c.callerAlarm = 0;
}

// A local PCBOARD.SYS call on node 3.
void PcboardSysCall(DoorHarness& h) {
  h.LocalCall();
  CallInfo& c = h.door.call;
  c.fromPcboardSys = 1;
  c.nodeNumber = 3;
  // Set on purpose on a local call: DrawStatusLine adds the "E" only when the call is remote as
  // well, and the test expects none.
  c.errorCorrected = 1;
  c.userName = "SYSOP";
  c.sysopFlagText = "X";
  c.securityLevel = -2;
  c.timesOn = 5;
  c.lastCallDate = "01-02-26";
  c.logonTime = "16:20";
  c.logonMinute = 16 * 60 + 20;
  c.ansiOn = 0;
  c.printerOn = -1;
  c.pageBell = 0;
  c.callerAlarm = -1;
}

void ExpectColours(const DoorHarness& h, int row, int fromCol, int toCol, int fg, int bg) {
  for (int col = fromCol; col <= toCol; ++col) {
    // Names the cell in a failure message, since the same two checks run for many columns.
    SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
    EXPECT_EQ(h.CellAt(row, col).fg, fg);
    EXPECT_EQ(h.CellAt(row, col).bg, bg);
  }
}

TEST(StatusLineTest, DoorSysCall) {
  DoorHarness h;
  DoorSysCall(h);
  h.door.printer().SetCursor(7, 12);
  h.door.printer().ClearScreen();
  // The cursor is placed again after the clear, so that the checks at the end can tell whether
  // DrawStatusLine, which moves the screen's cursor about, brings it back to the printer's
  // position.
  h.door.printer().SetCursor(7, 12);
  h.door.supervisor().DrawStatusLine();

  // The title has 14 characters, so it is centred at floor((79 - 14) / 2) = 32. The caller's text
  // ends at column 22 and does not push it.
  EXPECT_EQ(
      h.Row(24),
      Layout({{1, "1 (38400E) Test Caller"}, {32, "Tangloom! v3.0"}, {71, " 10"}, {75, "16:10"}}));
  EXPECT_EQ(h.Row(25), Layout({{1, "G"},
                               {3, "(12-20-26)"},
                               {15, "Sec(0)=10"},
                               {27, "Times On=1,234  Up:Dn=3:17"},
                               {60, "HOME=Help"},
                               {71, " 60"},
                               {75, "16:20"}}));
  // Two columns are red although the node has one digit: NodeText adds a blank to nodes below 10,
  // and the blank is drawn in the same colour.
  ExpectColours(h, 24, 1, 2, 14, 4);
  ExpectColours(h, 24, 3, 80, 0, 7);
  ExpectColours(h, 25, 1, 80, 0, 7);
  EXPECT_FALSE(h.CellAt(24, 74).blink);

  // Back in the text window, at the door's cursor, in its colour.
  const Screen& s = h.console.screen();
  EXPECT_EQ(s.windowTop(), 1);
  EXPECT_EQ(s.windowBottom(), 23);
  EXPECT_EQ(s.cursorRow(), 7);
  EXPECT_EQ(s.cursorCol(), 12);
  EXPECT_EQ(s.fg(), 7);
  EXPECT_EQ(s.bg(), 0);
  EXPECT_EQ(h.door.printer().CursorRow(), 7);
  EXPECT_EQ(h.door.printer().CursorCol(), 12);
}

TEST(StatusLineTest, PcboardSysCall) {
  DoorHarness h;
  PcboardSysCall(h);
  // Clearing the screen draws the status line too, so this test and several below need no call of
  // DrawStatusLine.
  h.door.printer().ClearScreen();
  // A local call never shows "E"; the sysop flag blinks.
  EXPECT_EQ(h.Row(24),
            Layout({{1, "3 (LOCAL) SYSOP"}, {32, "Tangloom! v3.0"}, {71, "  0"}, {74, "X16:20"}}));
  EXPECT_EQ(h.Row(25), Layout({{1, "A"},
                               {3, "(01-02-26)"},
                               {15, "Sec(0)=-2"},
                               {27, "Times On= 5   Up:Dn=0:0"},
                               {60, "HOME=Help"},
                               {71, " 60"},
                               {75, "16:20"}}));
  ExpectColours(h, 24, 1, 2, 14, 4);
  // A cell holds the character, its ink, its paper and whether it blinks. The colour is set back
  // right after the flag, so the clock text beside it at column 75 must not blink.
  EXPECT_EQ(h.CellAt(24, 3), (Cell{'(', 0, 7, false}));
  EXPECT_EQ(h.CellAt(24, 74), (Cell{'X', 0, 7, true}));
  EXPECT_EQ(h.CellAt(24, 75), (Cell{'1', 0, 7, false}));
}

TEST(StatusLineTest, LongNamePushesTheTitle) {
  DoorHarness h;
  h.RemoteCall();
  // The caller's text is 8 + 30 = 38 characters and starts at column 3, so the first column after
  // it is 41. The centred column 32 lies before that, and the title moves to 41 + 2 = 43.
  h.door.call.userName = std::string(30, 'N');
  h.door.printer().ClearScreen();
  // "(38400) " and the name end at column 40; the title starts at 43.
  EXPECT_EQ(h.Row(24).substr(0, 56), "1 (38400) " + std::string(30, 'N') + "  Tangloom! v3.0");
}

TEST(StatusLineTest, NameTooLongForTheRowIsCutAndTheCallGoesOn) {
  DoorHarness h;
  h.RemoteCall();
  h.door.call.userName = std::string(200, 'N');
  // The body runs to its end without ending the program, for which Run gives -1. Any other value
  // would mean that drawing the long name had stopped the call.
  EXPECT_EQ(h.Run([&] {
    h.door.printer().ClearScreen();
    h.door.printer().DoorPrint("Hello", {.fg = 15, .row = 1, .col = 1});
    h.door.supervisor().DrawStatusLine();
  }),
            -1);
  // The name fills the row up to the minutes; nothing wraps or scrolls.
  EXPECT_EQ(h.Row(24).substr(0, 70), "1 (38400) " + std::string(60, 'N'));
  // The name is cut at column 80 and later fields are drawn over it: minutes at 71 to 73, the time
  // at 75 to 79. Column 74 belongs to the sysop flag, which this call does not have, so an N shows
  // through there and at column 80. The title would start beyond the row and is left out.
  EXPECT_EQ(h.Row(24).substr(70, 10), "  0N16:20N");
  EXPECT_EQ(h.Row(25).substr(0, 3), "G (");
  EXPECT_EQ(h.Row(1).substr(0, 6), "Hello ");
}

TEST(StatusLineTest, NumberFields) {
  struct Case {
    int timesOn;
    std::string shown;  // behind "Times On="
  };
  // The values sit on both sides of the limits in TimesOnText. One digit gets a place for the sign
  // in front and a blank behind, so 5 takes three columns while 10 takes two; the thousands comma
  // starts at 1000.
  const Case cases[] = {{0, " 0 "},      {5, " 5 "},        {-3, "-3 "},      {10, "10"},
                        {99, "99"},      {100, "100"},      {999, "999"},     {1000, "1,000"},
                        {9999, "9,999"}, {10000, "10,000"}, {32767, "32,767"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timesOn);
    DoorHarness h;
    h.RemoteCall();
    h.door.call.timesOn = static_cast<int16_t>(c.timesOn);
    h.door.printer().ClearScreen();
    // Starts at column 27 and takes 9 characters of label, the number and the 8 of "  Up:Dn=".
    // This proves that the next label follows the number directly, whatever its width.
    EXPECT_EQ(h.Row(25).substr(26, 9 + c.shown.size() + 8), "Times On=" + c.shown + "  Up:Dn=");
  }

  // Minutes too wide for their three columns are shown in full behind "%".
  DoorHarness h(At(16, 20));
  h.RemoteCall();
  // No minutes have passed in the door, so 1500 are left. Formatted to three columns that becomes
  // "%1500", which reaches from column 71 to 75.
  h.door.call.entryMinutesLeft = 1500;
  h.door.call.logonMinute = 0;  // a logon at midnight: 980 minutes used
  h.door.printer().ClearScreen();
  EXPECT_EQ(h.Row(24).substr(70, 4), "980 ");
  // The clock at column 75 is drawn over the last digit.
  EXPECT_EQ(h.Row(25).substr(70, 9), "%15016:20");
}

TEST(StatusLineTest, HelpViewForEachKindOfCall) {
  DoorHarness door;
  DoorSysCall(door);
  door.door.printer().ClearScreen();
  door.door.printer().SetCursor(9, 4);
  // Works as a toggle: with the flag at 0 it draws the help and sets the flag, with the flag at 1
  // it clears it and draws the status line.
  door.door.supervisor().ShowStatusHelp();
  EXPECT_EQ(door.door.supervisor().StatusHelpShown(), 1);
  EXPECT_EQ(door.Row(24), Layout({{1,
                                   "1  \x18 = Add Time     \x19 = Subtract Time     "
                                   "\x1a = Add Level     \x1b = Subtract Level "}}));
  // The letters are written into the empty brackets at columns 12, 24 and 47. A change to the
  // wording of the help line has to move those columns with it.
  EXPECT_EQ(door.Row(25), Layout({{1,
                                   "  F3=Print[N]  F4=Page[Y]  F5=Shell  F7=Alarm[N]  F8=Dump  "
                                   "F9=Display  F10=Chat"}}));
  ExpectColours(door, 24, 1, 2, 14, 4);
  ExpectColours(door, 24, 3, 80, 0, 7);
  ExpectColours(door, 25, 1, 80, 0, 7);
  const Screen& s = door.console.screen();
  EXPECT_EQ(s.cursorRow(), 9);
  EXPECT_EQ(s.cursorCol(), 4);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.windowBottom(), 23);

  // Shown again, the status line comes back.
  door.door.supervisor().ShowStatusHelp();
  EXPECT_EQ(door.door.supervisor().StatusHelpShown(), 0);
  EXPECT_EQ(door.Row(24).substr(0, 22), "1 (38400E) Test Caller");
  EXPECT_EQ(door.Row(25).substr(59, 9), "HOME=Help");
  EXPECT_EQ(s.cursorRow(), 9);

  DoorHarness pcb;
  PcboardSysCall(pcb);
  pcb.door.printer().ClearScreen();
  pcb.door.supervisor().ShowStatusHelp();
  EXPECT_EQ(pcb.Row(24), Layout({{1,
                                  "3 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   "
                                  "\x1a = Level+   \x1b = Level-"}}));
  EXPECT_EQ(pcb.Row(25), Layout({{1,
                                  "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  "
                                  "F9=Display  F10=Chat"}}));
  // The next drawing of the status line replaces the help.
  pcb.door.supervisor().DrawStatusLine();
  // DrawStatusLine clears the flag and blanks both rows itself. Without the blanking, help text
  // would remain between the fields, which do not cover the whole row.
  EXPECT_EQ(pcb.door.supervisor().StatusHelpShown(), 0);
  EXPECT_EQ(pcb.Row(24).substr(0, 16), "3 (LOCAL) SYSOP ");
  EXPECT_EQ(pcb.Row(25).substr(0, 14), "A (01-02-26)  ");
}

TEST(StatusLineTest, DisplayOffDrawsNothingButCountsTheMinutes) {
  DoorHarness h;
  h.RemoteCall();
  h.door.call.localDisplay = 0;
  // The clock counts in seconds. UpdateTimeLeft runs before the test for the display, so the call
  // still gets 60 - 5 = 55 minutes left although nothing is drawn.
  h.clock.Advance(5 * 60);
  h.door.supervisor().DrawStatusLine();
  h.door.supervisor().ShowStatusHelp();
  EXPECT_EQ(h.door.call.minutesLeft, 55);
  EXPECT_EQ(h.door.call.minutesInDoor, 5);
  for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(h.Row(row), std::string(80, ' '));
  // The text window is set even with the display off, since TextWindow stands outside that
  // condition.
  EXPECT_EQ(h.console.screen().windowBottom(), 23);
}

struct SpeedCase {
  const char* name;
  const char* port;   // DOOR.SYS line 1
  const char* speed;  // lines 2 and 5
  const char* line;   // --line; empty: none
  bool telnet;
  const char* shown;  // the status line from its third column
};

// A drop file that says local on a call that came over --line: the status
// line shows the file's speed, or else the kind of line, never LOCAL.
TEST(StatusLineTest, SpeedOfACallOnTheLine) {
  // SpeedText tries the speeds from the file first and skips an empty one or one made of zeros.
  // Then telnet goes before the address, so "fd:3" with telnet shows TELNET and not FD. The
  // closing bracket is left off the remote rows, because an "E" may stand before it.
  const SpeedCase cases[] = {
      {"speed in the file", "COM0:", "19200", "stdio", false, "(19200"},
      {"no speed, stdio", "COM0:", "0", "stdio", false, "(STDIO"},
      {"no speed, telnet", "COM0:", "0", "fd:3", true, "(TELNET"},
      {"no speed, tcp", "COM0:", "", "tcp:127.0.0.1:2323", false, "(TCP"},
      {"a local call", "COM0:", "19200", "", false, "(LOCAL)"},
      {"a serial call", "COM1:", "19200", "", false, "(19200"},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    // Both speed lines are changed together: a usable number left in either could be found first
    // and hide the kind of line.
    std::string doorSys = WithLine(WithLine(Fixture("door52.sys"), 1, c.port), 2, c.speed);
    h.dir.Write("DOOR.SYS", Crlf(WithLine(doorSys, 5, c.speed)));
    h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
    DoorOptions options = Options("door.cfg");
    options.lineGiven = *c.line != 0;
    options.line = {c.line, c.telnet, false};
    h.Run([&] {
      h.door.DoorStart(options);
      h.door.supervisor().DrawStatusLine();
      EXPECT_EQ(h.Row(24).substr(2, std::string(c.shown).size()), c.shown) << h.Row(24);
      h.door.DoorExit("N");
    });
  }
}

TEST(UpdateTimeLeftTest, MinutesAcrossMidnightAndAtTheEnd) {
  struct Case {
    ClockReading now;
    int doorStart, logon, entry, adjust;
    int inDoor, used, left;
  };
  // In the second row the time 0:05 is minute 5, before the start at 1435, so it counts as 1445:
  // 10 minutes in the door, 1445 - 1430 = 15 used, and 60 + 10 - 10 = 60 left, as a negative
  // adjustment adds time. The last three rows stand around the end: 11 - 10 leaves 1, 10 - 10
  // leaves 0, and 5 - 5 - 10 = -10 is raised to 0.
  const Case cases[] = {
      {At(16, 30), 16 * 60 + 20, 16 * 60, 60, 0, 10, 30, 50},
      {At(0, 5), 23 * 60 + 55, 23 * 60 + 50, 60, -10, 10, 15, 60},
      {At(0, 5), 23 * 60 + 55, 0, 60, 0, 10, 1445, 50},  // no logon time: since midnight
      {At(16, 30), 16 * 60 + 20, 16 * 60, 11, 0, 10, 30, 1},
      {At(16, 30), 16 * 60 + 20, 16 * 60, 10, 0, 10, 30, 0},
      {At(16, 30), 16 * 60 + 20, 16 * 60, 5, 5, 10, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.TimeText() + " entry " + std::to_string(c.entry));
    DoorHarness h(c.now);
    // Set after the harness is built, so that the door's start can lie before the clock's reading
    // without any time having to pass.
    h.door.supervisor().SetDoorStartMinute(static_cast<int16_t>(c.doorStart));
    h.door.call.logonMinute = static_cast<int16_t>(c.logon);
    h.door.call.entryMinutesLeft = static_cast<int16_t>(c.entry);
    h.door.supervisor().SetTimeAdjustMinutes(static_cast<int16_t>(c.adjust));
    h.door.supervisor().UpdateTimeLeft();
    EXPECT_EQ(h.door.call.minutesInDoor, c.inDoor);
    EXPECT_EQ(h.door.call.minutesUsed, c.used);
    EXPECT_EQ(h.door.call.minutesLeft, c.left);
  }
}

}  // namespace
}  // namespace tangloom
