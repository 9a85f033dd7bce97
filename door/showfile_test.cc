// SPDX-License-Identifier: MIT
// The display-file viewer: ANSI screens, plain files with their page prompt,
// and missing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/errors.h"
#include "door/testing/harness.h"

namespace tangloom {
namespace {

using namespace std::string_literals;
using testing::DoorHarness;
using testing::Trigger;
using testing::Visible;

const std::string kClear = "\x1b[1;37;40m\x1b[2J\x1b[H";
// The 27 blanks centre the 25-character text on 80 columns: (80 - 25) / 2 = 27, rounded down.
const std::string kPrompt = "\x1b[23;1f\x1b[1;31;40m" + std::string(27, ' ') +
                            "Press <\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m> to Continue\x1b[0m";
// The continue prompt answered with "x".
const std::string kPromptAnswered = "\r\n" + kPrompt + "\x1b[23;55f\x1b[1;32;40mx" +
                                    "\x1b[23;1f\x1b[1;31;40m" + std::string(55, ' ');

std::string Lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

// What the caller receives for plain lines: ShowFile ends each with a zero byte, then sends the
// line break on its own. The `s` suffix is needed, as a plain literal would stop at the zero.
std::string SentLines(int first, int last) {
  std::string sent;
  for (int i = first; i <= last; ++i) sent += "L" + std::to_string(i) + "\0\r\n"s;
  return sent;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ShowFileTest : public ::testing::Test {
 protected:
  void SetUp() override { h.RemoteCall(); }

  DoorHarness h;
  // Bound to a member of `h`, so it must stay declared after it.
  Door& door = h.door;
};

TEST_F(ShowFileTest, AnsiScreenGoesInOnePiece) {
  // Holds all three line ends, CR LF, LF and CR. The viewer splits at each and joins the pieces
  // without them, so "The" and "re" arrive as "There".
  h.dir.Write("scr001.dat", "\x1b[1;33mHi\r\n\x1b[0mThe\nre\r");
  door.ShowFile("scr001.dat", 0);
  EXPECT_EQ(Visible(h.line.output()), Visible(kClear + "\x1b[1;33mHi\x1b[0mThere" + '\0'));
  EXPECT_EQ(h.CellAt(1, 1), (Cell{'H', 14, 0, false}));
  EXPECT_EQ(h.CellAt(1, 2), (Cell{'i', 14, 0, false}));
  EXPECT_EQ(h.Row(1).substr(0, 8), "HiThere ");
  EXPECT_EQ(h.CellAt(1, 3).fg, 7);
  // The local cursor stays where the text ends, as the caller's does; the
  // door's cursor stays.
  EXPECT_EQ(h.console.screen().cursorRow(), 1);
  // Seven visible characters from column 1 leave the cursor in column 8; the escape sequences take
  // no cells.
  EXPECT_EQ(h.console.screen().cursorCol(), 8);
  EXPECT_EQ(door.printer().CursorRow(), 1);
  EXPECT_EQ(door.printer().CursorCol(), 1);
}

TEST_F(ShowFileTest, PlainFileLineByLine) {
  // The same two lines with each kind of line end, and once with no end after the last line; all
  // must give the same output.
  const std::string forms[] = {"A\r\n@b@\r\n", "A\n@b@\n", "A\r@b@\r", "A\r\n@b@"};
  for (const std::string& form : forms) {
    SCOPED_TRACE(Visible(form));
    // A new harness for each form, because the line's output keeps growing from call to call.
    DoorHarness local;
    local.RemoteCall();
    local.dir.Write("plain.txt", form);
    local.door.ShowFile("plain.txt", 0);
    // Colour codes are not looked for.
    EXPECT_EQ(Visible(local.line.output()), Visible(kClear + "A\0\r\n@b@\0\r\n"s));
    EXPECT_EQ(local.Row(1).substr(0, 2), "A ");
    EXPECT_EQ(local.Row(2).substr(0, 4), "@b@ ");
    EXPECT_EQ(local.door.printer().CursorRow(), 3);
    EXPECT_EQ(local.door.printer().CursorCol(), 1);
  }
}

// Only the first line is searched for an escape character, so a later one does not switch the file
// to the ANSI path.
TEST_F(ShowFileTest, EscapeOnlyOnTheSecondLineIsPlain) {
  h.dir.Write("mixed.txt", "Plain\r\n\x1b[31mRed\r\n");
  door.ShowFile("mixed.txt", 0);
  EXPECT_EQ(Visible(h.line.output()), Visible(kClear + "Plain\0\r\n\x1b[31mRed\0\r\n"s));
  // Plain lines are written to the local screen uninterpreted: the escape sequence fills five
  // cells and "Red" three, which makes the eight compared here.
  EXPECT_EQ(h.Row(2).substr(0, 8), "\x1b[31mRed");
}

TEST_F(ShowFileTest, PauseAtEndAndEmptyFile) {
  h.dir.Write("one.txt", "A\r\n");
  h.line.Type(Trigger::At(1), "x");
  door.ShowFile("one.txt", 1);
  EXPECT_EQ(Visible(h.line.output()), Visible(kClear + "A\0\r\n"s + kPromptAnswered));

  DoorHarness empty;
  empty.RemoteCall();
  empty.dir.Write("empty.txt", "");
  empty.door.ShowFile("empty.txt", 0);
  // No lines means the plain path with nothing to loop over, so only the screen clear goes out.
  EXPECT_EQ(Visible(empty.line.output()), Visible(kClear));
  empty.line.Type(Trigger::At(1), "x");
  empty.door.ShowFile("empty.txt", 1);
  // Two clears, since the output of the first call is still in front.
  EXPECT_EQ(Visible(empty.line.output()), Visible(kClear + kClear + kPromptAnswered));
}

TEST_F(ShowFileTest, PagePromptAfter21Lines) {
  struct Case {
    std::string answer;
    int lines;
    size_t clears;
    std::string afterPrompt;  // what follows the page prompt's erase
  };
  const Case cases[] = {
      // The page prompt leaves the cursor on row 23, so the pause scrolls.
      {"E", 21, 1, "\r\n" + kPromptAnswered},
      {"e", 22, 1, "\r\n" + kPromptAnswered},
      {"n", 21, 2, kClear + kPromptAnswered},
      {"n", 22, 2, kClear + SentLines(22, 22) + kPromptAnswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + " " + std::to_string(c.lines));
    DoorHarness page;
    page.RemoteCall();
    page.dir.Write("long.txt", Lines(1, c.lines));
    // The first character answers the page prompt, the "x" the pause at the end.
    page.line.Type(Trigger::At(1), c.answer + "x");
    page.door.ShowFile("long.txt", 1);
    const std::string& out = page.line.output();
    EXPECT_EQ(Count(out, "\x1b[2J"), c.clears);
    // After 21 lines the cursor is on row 22; the prompt's line break takes it to row 23.
    const std::string pageOne = kClear + SentLines(1, 21) + "\r\n\x1b[23;1f";
    EXPECT_EQ(Visible(out.substr(0, pageOne.size())), Visible(pageOne));
    // The prompt's erase serves as the marker: everything sent after it is compared in full, while
    // the prompt's wording is left out of the comparison.
    const std::string erase = "\x1b[23;7f\x1b[1;31;40m" + std::string(65, ' ');
    const size_t erased = out.find(erase);
    ASSERT_NE(erased, std::string::npos) << Visible(out);
    EXPECT_EQ(Visible(out.substr(erased + erase.size())), Visible(c.afterPrompt));
  }
}

TEST_F(ShowFileTest, SecondPageStartsOnAClearScreen) {
  h.dir.Write("long.txt", Lines(1, 22));
  h.line.Type(Trigger::At(1), "\r");
  door.ShowFile("long.txt", 0);
  EXPECT_EQ(h.Row(1).substr(0, 4), "L22 ");
  // Row 2 held "L2" on the first page, so a blank row shows that the screen was cleared and not
  // just overwritten.
  EXPECT_EQ(h.Row(2), std::string(80, ' '));
  EXPECT_EQ(door.printer().CursorRow(), 2);
}

// The pause is asked for but never comes: a missing file returns early, before the screen is
// cleared.
TEST_F(ShowFileTest, MissingFile) {
  door.ShowFile("nothere.dat", 1);
  EXPECT_EQ(Visible(h.line.output()),
            Visible("\r\n\x1b[2;32f\x1b[1;31;40mFile not found!\x07\r\n"));
  // The two seconds are the viewer's wait after the message, measured on the harness's clock.
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 2);
  EXPECT_EQ(h.Row(2).substr(31, 15), "File not found!");
}

TEST_F(ShowFileTest, NameTrimmedAndFoundInAnyCase) {
  h.dir.Write("scr003.dat", "Hello\r\n");
  std::string name = "  SCR003.DAT  ";
  // A std::string variable picks the overload that trims the caller's own string; the literal
  // further down can only go to the string_view one.
  door.ShowFile(name, 0);
  EXPECT_EQ(name, "SCR003.DAT");
  EXPECT_EQ(Visible(h.line.output()), Visible(kClear + "Hello\0\r\n"s));
  door.ShowFile(" scr003.dat ", 0);
  EXPECT_EQ(Count(h.line.output(), "Hello"), 2u);
}

TEST_F(ShowFileTest, FileThatCannotBeReadGoesToTheErrorTrap) {
  // It exists, but reading it fails with an input/output error.
  std::filesystem::create_symlink("/proc/self/mem", h.dir.path() + "/broken.dat");
  EXPECT_EQ(h.Run([&] { door.ShowFile("broken.dat", 1); }), kFailedCallStatus);
  EXPECT_EQ(door.ErrorCode(), static_cast<int16_t>(ErrorCode::kDeviceIo));
  // One character more than the clear is taken, so the check also fails if anything was sent after
  // it. The clear itself goes out before the file is read.
  EXPECT_EQ(Visible(h.line.output().substr(0, kClear.size() + 1)), Visible(kClear));
}

TEST(ShowFileLocalTest, LocalCallShowsOnlyOnTheLocalScreen) {
  DoorHarness h;
  h.LocalCall();
  h.door.OpenLine();
  h.dir.Write("a.ans", "\x1b[1;31mRed\r\n");
  h.dir.Write("b.txt", "Plain\r\n");
  h.door.ShowFile("a.ans", 0);
  EXPECT_EQ(h.CellAt(1, 1), (Cell{'R', 12, 0, false}));
  h.door.ShowFile("b.txt", 0);
  EXPECT_EQ(h.Row(1).substr(0, 6), "Plain ");
  // The line was opened above, so an empty output means that nothing was sent, not that there was
  // no line to send on.
  EXPECT_EQ(h.line.output(), "");

  // With the display off the local screen is left alone.
  h.door.call.localDisplay = 0;
  h.door.ShowFile("a.ans", 0);
  // The text of the previous file is still there, so the screen clear at the start of ShowFile
  // left the local screen alone too.
  EXPECT_EQ(h.Row(1).substr(0, 6), "Plain ");
}

}  // namespace
}  // namespace tangloom
