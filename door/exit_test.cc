// SPDX-License-Identifier: MIT
// The exit path: the goodbye, the line closed, the end of the program.
#include <gtest/gtest.h>

#include <string>

#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

// Drives DoorExit through the harness and checks the bytes on the caller's line, the local screen,
// the number of closes and the status the program ends with. The remote cases note the length of
// the line output before the exit, so that what was sent earlier does not count. The local cases
// set the call up by LocalCall and look at the screen instead.
constexpr char kEsc[] = "\x1b";

std::string Esc(const std::string& sequence) {
  return kEsc + sequence;
}

// A remote DOOR.SYS call with the cursor on row 5.
void StartRemoteCall(DoorHarness& h) {
  h.RemoteCall();
  // The blanks around the name must be gone from the goodbye, both in the text and in the count
  // for the indent.
  h.door.call.bbsName = "  Word Works ";
  h.door.call.fromDoorSys = 1;
  h.door.call.dropFilePath = "DOOR.SYS";
  h.door.printer().SetCursor(5, 1);
}

TEST(DoorExit, GoodbyeBytes) {
  DoorHarness h;
  StartRemoteCall(h);
  const size_t before = h.line.output().size();
  EXPECT_EQ(h.Run([&] { h.door.DoorExit("Y"); }), 0);

  // Two line breaks take the cursor from row 5 to row 7. The move to column 62 on row 9 equals 22
  // blanks, 37 visible characters, the two colour marks and one.
  const std::string expected =
      "\r\n\r\n" + Esc("[7;1f") + Esc("[1;33;40m") + std::string(26, ' ') + "Thank you for using " +
      Esc("[1;31;40m") + "Tangloom!" + Esc("[0m") + Esc("[1;33;40m") + "\r\n" + "\r\n" +
      Esc("[9;1f") + Esc("[1;36;40m") + std::string(22, ' ') + "Please wait while " +
      Esc("[1;35;40m") + "Word Works" + Esc("[0m") + Esc("[1;36;40m") + " reloads." +
      Esc("[9;62f") + Esc("[1;37;40m") + " " + "\r\n" + "\r\n\r\n";
  EXPECT_EQ(Visible(h.line.output().substr(before)), Visible(expected));
  EXPECT_EQ(h.line.closes(), 1);

  EXPECT_EQ(h.Row(7).substr(0, 55), std::string(26, ' ') + "Thank you for using Tangloom!");
  EXPECT_EQ(h.CellAt(7, 27).fg, 14);
  // Column 47 is the first letter of the door name: 26 blanks, the 20 characters of "Thank you for
  // using ", then one more.
  EXPECT_EQ(h.CellAt(7, 47).fg, 12);
  EXPECT_EQ(h.Row(9).substr(0, 59), std::string(22, ' ') + "Please wait while Word Works reloads.");
  EXPECT_EQ(h.CellAt(9, 23).fg, 11);
  EXPECT_EQ(h.CellAt(9, 41).fg, 13);
}

// The indent centres the visible text, halves going to the even number.
TEST(DoorExit, GoodbyeIndent) {
  struct Case {
    std::string doorName;
    std::string bbsName;
    size_t thanksIndent;
    size_t waitIndent;
  };
  const Case cases[] = {
      {"Tangloom!", "Word Works", 26, 22},                 // 25.5 and 21.5
      {"Tangloom", "Word Worksx", 26, 21},                 // 26 and 21 exactly
      {"Tangloom!!", "Word Work", 25, 22},                 // 25 and 22 exactly
      {"", "", 30, 26},                                    // 30 and 26.5
      {std::string(70, 'T'), std::string(60, 'W'), 1, 1},  // counted as 78
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doorName + "/" + c.bbsName);
    DoorHarness h;
    h.LocalCall();
    h.door.call.doorName = c.doorName;
    h.door.call.bbsName = c.bbsName;
    // From row 1 the two breaks put the thanks on row 3, and its own newline plus one break put
    // the wait text on row 5.
    h.door.printer().SetCursor(1, h.door.printer().CursorCol());
    h.Run([&] { h.door.DoorExit("Y"); });
    EXPECT_EQ(h.Row(3).find("Thank you"), c.thanksIndent);
    EXPECT_EQ(h.Row(5).find("Please wait"), c.waitIndent);
  }
}

TEST(DoorExit, ModeDecidesTheGoodbye) {
  const std::pair<const char*, bool> modes[] = {
      {"Y", true}, {"y", true}, {"N", false}, {"n", false}};
  for (const auto& [mode, shown] : modes) {
    SCOPED_TRACE(mode);
    DoorHarness h;
    StartRemoteCall(h);
    const size_t before = h.line.output().size();
    EXPECT_EQ(h.Run([&, mode = mode] { h.door.DoorExit(mode); }), 0);
    EXPECT_EQ(h.line.output().size() > before, shown);
    EXPECT_EQ(h.console.Shows("Thank you for using"), shown);
    EXPECT_EQ(h.line.closes(), 1);
    // The drop file is written back whether or not the goodbye is shown.
    EXPECT_TRUE(h.dir.Exists("DOOR.SYS"));
  }
}

TEST(DoorExit, LocalCallSendsNothing) {
  DoorHarness h;
  h.LocalCall();
  h.door.call.fromDoorSys = 1;
  h.door.call.dropFilePath = "DOOR.SYS";
  EXPECT_EQ(h.Run([&] { h.door.DoorExit("Y"); }), 0);
  EXPECT_TRUE(h.console.Shows("Thank you for using Tangloom!"));
  EXPECT_EQ(h.line.output(), "");
  EXPECT_EQ(h.line.closes(), 0);
}

}  // namespace
}  // namespace tangloom::testing
