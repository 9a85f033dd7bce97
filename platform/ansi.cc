// SPDX-License-Identifier: MIT
#include "platform/ansi.h"

#include <algorithm>

namespace tangloom {

namespace {

constexpr uint8_t kEsc = 27;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to
// the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The end of a whole CSI sequence starting at `at` (an ESC), 0 when the
// bytes hold no whole one the byte-by-byte path would take as it stands.
size_t WholeSequenceEnd(std::string_view bytes, size_t at, size_t maxParams) {
  if (at + 1 >= bytes.size() || bytes[at + 1] != '[') return 0;
  size_t end = at + 2;
  while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
  if (end == bytes.size() || end - at - 2 > maxParams) return 0;
  const auto final = static_cast<uint8_t>(bytes[end]);
  return final >= 0x40 && final <= 0x7e ? end : 0;
}

}  // namespace

void AnsiInterpreter::Write(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // A sequence whole within the write is read where it stands: the door's
    // own prints, one per key, are mostly sequences.
    if (state_ == 0 && bytes[i] == '\x1b') {
      if (const size_t end = WholeSequenceEnd(bytes, i, kMaxParams); end != 0) {
        Sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
    }
    Byte(static_cast<uint8_t>(bytes[i++]));
  }
}

void AnsiInterpreter::Byte(uint8_t b) {
  if (state_ == 1) {  // after ESC
    if (b == '[') {
      state_ = 2;
      params_.clear();
      return;
    }
    state_ = 0;
    if (b == kEsc) {
      state_ = 1;
      return;
    }
    // A lone ESC is dropped; the byte after it is ordinary.
  } else if (state_ == 2) {        // inside ESC [
    if (b >= 0x20 && b <= 0x3f) {  // parameter and intermediate bytes
      if (params_.size() < kMaxParams) params_ += static_cast<char>(b);
      return;
    }
    state_ = 0;
    if (b >= 0x40 && b <= 0x7e) {
      Sequence(params_, static_cast<char>(b));
      return;
    }
    // Anything else breaks the sequence off and counts as ordinary.
  }

  const int row = screen_.cursorRow();
  const int col = screen_.cursorCol();
  switch (b) {
    case kEsc:
      state_ = 1;
      return;
    case 0:
      return;
    case 7:  // BEL
      if (settings_.bell) {
        settings_.bell();
      } else {
        screen_.Bell();
      }
      return;
    case 8:  // BS: back one column, nothing erased
      screen_.MoveCursor(row, col - 1);
      return;
    case 9:  // TAB: the next multiple of eight
      screen_.MoveCursor(row, ((col - 1) / 8 + 1) * 8 + 1);
      return;
    case 10:  // LF: down one row, same column
      screen_.LineFeed(col, settings_.sharesScreenColour ? screen_.bg() : bg_);
      return;
    case 13:  // CR
      screen_.MoveCursor(row, 1);
      return;
    default:
      break;
  }
  if (settings_.sharesScreenColour) {
    screen_.PutGlyph(b, screen_.fg(), screen_.bg(), screen_.blink());
    return;
  }
  int fg = 0, bg = 0;
  AttributeColours(fg, bg);
  screen_.PutGlyph(b, fg, bg, blink_);
}

void AnsiInterpreter::AttributeColours(int& fg, int& bg) const {
  fg = fg_ + (bold_ ? 8 : 0);
  bg = bg_;
  if (reverse_) {
    fg = bg_ + (bold_ ? 8 : 0);
    bg = fg_;
  }
  if (concealed_) fg = bg;
}

void AnsiInterpreter::ShareColour() {
  int fg = 0, bg = 0;
  AttributeColours(fg, bg);
  screen_.SetColour(fg, bg, blink_);
}

// Read without allocating and in one pass: the door's own prints pass here
// on every key. False for a sequence that is not ANSI.SYS's business (a
// private one, ESC [ ? ... or ESC [ = ..., or one with intermediate bytes).
bool AnsiInterpreter::ParseNumbers(std::string_view params, Numbers& numbers) {
  size_t count = 1;
  int last = 0;
  bool any = false;
  for (char c : params) {
    if (c == ';') {
      numbers.value[count - 1] = last;
      last = 0;
      ++count;
    } else if (c >= '0' && c <= '9') {
      last = std::min(9999, last * 10 + (c - '0'));
      any = true;
    } else {
      return false;
    }
  }
  numbers.value[count - 1] = last;
  numbers.count = !any && count == 1 ? 0 : count;
  return true;
}

Cell AnsiInterpreter::Blank() const {
  return Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_), false};
}

void AnsiInterpreter::Sequence(std::string_view params, char final) {
  Numbers n;
  if (!ParseNumbers(params, n)) return;
  auto param = [&n](size_t i, int fallback) {
    return i < n.count && n.value[i] > 0 ? n.value[i] : fallback;
  };
  const int row = screen_.cursorRow();
  const int col = screen_.cursorCol();
  switch (final) {
    case 'H':  // CUP - ECMA-48 8.3.21
    case 'f':  // HVP - ECMA-48 8.3.63
      screen_.MoveCursor(param(0, 1), param(1, 1));
      break;
    case 'A':  // CUU - ECMA-48 8.3.22
      screen_.MoveCursor(row - param(0, 1), col);
      break;
    case 'B':  // CUD - ECMA-48 8.3.19
      screen_.MoveCursor(row + param(0, 1), col);
      break;
    case 'C':  // CUF - ECMA-48 8.3.20
      screen_.MoveCursor(row, col + param(0, 1));
      break;
    case 'D':  // CUB - ECMA-48 8.3.18
      screen_.MoveCursor(row, col - param(0, 1));
      break;
    case 'J':  // ED - ECMA-48 8.3.39; ANSI.SYS knows only 2J
      if (n.count == 1 && n.value[0] == 2) {
        screen_.Fill(Blank());
        screen_.MoveCursor(1, 1);
      }
      break;
    case 'K':  // EL - ECMA-48 8.3.41, to the end of the line
      if (n.count == 0 || n.value[0] == 0) screen_.FillRowFrom(row, col, Blank());
      break;
    case 'm':  // SGR - ECMA-48 8.3.117
      if (n.count == 0) Attribute(0);
      for (size_t i = 0; i < n.count; ++i) Attribute(n.value[i]);
      if (settings_.sharesScreenColour) ShareColour();
      break;
    case 's':  // save the cursor (ANSI.SYS)
      savedRow_ = row;
      savedCol_ = col;
      break;
    case 'u':  // restore it
      screen_.MoveCursor(savedRow_, savedCol_);
      break;
    default:
      break;
  }
}

void AnsiInterpreter::Attribute(int p) {
  if (p == 0) {
    bold_ = blink_ = reverse_ = concealed_ = false;
    fg_ = 7;
    bg_ = 0;
  } else if (p == 1) {
    bold_ = true;
  } else if (p == 5) {
    blink_ = true;
  } else if (p == 7) {
    reverse_ = true;
  } else if (p == 8) {
    concealed_ = true;
  } else if (p >= 30 && p <= 37) {
    fg_ = kAnsiToPc[p - 30];
  } else if (p >= 40 && p <= 47) {
    bg_ = kAnsiToPc[p - 40];
  }
}

}  // namespace tangloom
