// SPDX-License-Identifier: MIT
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace tangloom {
namespace {

// Drives the screen model through its public calls and compares cells, row text and cursor. Each
// test builds its own Screen, and later expectations rely on the colours, window and cursor left
// by earlier calls in the same test.
TEST(ScreenModel, WritesWrapAndScrollInsideTheWindow) {
  Screen screen;
  // Row 24 lies just outside the window set next, so its colours would show a scroll that reached
  // too far.
  screen.FillRow(24, 0, 7);
  screen.SetWindow(1, 23);
  screen.MoveCursor(1, 1);
  screen.Write("top");
  // Columns 78 to 80 take "abc"; the "d" then wraps on row 23, the window's bottom, which moves
  // "abc" up to row 22.
  screen.MoveCursor(23, 78);
  screen.SetColour(14, 1);
  screen.Write("abcde");  // three fit, two wrap: the window scrolls
  EXPECT_EQ(screen.RowText(22).substr(77), "abc");
  EXPECT_EQ(screen.RowText(23).substr(0, 3), "de ");
  EXPECT_EQ(screen.At(23, 3), (Cell{' ', 14, 1, false}));  // the new row in the colour
  EXPECT_EQ(screen.RowText(1).substr(0, 3), "   ");        // "top" scrolled off
  EXPECT_EQ(screen.At(24, 1), (Cell{' ', 0, 7, false}));   // the status row stays
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorCol(), 3);
}

TEST(ScreenModel, FullLastColumnDoesNotScrollUntilTheNextCharacter) {
  Screen screen;
  screen.MoveCursor(25, 1);
  // Exactly 80 characters fill the row and leave the wrap pending, so row 24 is still blank below.
  screen.Write(std::string(80, '#'));
  EXPECT_EQ(screen.RowText(25), std::string(80, '#'));
  EXPECT_EQ(screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(screen.cursorCol(), 80);
  screen.Write("!");
  EXPECT_EQ(screen.RowText(24), std::string(80, '#'));
  EXPECT_EQ(screen.RowText(25), "!" + std::string(79, ' '));
}

TEST(ScreenModel, ColoursClearsAndRows) {
  Screen screen;
  screen.SetColour(28, 2);  // 16 or more: 12, blinking
  EXPECT_EQ(screen.fg(), 12);
  EXPECT_TRUE(screen.blink());
  screen.Write("\x01\xFF");  // every byte is a glyph for Write
  EXPECT_EQ(screen.At(1, 1), (Cell{1, 12, 2, true}));
  EXPECT_EQ(screen.At(1, 2).ch, 0xFF);

  screen.SetColour(7, 0);
  screen.SetWindow(3, 5);
  screen.MoveCursor(4, 9);
  screen.Write("in");
  screen.ClearWindow();
  EXPECT_EQ(screen.RowText(4), std::string(80, ' '));
  EXPECT_EQ(screen.At(1, 1).ch, 1);  // outside the window
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorCol(), 1);

  screen.SetColour(0, 7);
  // The window is still rows 3 to 5 here, so the check of cell (25, 80) proves that Clear ignores
  // it.
  screen.Clear();
  EXPECT_EQ(screen.At(1, 1), (Cell{' ', 0, 7, false}));
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 0, 7, false}));
  EXPECT_EQ(screen.cursorRow(), 1);

  // The At calls above raise the version too, because screen is not const, so the count is taken
  // after them and only MoveCursor lies between the two readings.
  uint64_t before = screen.version();
  screen.MoveCursor(99, -4);
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorCol(), 1);
  EXPECT_GT(screen.version(), before);
}

TEST(ScreenModel, InterpreterOperationsKeepTheCurrentColour) {
  Screen screen;
  screen.SetColour(14, 1);
  screen.SetWindow(2, 4);
  // From column 79, 'a' and 'b' fill the last two cells, which leaves the wrap pending for 'c'.
  screen.MoveCursor(4, 79);
  screen.PutGlyph('a', 9, 3, true);
  screen.PutGlyph('b', 9, 3, true);
  EXPECT_EQ(screen.At(4, 80), (Cell{'b', 9, 3, true}));
  screen.PutGlyph('c', 2, 5, false);  // wraps: the window scrolls, new row on 5
  EXPECT_EQ(screen.At(3, 80), (Cell{'b', 9, 3, true}));
  EXPECT_EQ(screen.At(4, 1), (Cell{'c', 2, 5, false}));
  // Nothing was written at column 2, so it shows the blank from Scroll: foreground 14 from
  // SetColour, background 5 from the glyph that wrapped.
  EXPECT_EQ(screen.At(4, 2), (Cell{' ', 14, 5, false}));
  EXPECT_EQ(screen.fg(), 14);
  EXPECT_EQ(screen.bg(), 1);
  EXPECT_FALSE(screen.blink());

  screen.LineFeed(7, 6);  // at the window's bottom: scrolls, column kept
  EXPECT_EQ(screen.At(3, 1).ch, 'c');
  EXPECT_EQ(screen.At(4, 1), (Cell{' ', 14, 6, false}));
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorCol(), 7);

  const Cell blank{' ', 3, 4, false};
  screen.FillRowFrom(3, 79, blank);
  // Column 78 still has background 5 from the earlier wrap, which shows that the fill began at
  // column 79.
  EXPECT_EQ(screen.At(3, 78), (Cell{' ', 14, 5, false}));
  EXPECT_EQ(screen.At(3, 79), blank);
  EXPECT_EQ(screen.At(3, 80), blank);
  screen.Fill(blank);
  EXPECT_EQ(screen.At(1, 1), blank);
  EXPECT_EQ(screen.At(25, 80), blank);
  EXPECT_EQ(screen.cursorRow(), 4);  // the cursor stays
  EXPECT_EQ(screen.cursorCol(), 7);
}

}  // namespace
}  // namespace tangloom
