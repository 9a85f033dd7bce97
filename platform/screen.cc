// SPDX-License-Identifier: MIT
#include "platform/screen.h"

#include <algorithm>

namespace tangloom {

namespace {

// Models an 80x25 text screen as one row-major array of cells with a cursor, a current colour and
// a window of rows that scrolls. Write hands its bytes to PutGlyph, which calls LineFeed when a
// wrap is due, and LineFeed calls Scroll on the window's bottom row. Changes to cells, cursor or
// window raise version_, while setting the colour does not.
int Clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(hi, v));
}

}  // namespace

Screen::Screen() = default;

Cell& Screen::At(int row, int col) {
  ++version_;  // the caller may change the cell
  // Row 2, column 3 gives (2 - 1) * 80 + 3 - 1 = 82.
  return cells_[(Clamp(row, 1, kRows) - 1) * kCols + Clamp(col, 1, kCols) - 1];
}

const Cell& Screen::At(int row, int col) const {
  return cells_[(Clamp(row, 1, kRows) - 1) * kCols + Clamp(col, 1, kCols) - 1];
}

void Screen::SetColour(int fg, int bg) {
  SetColour(fg, bg, false);
}

void Screen::SetColour(int fg, int bg, bool blink) {
  // 28 becomes 12 with blink on, even if the caller passed false; 40 becomes 24 and is then
  // clamped to 15.
  if (fg >= 16) {
    fg -= 16;
    blink = true;
  }
  fg_ = Clamp(fg, 0, 15);
  bg_ = Clamp(bg, 0, 7);
  blink_ = blink;
}

void Screen::SetWindow(int top, int bottom) {
  top_ = Clamp(top, 1, kRows);
  // With top_ as the lower bound the window keeps at least one row: SetWindow(10, 5) gives rows 10
  // to 10.
  bottom_ = Clamp(bottom, top_, kRows);
  ++version_;
}

void Screen::MoveCursor(int row, int col) {
  row_ = Clamp(row, 1, kRows);
  col_ = Clamp(col, 1, kCols);
  wrapPending_ = false;
  ++version_;
}

void Screen::Write(std::string_view text) {
  for (char c : text) PutGlyph(static_cast<uint8_t>(c), fg_, bg_, blink_);
}

void Screen::PutGlyph(uint8_t ch, int fg, int bg, bool blink) {
  // The cursor rests on column 80 after filling it; the next character
  // wraps, so a full last row never scrolls by itself.
  if (wrapPending_) LineFeed(1, bg);
  Cell& cell = cells_[(row_ - 1) * kCols + col_ - 1];
  cell = Cell{ch, static_cast<uint8_t>(Clamp(fg, 0, 15)), static_cast<uint8_t>(Clamp(bg, 0, 7)),
              blink};
  if (col_ == kCols) {
    wrapPending_ = true;
  } else {
    ++col_;
  }
  ++version_;
}

void Screen::NewLine() {
  LineFeed(1, bg_);
}

void Screen::LineFeed(int col, int fillBg) {
  wrapPending_ = false;
  col_ = col;
  // A cursor below the window steps down without scrolling, and on row 25 it stays there.
  if (row_ == bottom_) {
    Scroll(fillBg);
  } else if (row_ < kRows) {
    ++row_;
  }
  ++version_;
}

void Screen::Scroll(int fillBg) {
  auto first = cells_.begin() + (top_ - 1) * kCols;
  auto last = cells_.begin() + bottom_ * kCols;
  // The destination starts before the source, so this overlapping forward copy reads each row
  // before overwriting it. In a one-row window nothing is copied and only the fill acts.
  std::copy(first + kCols, last, first);
  std::fill(last - kCols, last, Blank(fillBg));
  ++version_;
}

Cell Screen::Blank(int bg) const {
  // The foreground is the current colour even when the caller supplies the background.
  return Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg), false};
}

void Screen::Clear() {
  cells_.fill(Blank(bg_));
  row_ = col_ = 1;
  wrapPending_ = false;
  ++version_;
}

void Screen::ClearWindow() {
  std::fill(cells_.begin() + (top_ - 1) * kCols, cells_.begin() + bottom_ * kCols, Blank(bg_));
  row_ = top_;
  col_ = 1;
  wrapPending_ = false;
  ++version_;
}

void Screen::FillRow(int row, int fg, int bg) {
  bool blink = fg >= 16;
  if (blink) fg -= 16;
  Cell blank{' ', static_cast<uint8_t>(Clamp(fg, 0, 15)), static_cast<uint8_t>(Clamp(bg, 0, 7)),
             blink};
  auto first = cells_.begin() + (Clamp(row, 1, kRows) - 1) * kCols;
  std::fill(first, first + kCols, blank);
  ++version_;
}

void Screen::Fill(const Cell& blank) {
  cells_.fill(blank);
  ++version_;
}

void Screen::FillRowFrom(int row, int col, const Cell& blank) {
  auto first = cells_.begin() + (Clamp(row, 1, kRows) - 1) * kCols;
  std::fill(first + Clamp(col, 1, kCols) - 1, first + kCols, blank);
  ++version_;
}

std::string Screen::RowText(int row) const {
  std::string text(kCols, ' ');
  for (int col = 1; col <= kCols; ++col) text[col - 1] = static_cast<char>(At(row, col).ch);
  return text;
}

}  // namespace tangloom
