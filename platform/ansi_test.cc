// SPDX-License-Identifier: MIT
#include "platform/ansi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tangloom {
namespace {

// A stretch of one row in one colour.
struct Span {
  int row, from, to;
  int fg, bg;
  bool blink;
};

// Compares every cell: the characters of the listed rows (others blank) and
// the colours of the spans (others 7 on 0, steady).
void ExpectScreen(const Screen& screen, const std::vector<std::pair<int, std::string>>& rows,
                  const std::vector<Span>& spans) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string text(Screen::kCols, ' ');
    for (const auto& [r, t] : rows) {
      if (r == row) text.replace(0, t.size(), t);
    }
    for (int col = 1; col <= Screen::kCols; ++col) {
      Cell want{static_cast<uint8_t>(text[col - 1]), 7, 0, false};
      for (const Span& s : spans) {
        if (s.row == row && col >= s.from && col <= s.to) {
          want.fg = static_cast<uint8_t>(s.fg);
          want.bg = static_cast<uint8_t>(s.bg);
          want.blink = s.blink;
        }
      }
      const Cell& got = screen.At(row, col);
      EXPECT_EQ(got.ch, want.ch) << "row " << row << " col " << col;
      EXPECT_EQ(got.fg, want.fg) << "row " << row << " col " << col;
      EXPECT_EQ(got.bg, want.bg) << "row " << row << " col " << col;
      EXPECT_EQ(got.blink, want.blink) << "row " << row << " col " << col;
    }
  }
}

TEST(AnsiScreen, GoldenScreen) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  ansi.Write(
      "\x1b[0m\x1b[2J"
      // A yellow-on-blue box (bold brown is yellow) drawn with CUP and HVP.
      "\x1b[1;33;44m\x1b[2;3H\xC9\xCD\xCD\xCD\xBB"
      "\x1b[3;3f\xBA\x1b[0;31mHi!\x1b[1;33;44m\xBA"
      "\x1b[4;3H\xC8\xCD\xCD\xCD\xBC"
      // TAB to column 9; save, blink green elsewhere, restore.
      "\x1b[0m\x1b[5;1HA\tB\x1b[s\x1b[10;70H\x1b[5;32mblink\x1b[u"
      "C"
      // EL after CUB; CUU; reverse; concealed.
      "\x1b[0m\x1b[7;1HXYZ\x1b[2D\x1b[K\x1b[Aup\x1b[7mR\x1b[0m\x1b[8mh"
      // Wrap past column 80, a bell, CUP clamped to the corner.
      "\x1b[0m\x1b[9;79Hxyz\a\x1b[99;99Hq"
      // Ignored: private modes, a report request, an unknown final.
      "\x1b[?25l\x1b[=7h\x1b[6n\x1b[2q"
      // Dark grey shades and the full block; CUF and CUD.
      "\x1b[12;1H\x1b[1;30m\xB0\xB1\xB2\xDB\x1b[3C\x1b[2B\x1b[36m\x18\x1b[44m\x19");
  ExpectScreen(screen,
               {
                   {2, "  \xC9\xCD\xCD\xCD\xBB"},
                   {3, "  \xBAHi!\xBA"},
                   {4, "  \xC8\xCD\xCD\xCD\xBC"},
                   {5, "A       BC"},
                   {6, " upRh"},
                   {7, "X"},
                   {9, std::string(78, ' ') + "xy"},
                   {10, "z" + std::string(68, ' ') + "blink"},
                   {12, "\xB0\xB1\xB2\xDB"},
                   {14, std::string(7, ' ') + "\x18\x19"},
                   {25, std::string(79, ' ') + "q"},
               },
               {
                   {2, 3, 7, 14, 1, false},
                   {3, 3, 3, 14, 1, false},
                   {3, 4, 6, 4, 0, false},
                   {3, 7, 7, 14, 1, false},
                   {4, 3, 7, 14, 1, false},
                   {5, 10, 10, 2, 0, true},
                   {6, 4, 4, 0, 7, false},
                   {6, 5, 5, 0, 0, false},
                   {10, 70, 74, 2, 0, true},
                   {12, 1, 4, 8, 0, false},
                   {14, 8, 8, 11, 0, false},
                   {14, 9, 9, 11, 1, false},
               });
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.cursorRow(), 14);
  EXPECT_EQ(screen.cursorCol(), 10);
}

