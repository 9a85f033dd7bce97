// SPDX-License-Identifier: MIT
// The door printer on both screens: the exact bytes the caller receives and
// the cells of the local screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/testing/harness.h"
#include "platform/ansi.h"

namespace tangloom {
namespace {

using testing::DoorHarness;
using testing::Visible;

// The colour goes out before the erase because terminals that fill erased cells with the current
// background must already be on black. The cursor goes home last.
constexpr const char* kClear = "\x1b[1;37;40m\x1b[2J\x1b[H";

// Runs each test on a fresh remote call with its own harness, so marks, cursor and colours never
// carry over from one test to the next. Calls without a caller are tested further down with a bare
// DoorHarness.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override { h.RemoteCall(); }

  // What the caller received since the previous call.
  std::string Sent() {
    // The harness line keeps everything ever sent, so the tail from the mark is the new part. The
    // mark moves only after the tail is cut; two calls in a row never return the same bytes.
    std::string sent = h.line.output().substr(mark_);
    mark_ = h.line.output().size();
    return sent;
  }

  // The characters of a row from `col` on, `count` of them.
  std::string Text(int row, int col, int count) { return h.Row(row).substr(col - 1, count); }

  DoorHarness h;
  // Bound to a member of `h`, so it must stay declared after it: members are initialised in order
  // of declaration.
  Door& door = h.door;

