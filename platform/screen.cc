#include "platform/screen.h"

#include <algorithm>

namespace tangloom {

namespace {

constexpr uint8_t kEsc = 27;
// A parameter string longer than any real sequence is cut here, so a broken
// stream cannot grow it without end.
constexpr size_t kMaxParams = 32;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to
// the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(hi, v));
}

}  // namespace

Screen::Screen() = default;

Cell& Screen::At(int row, int col) {
  ++version_;  // the caller may change the cell
  return cells_[(Clamp(row, 1, kRows) - 1) * kCols + Clamp(col, 1, kCols) - 1];
}

const Cell& Screen::At(int row, int col) const {
  return cells_[(Clamp(row, 1, kRows) - 1) * kCols + Clamp(col, 1, kCols) - 1];
}

void Screen::SetColour(int fg, int bg) {
  SetColour(fg, bg, false);
}

void Screen::SetColour(int fg, int bg, bool blink) {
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
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void Screen::PutChar(uint8_t ch) {
  PutGlyph(ch, fg_, bg_, blink_);
}

void Screen::PutGlyph(uint8_t ch, int fg, int bg, bool blink) {
  // The cursor rests on column 80 after filling it; the next character
  // wraps, so a full last row never scrolls by itself.
  if (wrapPending_) LineFeed(1, bg);
  Cell& cell = cells_[(row_ - 1) * kCols + col_ - 1];
  cell = Cell{ch, static_cast<uint8_t>(fg), static_cast<uint8_t>(bg), blink};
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
  if (row_ == bottom_) {
    Scroll(fillBg);
  } else if (row_ < kRows) {
    ++row_;
  }
  ++version_;
}

void Screen::Scroll() {
  Scroll(bg_);
}

void Screen::Scroll(int fillBg) {
  auto first = cells_.begin() + (top_ - 1) * kCols;
  auto last = cells_.begin() + bottom_ * kCols;
  std::copy(first + kCols, last, first);
  std::fill(last - kCols, last, Blank(fillBg));
  ++version_;
}

Cell Screen::Blank(int bg) const {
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

std::string Screen::RowText(int row) const {
  std::string text(kCols, ' ');
  for (int col = 1; col <= kCols; ++col) text[col - 1] = static_cast<char>(At(row, col).ch);
  return text;
}

// ---- The ANSI.SYS-style interpreter ----

void Screen::WriteRaw(std::string_view bytes) {
  for (char c : bytes) RawByte(static_cast<uint8_t>(c));
}

void Screen::RawByte(uint8_t b) {
  if (rawState_ == 1) {  // after ESC
    if (b == '[') {
      rawState_ = 2;
      rawParams_.clear();
      return;
    }
    rawState_ = 0;
    if (b == kEsc) {
      rawState_ = 1;
      return;
    }
    // A lone ESC is dropped; the byte after it is ordinary.
  } else if (rawState_ == 2) {     // inside ESC [
    if (b >= 0x20 && b <= 0x3f) {  // parameter and intermediate bytes
      if (rawParams_.size() < kMaxParams) rawParams_ += static_cast<char>(b);
      return;
    }
    rawState_ = 0;
    if (b >= 0x40 && b <= 0x7e) {
      RawSequence(static_cast<char>(b));
      return;
    }
    // Anything else breaks the sequence off and counts as ordinary.
  }

  switch (b) {
    case kEsc:
      rawState_ = 1;
      return;
    case 0:
      return;
    case 7:  // BEL
      Bell();
      return;
    case 8:  // BS: back one column, nothing erased
      if (col_ > 1) --col_;
      wrapPending_ = false;
      ++version_;
      return;
    case 9:  // TAB: the next multiple of eight
      col_ = std::min(kCols, ((col_ - 1) / 8 + 1) * 8 + 1);
      wrapPending_ = false;
      ++version_;
      return;
    case 10:  // LF: down one row, same column
      LineFeed(col_, rawBg_);
      return;
    case 13:  // CR
      col_ = 1;
      wrapPending_ = false;
      ++version_;
      return;
    default:
      break;
  }
  int fg = rawFg_ + (rawBold_ ? 8 : 0);
  int bg = rawBg_;
  if (rawReverse_) {
    fg = rawBg_ + (rawBold_ ? 8 : 0);
    bg = rawFg_;
  }
  if (rawConcealed_) fg = bg;
  PutGlyph(b, fg, bg, rawBlink_);
}

std::vector<int> Screen::RawNumbers() const {
  std::vector<int> numbers(1, 0);
  bool any = false;
  for (char c : rawParams_) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(9999, numbers.back() * 10 + (c - '0'));
      any = true;
    }
  }
  if (!any && numbers.size() == 1) numbers.clear();
  return numbers;
}

void Screen::RawSequence(char final) {
  // Private sequences (ESC [ ? ..., ESC [ = ...) and those with intermediate
  // bytes are not ANSI.SYS's business.
  for (char c : rawParams_) {
    if (c != ';' && (c < '0' || c > '9')) return;
  }
  std::vector<int> n = RawNumbers();
  auto param = [&n](size_t i, int fallback) { return i < n.size() && n[i] > 0 ? n[i] : fallback; };
  switch (final) {
    case 'H':  // CUP - ECMA-48 8.3.21
    case 'f':  // HVP - ECMA-48 8.3.63
      MoveCursor(param(0, 1), param(1, 1));
      break;
    case 'A':  // CUU - ECMA-48 8.3.22
      MoveCursor(row_ - param(0, 1), col_);
      break;
    case 'B':  // CUD - ECMA-48 8.3.19
      MoveCursor(row_ + param(0, 1), col_);
      break;
    case 'C':  // CUF - ECMA-48 8.3.20
      MoveCursor(row_, col_ + param(0, 1));
      break;
    case 'D':  // CUB - ECMA-48 8.3.18
      MoveCursor(row_, col_ - param(0, 1));
      break;
    case 'J':  // ED - ECMA-48 8.3.39; ANSI.SYS knows only 2J
      if (n.size() == 1 && n[0] == 2) {
        cells_.fill(Cell{' ', static_cast<uint8_t>(rawFg_), static_cast<uint8_t>(rawBg_), false});
        MoveCursor(1, 1);
      }
      break;
    case 'K':  // EL - ECMA-48 8.3.41, to the end of the line
      if (n.empty() || n[0] == 0) {
        auto first = cells_.begin() + (row_ - 1) * kCols;
        std::fill(first + col_ - 1, first + kCols,
                  Cell{' ', static_cast<uint8_t>(rawFg_), static_cast<uint8_t>(rawBg_), false});
        ++version_;
      }
      break;
    case 'm':  // SGR - ECMA-48 8.3.117
      if (n.empty()) n.push_back(0);
      for (int p : n) RawAttribute(p);
      break;
    case 's':  // save the cursor (ANSI.SYS)
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':  // restore it
      MoveCursor(savedRow_, savedCol_);
      break;
    default:
      break;
  }
}

void Screen::RawAttribute(int p) {
  if (p == 0) {
    rawBold_ = rawBlink_ = rawReverse_ = rawConcealed_ = false;
    rawFg_ = 7;
    rawBg_ = 0;
  } else if (p == 1) {
    rawBold_ = true;
  } else if (p == 5) {
    rawBlink_ = true;
  } else if (p == 7) {
    rawReverse_ = true;
  } else if (p == 8) {
    rawConcealed_ = true;
  } else if (p >= 30 && p <= 37) {
    rawFg_ = kAnsiToPc[p - 30];
  } else if (p >= 40 && p <= 47) {
    rawBg_ = kAnsiToPc[p - 40];
  }
}

}  // namespace tangloom