TEST(AnsiScreen, SequencesSplitAcrossWrites) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  std::string bytes = "\x1b[1;31;40m\x1b[3;10HRed";
  for (char c : bytes) ansi.Write(std::string(1, c));
  EXPECT_EQ(screen.RowText(3).substr(9, 3), "Red");
  EXPECT_EQ(screen.At(3, 10).fg, 12);
}

TEST(AnsiScreen, ClearAndLineBreaksUseTheAnsiColour) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  ansi.Write("\x1b[1;37;44m\x1b[2J");
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 7, 1, false}));
  EXPECT_EQ(screen.cursorRow(), 1);
  ansi.Write(
      "ab\r\ncd\x08\x08"
      "e");
  EXPECT_EQ(screen.RowText(1).substr(0, 2), "ab");
  EXPECT_EQ(screen.RowText(2).substr(0, 2), "ed");
  EXPECT_EQ(screen.At(2, 1), (Cell{'e', 15, 1, false}));
}

TEST(AnsiScreen, LongParameterListsCountToTheEnd) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  // Twenty resets, then bold red: every number of a sequence is taken.
  ansi.Write("\x1b[" + std::string(20, ';') + "1;31mR");
  EXPECT_EQ(screen.At(1, 1), (Cell{'R', 12, 0, false}));
}

// A mirror whose screen is also written directly: its colours are the
// screen's, and scrolled-in rows take the screen's background even after a
// direct write changed it.
TEST(AnsiScreen, SharedScreenColour) {
  Screen own;
  AnsiInterpreter plain(own);
  plain.Write("\x1b[1;5;33;44mx");
  EXPECT_EQ(own.fg(), 7);
  EXPECT_EQ(own.bg(), 0);
  EXPECT_FALSE(own.blink());

  Screen screen;
  screen.SetWindow(1, 3);
  AnsiInterpreter ansi(screen, AnsiSettings{.sharesScreenColour = true, .bell = {}});
  ansi.Write("\x1b[1;5;33;44m\x1b[3;1Hx");
  EXPECT_EQ(screen.fg(), 14);
  EXPECT_EQ(screen.bg(), 1);
  EXPECT_TRUE(screen.blink());
  ansi.Write("\r\n");  // at the window's bottom: row 3 scrolls in blue
  EXPECT_EQ(screen.At(2, 1), (Cell{'x', 14, 1, true}));
  EXPECT_EQ(screen.At(3, 1).bg, 1);
  screen.SetColour(7, 2);
  ansi.Write("\r\n");
  EXPECT_EQ(screen.At(3, 1).bg, 2);
  ansi.Write("y");  // in the colour the direct write left
  EXPECT_EQ(screen.At(3, 1), (Cell{'y', 7, 2, false}));
  ansi.Write("\x1b[0m");
  EXPECT_EQ(screen.fg(), 7);
  EXPECT_EQ(screen.bg(), 0);
  EXPECT_FALSE(screen.blink());
}

TEST(AnsiScreen, BellGoesWhereTheSettingsSay) {
  Screen screen;
  AnsiInterpreter counted(screen);
  counted.Write("\a\a");
  EXPECT_EQ(screen.bells(), 2);
  int rung = 0;
  AnsiInterpreter hooked(screen,
                         AnsiSettings{.sharesScreenColour = false, .bell = [&rung] { ++rung; }});
  hooked.Write("a\ab");
  EXPECT_EQ(rung, 1);
  EXPECT_EQ(screen.bells(), 2);
  EXPECT_EQ(screen.RowText(1).substr(0, 2), "ab");
}

TEST(AnsiScreen, AnyBytesAreSafe) {
  std::mt19937 random(1234);
  Screen screen;
  AnsiInterpreter ansi(screen);
  for (int round = 0; round < 200; ++round) {
    std::string junk;
    for (int i = 0; i < 500; ++i) {
      int pick = random() % 8;
      junk += pick == 0 ? '\x1b' : pick == 1 ? '[' : pick == 2 ? ';' : static_cast<char>(random());
    }
    ansi.Write(junk);
  }
  // A parameter string without end stays bounded and the stream recovers.
  ansi.Write("\x1b[" + std::string(100000, '9') + "H");
  ansi.Write("\x1b[0m\x1b[1;1HOK");
  EXPECT_EQ(screen.RowText(1).substr(0, 2), "OK");
  EXPECT_GE(screen.cursorRow(), 1);
  EXPECT_LE(screen.cursorRow(), Screen::kRows);
}

}  // namespace
}  // namespace tangloom