 private:
  size_t mark_ = 0;
};

// Blink is asked for the whole text, yet only the part between the code characters blinks, on both
// screens. The surrounding text keeps plain colour 12.
TEST_F(PrintTest, ContinuePromptBytesAndLocalColours) {
  door.printer().DoorPrint(std::string(27, ' ') + "Press <}ENTER}> to Continue",
                           {.fg = 12, .blink = true, .row = 23, .col = 1});

  // Colour 12 is sent as bold red, 1;31. In the coded word the 5 for blink stands where the 1 for
  // bold would be, and a reset must follow it, or the rest of the text would blink too. The call's
  // colour is then sent again.
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[23;1f\x1b[1;31;40m" + std::string(27, ' ') +
                                     "Press <\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m> to Continue"
                                     "\x1b[0m"));
  EXPECT_EQ(door.printer().CursorRow(), 23);
  // The door cursor counts the two code characters as well: 27 blanks and 27 characters of text
  // from column 1 give 55, although the visible text ends in column 52.
  EXPECT_EQ(door.printer().CursorCol(), 55);

  EXPECT_EQ(Text(23, 1, 53), std::string(27, ' ') + "Press <ENTER> to Continue ");
  EXPECT_EQ(h.CellAt(23, 28), (Cell{'P', 12, 0, false}));
  // Local columns count visible characters only: P is in column 28, seven characters "Press <"
  // follow, so E is in column 35 and R in 39.
  EXPECT_EQ(h.CellAt(23, 35), (Cell{'E', 15, 0, true}));
  EXPECT_EQ(h.CellAt(23, 39), (Cell{'R', 15, 0, true}));
  EXPECT_EQ(h.CellAt(23, 40), (Cell{'>', 12, 0, false}));
  // The local screen is left in white on black, not in the 12 of the text printed last.
  EXPECT_EQ(h.console.screen().fg(), 15);
  EXPECT_EQ(h.console.screen().bg(), 0);
}

// One code pair per text, looked for in a fixed order; "*" picks the darker
// colour. Printed at row 5, column 10 in light grey on blue.
struct CodeCase {
  std::string text;
  std::string remote;  // after the position
  std::string local;   // from column 10
  // Counted without the code characters, unlike endCol: in "Hi ^there^ you" the word starts at 10
  // + 3 = 13.
  int codeCol;         // where the coded part starts on the local screen
  int codeFg;          // its local colour
  // Counts each character of the text, codes and star included: "*@Hello@" has eight, so 10 + 8 =
  // 18.
  int endCol;          // CursorCol afterwards
};

TEST_F(PrintTest, ColourCodes) {
  // The call's own colour, 7 on 1. It is sent again after the coded part's reset, and it opens the
  // text only when something stands before the coded part.
  const std::string call = "\x1b[0;37;44m";
  const std::string reset = "\x1b[0m";
  // A star lowers the local colour by 8, for example 11 to 3 for "@", and turns the leading 1 into
  // 0 for the caller. Without blink the coded part still ends in a reset.
  const CodeCase cases[] = {
      {"@Hello@", "\x1b[1;36;44mHello" + reset + call, "Hello", 10, 11, 17},
      {"*@Hello@", "\x1b[0;36;44mHello" + reset + call, "Hello", 10, 3, 18},
      {"Hi ^there^ you", call + "Hi \x1b[1;31;44mthere" + reset + call + " you", "Hi there you", 13,
       12, 24},
      {"*^r^", "\x1b[0;31;44mr" + reset + call, "r", 10, 4, 14},
      {"|m|", "\x1b[1;35;44mm" + reset + call, "m", 10, 13, 13},
      {"*|m|", "\x1b[0;35;44mm" + reset + call, "m", 10, 5, 14},
      {"~b~", "\x1b[1;34;44mb" + reset + call, "b", 10, 9, 13},
      {"*~b~", "\x1b[0;34;44mb" + reset + call, "b", 10, 1, 14},
      {"`g`", "\x1b[1;32;44mg" + reset + call, "g", 10, 10, 13},
      {"*`g`", "\x1b[0;32;44mg" + reset + call, "g", 10, 2, 14},
      {"{y{", "\x1b[1;33;44my" + reset + call, "y", 10, 14, 13},
      {"*{y{", "\x1b[0;33;44my" + reset + call, "y", 10, 6, 14},
      {"}w}", "\x1b[1;37;44mw" + reset + call, "w", 10, 15, 13},
      {"*}w}", "\x1b[0;37;44mw" + reset + call, "w", 10, 7, 14},
      // Only the first character with a pair counts; "@" is looked for first.
      {"^a^ @b@", call + "^a^ \x1b[1;36;44mb" + reset + call, "^a^ b", 14, 11, 17},
      {"x@y@ and ^z^", call + "x\x1b[1;36;44my" + reset + call + " and ^z^", "xy and ^z^", 11, 11,
       22},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Blanks the cells the previous case wrote, so that the check for a trailing blank below can't
    // be met or spoiled by old text. The bytes of this print are dropped by the Sent() after it.
    door.printer().DoorPrint(std::string(20, ' '), {.fg = 7, .row = 5, .col = 10});
    Sent();
    door.printer().DoorPrint(c.text, {.fg = 7, .bg = 1, .row = 5, .col = 10});
    EXPECT_EQ(Visible(Sent()), Visible("\x1b[5;10f" + c.remote));
    // One character more than the expected text is compared; a code character left on the screen
    // would push the text to the right and show up here.
    EXPECT_EQ(Text(5, 10, static_cast<int>(c.local.size()) + 1), c.local + " ");
    // Column 10 has the coded colour only when the text opens with the code; otherwise it belongs
    // to the plain part in colour 7.
    EXPECT_EQ(h.CellAt(5, 10).fg, c.codeCol == 10 ? c.codeFg : 7);
    EXPECT_EQ(h.CellAt(5, c.codeCol).fg, c.codeFg);
    EXPECT_EQ(h.CellAt(5, c.codeCol).bg, 1);
    EXPECT_EQ(door.printer().CursorCol(), c.endCol);
  }
}

TEST_F(PrintTest, TextsPrintedAsTheyStand) {
  // A single code character is an ordinary character.
  door.printer().DoorPrint("A@B", {.fg = 14, .row = 2, .col = 1});
  // With no second "@" there is no pair, so no colour change and no reset are sent.
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[2;1f\x1b[1;33;40mA@B"));
  EXPECT_EQ(Text(2, 1, 3), "A@B");
  EXPECT_EQ(h.CellAt(2, 2).fg, 14);

  // The one-shot flag takes the next text literally, then is clear again.
  door.printer().TakeNextTextLiterally();
  door.printer().DoorPrint("@x@", {.fg = 7, .row = 3, .col = 1});
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[3;1f\x1b[0;37;40m@x@"));
  EXPECT_EQ(Text(3, 1, 3), "@x@");
  EXPECT_EQ(door.printer().NoColourCodes(), 0);
  door.printer().DoorPrint("@x@", {.fg = 7, .row = 3, .col = 1});
  // The same text is coded again. The reset is followed by the call's colour even though no text
  // comes after it.
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[3;1f\x1b[1;36;40mx\x1b[0m\x1b[0;37;40m"));
}

TEST_F(PrintTest, BlinkBeepCaseAndColourLimits) {
  door.printer().DoorPrint("Hi", {.fg = 10, .bg = 1, .blink = true, .row = 2, .col = 3});
  // Bright green 10 goes out as 5;32: blink takes the place of bold for the caller, while the
  // local cell keeps both the bright colour and the blink.
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[2;3f\x1b[5;32;44mHi\x1b[0m"));
  EXPECT_EQ(h.CellAt(2, 3), (Cell{'H', 10, 1, true}));

  // The reset follows the line break.
  door.printer().DoorPrint("Hi", {.fg = 4, .blink = true, .row = 2, .col = 3, .newline = true});
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[2;3f\x1b[5;31;40mHi\r\n\x1b[0m"));

  // The bell byte follows the text on the wire, and the local console beeps once for the same
  // print.
  door.printer().DoorPrint("Ding", {.fg = 12, .beep = true, .row = 4, .col = 1});
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[4;1f\x1b[1;31;40mDing\x07"));
  EXPECT_EQ(h.console.beeps(), 1);

  // The change of case reaches the coded part as well, and the code characters still work: "@d@"
  // becomes a coded "D".
  door.printer().DoorPrint("abC@d@", {.fg = 7, .row = 6, .col = 1, .letters = LetterCase::kUpper});
  EXPECT_EQ(Visible(Sent()),
            Visible("\x1b[6;1f\x1b[0;37;40mABC\x1b[1;36;40mD\x1b[0m\x1b[0;37;40m"));
  door.printer().DoorPrint("AbC", {.fg = 7, .row = 6, .col = 1, .letters = LetterCase::kLower});
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[6;1f\x1b[0;37;40mabc"));
  // A value outside the enumerators, which the int8_t base can hold, leaves the letters as given.
  door.printer().DoorPrint("AbC",
                           {.fg = 7, .row = 6, .col = 1, .letters = static_cast<LetterCase>(2)});
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[6;1f\x1b[0;37;40mAbC"));

  // Out-of-range colours become white on black.
  door.printer().DoorPrint("X", {.fg = 20, .bg = 9, .row = 7, .col = 1});
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[7;1f\x1b[1;37;40mX"));
  EXPECT_EQ(h.CellAt(7, 1), (Cell{'X', 15, 0, false}));
}

TEST_F(PrintTest, PositionCentringAndClamping) {
  struct Case {
    std::string text;
    int row, col;
    bool centre;
    std::string position;
  };
  // Centring gives column (80 - length) / 2, at least 1: 76 characters give 2, and 79 give 0,
  // raised to 1. Other positions are held to rows 1 to 23 and columns 1 to 80, negative ones
  // included; only 0 has a meaning of its own.
  const Case cases[] = {
      {std::string(80, 'x'), 2, 40, 1, "\x1b[2;1f"},
      {std::string(79, 'x'), 2, 40, 1, "\x1b[2;1f"},
      {std::string(78, 'x'), 2, 40, 1, "\x1b[2;1f"},
      {std::string(76, 'x'), 2, 40, 1, "\x1b[2;2f"},
      {"@ab@", 2, 1, 1, "\x1b[2;38f"},  // the code characters count
      {"x", 30, 5, 0, "\x1b[23;5f"},
      {"x", 5, 100, 0, "\x1b[5;80f"},
      {"x", -4, -7, 0, "\x1b[1;1f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.row) + "," + std::to_string(c.col));
    door.printer().DoorPrint(c.text, {.fg = 15, .row = c.row, .col = c.col, .centre = c.centre});
    // Only the position is compared, but Sent() still takes the whole print, so the next case
    // starts with its own bytes.
    EXPECT_EQ(Visible(Sent().substr(0, c.position.size())), Visible(c.position));
  }

  // Row and column 0 go on at the tracked cursor.
  door.printer().DoorPrint("ab", {.fg = 15, .row = 9, .col = 70});
  // "ab" moved the tracked cursor from 70 to 72, and that position is sent outright instead of
  // relying on where the caller's terminal stands.
  door.printer().DoorPrint("cd", {.fg = 15});
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[9;70f\x1b[1;37;40mab\x1b[9;72f\x1b[1;37;40mcd"));
  EXPECT_EQ(Text(9, 70, 4), "abcd");
  // The column stops at 80.
  door.printer().DoorPrint("0123456789ABC", {.fg = 15});
  // "cd" ended at 74; thirteen more characters would give 87.
  EXPECT_EQ(door.printer().CursorCol(), 80);
}

TEST_F(PrintTest, LineBreaksKeepRow23Free) {
  door.printer().DoorPrint("X", {.fg = 15, .row = 23, .col = 1, .newline = true});
  // A break made on row 23 sends two line ends, and the tracked cursor stays on row 23 in column
  // 1.
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[23;1f\x1b[1;37;40mX\r\n\r\n"));
  EXPECT_EQ(door.printer().CursorRow(), 23);
  EXPECT_EQ(door.printer().CursorCol(), 1);

  door.printer().DoorPrint("", {.fg = 14, .row = 4, .col = 9, .newline = true});
  // An empty text still sends its position and colour before the line break.
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[4;9f\x1b[1;33;40m\r\n"));
  EXPECT_EQ(door.printer().CursorRow(), 5);

  door.printer().SetCursor(22, door.printer().CursorCol());
  door.printer().LineBreaks(3);
  // Three breaks from row 22 send five line ends: one for the step to row 23 and two for each of
  // the two made there.
  EXPECT_EQ(Visible(Sent()), Visible("\r\n\r\n\r\n\r\n\r\n"));
  EXPECT_EQ(door.printer().CursorRow(), 23);
  // Zero and negative counts send nothing at all.
  door.printer().LineBreaks(0);
  door.printer().LineBreaks(-2);
  EXPECT_EQ(Sent(), "");
}

TEST_F(PrintTest, ClearScreenClearsBothScreens) {
  door.printer().DoorPrint("junk", {.fg = 12, .bg = 3, .row = 10, .col = 10});
  Sent();
  door.printer().ClearScreen();
  EXPECT_EQ(Visible(Sent()), Visible(kClear));
  EXPECT_EQ(door.printer().CursorRow(), 1);
  EXPECT_EQ(door.printer().CursorCol(), 1);
  EXPECT_EQ(h.CellAt(10, 10), (Cell{' ', 7, 0, false}));
  // The status rows are drawn again after the clearing, on background 7. They lie outside the
  // window of rows 1 to 23, which scrolling text can't leave.
  EXPECT_EQ(h.CellAt(25, 80).bg, 7);
  EXPECT_EQ(Text(24, 1, 22), "1 (38400) Test Caller ");
  EXPECT_EQ(h.console.screen().windowTop(), 1);
  EXPECT_EQ(h.console.screen().windowBottom(), 23);
  EXPECT_EQ(h.console.screen().cursorRow(), 1);
  EXPECT_EQ(h.console.screen().cursorCol(), 1);
  EXPECT_TRUE(h.console.screen().cursorVisible());

  door.call.ansiOn = 0;
  door.printer().ClearScreen();
  // Without ANSI the caller gets a single form feed in place of the escape sequences.
  EXPECT_EQ(Sent(), "\f");
}

TEST_F(PrintTest, PlainFormsWithoutColourOrAnsi) {
  // With colour off but ANSI on, the position is still sent and the code characters are still
  // taken out; only the colour sequences go. The local screen falls back to white on black.
  door.call.colourOn = 0;
  door.printer().DoorPrint("a@b@c", {.fg = 4, .bg = 2, .blink = true, .row = 3, .col = 1});
  // The reset after a blink still goes to an ANSI terminal.
  EXPECT_EQ(Visible(Sent()), Visible("\x1b[3;1fabc\x1b[0m"));
  EXPECT_EQ(h.CellAt(3, 1), (Cell{'a', 15, 0, false}));
  EXPECT_EQ(h.CellAt(3, 2), (Cell{'b', 15, 0, true}));

  door.call.colourOn = -1;
  door.call.ansiOn = 0;
  door.printer().DoorPrint(
      "a@b@c",
      {.fg = 4, .bg = 2, .blink = true, .beep = true, .row = 3, .col = 1, .newline = true});
  // Without ANSI neither the position nor the reset is sent, and the bell comes before the line
  // break. The local screen keeps its colours: 11 on 2 for the coded letter.
  EXPECT_EQ(Visible(Sent()), Visible("abc\x07\r\n"));
  EXPECT_EQ(h.CellAt(3, 2), (Cell{'b', 11, 2, true}));
}

// On a colour call the local text window is what the caller's own bytes make
// of a screen. Blink is left out: its sequence cannot say bright, so the
// local screen shows the colour asked for where the caller's terminal keeps
// the brightness it had (ContinuePromptBytesAndLocalColours).
TEST_F(PrintTest, LocalWindowIsTheCallersBytesInterpreted) {
  door.printer().ClearScreen();
  door.printer().DoorPrint("Title @words@ here", {.fg = 14, .bg = 1, .row = 2, .col = 1});
  door.printer().DoorPrint("*^dark^ and plain", {.fg = 3, .row = 4, .col = 70});
  door.printer().DoorPrint("centred", {.fg = 10, .bg = 4, .newline = true, .centre = true});
  door.printer().DoorPrint("next", {.fg = 7, .beep = true});
  door.printer().LineBreaks(2);
  door.printer().DoorPrint(std::string(85, '#'), {.fg = 13, .row = 20, .col = 1});
  door.printer().TakeNextTextLiterally();
  door.printer().DoorPrint("{kept{", {.fg = 9, .bg = 6, .row = 21, .col = 40});

  Screen caller;
  caller.SetWindow(1, 23);
  AnsiInterpreter(caller).Write(h.line.output());
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      EXPECT_EQ(h.CellAt(row, col), caller.At(row, col));
    }
  }
  EXPECT_EQ(h.console.screen().cursorRow(), caller.cursorRow());
  EXPECT_EQ(h.console.screen().cursorCol(), caller.cursorCol());
  EXPECT_EQ(h.console.beeps(), caller.bells());
}

// Rows scrolled in by a print's own line break take the print's background;
// a line break on its own takes the colour the screen was left in.
TEST_F(PrintTest, ScrolledRowsTakeTheScreensColour) {
  door.printer().ClearScreen();  // the text window ends at row 23
  door.printer().DoorPrint("up", {.fg = 6, .bg = 1, .row = 23, .col = 1, .newline = true});
  EXPECT_EQ(h.CellAt(22, 1), (Cell{'u', 6, 1, false}));
  EXPECT_EQ(h.CellAt(23, 1), (Cell{' ', 6, 1, false}));
  EXPECT_EQ(h.CellAt(23, 80), (Cell{' ', 6, 1, false}));
  door.printer().LineBreaks(1);
  EXPECT_EQ(h.CellAt(22, 1), (Cell{' ', 6, 1, false}));
  EXPECT_EQ(h.CellAt(23, 1), (Cell{' ', 15, 0, false}));
  EXPECT_EQ(h.Row(24).substr(0, 22), "1 (38400) Test Caller ");
}

// A backspace's echo: the blank in the colour the screen was left in (not
// the echo's), the cursor back on it, never before column 1.
TEST_F(PrintTest, EraseBackRubsOutOneCharacter) {
  door.printer().DoorPrint("ab", {.fg = 10, .bg = 1, .row = 6, .col = 1});
  Sent();
  door.printer().EraseBack();
  EXPECT_EQ(Sent(), "\b \b");
  EXPECT_EQ(h.CellAt(6, 1), (Cell{'a', 10, 1, false}));
  EXPECT_EQ(h.CellAt(6, 2), (Cell{' ', 15, 0, false}));
  EXPECT_EQ(door.printer().CursorCol(), 2);
  EXPECT_EQ(h.console.screen().cursorCol(), 2);
  door.printer().EraseBack();
  door.printer().EraseBack();
  EXPECT_EQ(h.CellAt(6, 1), (Cell{' ', 15, 0, false}));
  EXPECT_EQ(door.printer().CursorCol(), 1);
  EXPECT_EQ(h.console.screen().cursorCol(), 1);
  EXPECT_EQ(Sent(), "\b \b\b \b");
}

// The line drops before any byte gets through, so the print itself has to notice it and end the
// call.
TEST_F(PrintTest, LostCarrierWhileSendingEndsTheCall) {
  h.line.HangUp(testing::Trigger::At(0));
  const int status =
      h.Run([&] { door.printer().DoorPrint("Hello", {.fg = 15, .row = 1, .col = 1}); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(h.line.output().find("Hello"), std::string::npos);
  // The event has to be off once it has run, or text sent while the call winds down could start
  // the lost-carrier handling again.
  EXPECT_FALSE(door.printer().CarrierEventArmed());
}

// Even a print that gives a plain caller no byte notices the lost carrier.
TEST(PrintPlainTest, EmptyPrintOnAPlainCallNoticesALostCarrier) {
  DoorHarness h;
  h.RemoteCall();
  h.door.call.ansiOn = 0;
  h.line.HangUp(testing::Trigger::At(0));
  const int status = h.Run([&] { h.door.printer().DoorPrint("", {.fg = 15}); });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(h.door.printer().CarrierEventArmed());
}

TEST(PrintLocalTest, LocalCallNeverUsesTheLine) {
  DoorHarness h;
  h.LocalCall();
  h.door.OpenLine();  // even a line that happens to be open stays untouched
  h.door.printer().ClearScreen();
  h.door.printer().DoorPrint(
      "Local @only@", {.fg = 10, .blink = true, .beep = true, .row = 5, .col = 1, .newline = true});
  h.door.printer().LineBreaks(3);
  EXPECT_EQ(h.line.output(), "");
  EXPECT_EQ(h.Row(5).substr(0, 10), "Local only");
  // "Local " fills six columns, so the coded word starts in column 7 with the colour of "@", 11,
  // and the requested blink.
  EXPECT_EQ(h.CellAt(5, 7), (Cell{'o', 11, 0, true}));
  EXPECT_EQ(h.Row(24).substr(0, 10), "1 (LOCAL) ");
}

TEST(PrintLocalTest, LocalMessagesAndTheUtility) {
  DoorHarness h;
  h.RemoteCall();
  // LocalLine writes at the local screen's cursor, not at the door cursor, so the test places that
  // one.
  h.console.screen().MoveCursor(8, 5);
  h.door.printer().LocalLine("Only here", 12, 1);
  EXPECT_EQ(h.Row(8).substr(4, 10), "Only here ");
  EXPECT_EQ(h.CellAt(8, 5), (Cell{'O', 12, 1, false}));
  EXPECT_EQ(h.console.screen().cursorRow(), 9);
  EXPECT_EQ(h.console.screen().cursorCol(), 1);
  h.door.call.localDisplay = 0;
  h.door.printer().LocalLine("Log only", 12, 0);
  // With the display off row 9 stays blank, yet the message still reaches the console's channel,
  // as the list below shows.
  EXPECT_EQ(h.Row(9), std::string(80, ' '));
  EXPECT_EQ(h.console.messages(), (std::vector<std::string>{"Only here", "Log only"}));
  EXPECT_EQ(h.line.output(), "");

  h.door.RunUtility("tourny");
  EXPECT_EQ(h.children.utilityRuns, std::vector<std::string>{"tourny"});
}

TEST(PrintLocalTest, DisplayOffLeavesTheScreenButMovesTheCursor) {
  DoorHarness h;
  h.RemoteCall();
  h.door.call.localDisplay = 0;
  // A copy, not a reference: the rows and the cursor are compared with it after the prints.
  const Screen before = h.console.screen();
  h.door.printer().ClearScreen();
  h.door.printer().DoorPrint("Hidden", {.fg = 12, .beep = true, .row = 4, .col = 6});
  EXPECT_EQ(h.door.printer().CursorRow(), 4);
  // The door cursor must follow what the caller sees even when nothing is drawn here: column 6
  // plus six letters gives 12.
  EXPECT_EQ(h.door.printer().CursorCol(), 12);
  h.door.printer().LineBreaks(2);
  EXPECT_EQ(h.door.printer().CursorRow(), 6);
  for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(h.Row(row), before.RowText(row));
  EXPECT_EQ(h.console.screen().cursorRow(), before.cursorRow());
  // The local beep is silenced with the display, while the bell byte still goes to the caller.
  EXPECT_EQ(h.console.beeps(), 0);
  EXPECT_NE(h.line.output().find("Hidden\x07"), std::string::npos);
}

}  // namespace
}  // namespace tangloom
