// SPDX-License-Identifier: MIT
// The sysop's 80x25 local screen as a pure cell model; platform/ansi.h
// interprets raw console output onto it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tangloom {

struct Cell {
  uint8_t ch = ' ';  // code page 437
  uint8_t fg = 7;    // 0-15
  uint8_t bg = 0;    // 0-7
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  /// 1-based row and column; out-of-range values are clamped.
  Cell& At(int row, int col);
  const Cell& At(int row, int col) const;

  /// Current colour for writes; a foreground of 16 or more is fg-16 blinking.
  void SetColour(int fg, int bg);
  void SetColour(int fg, int bg, bool blink);
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  bool blink() const { return blink_; }

  /// The text window (rows top..bottom) within which writes wrap and scroll.
  void SetWindow(int top, int bottom);
  int windowTop() const { return top_; }
  int windowBottom() const { return bottom_; }

  void MoveCursor(int row, int col);
  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  void SetCursorVisible(bool visible) {
    cursorVisible_ = visible;
    ++version_;
  }
  bool cursorVisible() const { return cursorVisible_; }

  /// Writes characters at the cursor in the current colour; past column 80 the
  /// text wraps to the next row; below the window's bottom the window scrolls.
  void Write(std::string_view text);
  /// Cursor to column 1 of the next row (scrolling the window at its bottom).
  void NewLine();
  /// Clears the whole screen (all 25 rows) in the current colour, cursor home.
  void Clear();
  /// Clears the text window in the current colour, cursor to its top left.
  void ClearWindow();
  /// Fills a whole row with blanks in the given colours.
  void FillRow(int row, int fg, int bg);

  // Operations for a terminal interpreter, which keeps colours of its own.
  /// Writes one character in the given colours, wrapping and scrolling like
  /// Write; the current colour is left alone.
  void PutGlyph(uint8_t ch, int fg, int bg, bool blink);
  /// Down one row (scrolling the window at its bottom, the new row blank on
  /// `fillBg`), cursor to `col`.
  void LineFeed(int col, int fillBg);
  /// Sets every cell of the screen to `blank`; the cursor stays.
  void Fill(const Cell& blank);
  /// Sets the cells of `row` from `col` to the end of the row to `blank`.
  void FillRowFrom(int row, int col, const Cell& blank);

  /// The characters of a row as code page 437 bytes (tests).
  std::string RowText(int row) const;
  /// Counts BEL characters met (the console beeps for them).
  int bells() const { return bells_; }
  void Bell() { ++bells_; }
  /// Bumped on every change; renderers repaint when it moved.
  uint64_t version() const { return version_; }

 private:
  void Scroll(int fillBg);
  Cell Blank(int bg) const;

  std::array<Cell, kRows * kCols> cells_{};
  int fg_ = 7, bg_ = 0;
  bool blink_ = false;
  int top_ = 1, bottom_ = kRows;
  int row_ = 1, col_ = 1;
  bool wrapPending_ = false;  // column 80 filled; the next character wraps
  bool cursorVisible_ = true;
  int bells_ = 0;
  uint64_t version_ = 0;
};

}  // namespace tangloom
