// SPDX-License-Identifier: MIT
#include "e2e/caller_screen.h"

#include <utility>

#include <vterm.h>

#include <array>

namespace tangloom::e2e {

namespace {

// Code page 437, bytes 128-255: the caller's own table, kept apart from the
// door's so that a wrong glyph in the door cannot pass unnoticed.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The PC's glyphs of the control bytes an ANSI-BBS terminal prints.
constexpr std::array<char32_t, 32> kLow = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0,       // 00: BEL acts
    0,      0,      0,      0x2642, 0,      0,      0x266B, 0x263C,  // 08: BS TAB LF FF CR act
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0,      0x221F, 0x2194, 0x25B2, 0x25BC,  // 18: ESC acts
};

// ANSI colour index to the PC's colour number.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ANSI and the PC swap the red and blue bits, so ANSI 1 (red) becomes 4 and its bright form, index
// 9, becomes 12. Colours that are not indexed, or lie beyond the first 16, take the fallback.
int PcColour(const VTermColor& c, int fallback) {
  if (!VTERM_COLOR_IS_INDEXED(&c)) return fallback;
  int index = c.indexed.idx;
  if (index < 8) return kAnsiToPc[index];
  if (index < 16) return kAnsiToPc[index - 8] + 8;
  return fallback;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  return byte < 128 ? byte : kHigh[byte - 128];
}

// The caller's own encoder, kept apart from the door's like the table above.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

CallerScreen::CallerScreen(bool utf8) : utf8_(utf8) {
  vt_ = vterm_new(25, 80);
  // UTF-8 is on in both modes, because Feed converts code page 437 before the emulator sees it.
  vterm_set_utf8(vt_, 1);
  // The emulator keeps `this` for its callbacks, so the object must stay at its address; copying
  // is deleted for the same reason.
  vterm_output_set_callback(vt_, &CallerScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // The emulator keeps a pointer to this table, so it must outlive the constructor. One table
  // serves all screens, since each callback gets its own object through `user`.
  static VTermScreenCallbacks callbacks{};
  callbacks.bell = &CallerScreen::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() {
  vterm_free(vt_);
}

int CallerScreen::OnBell(void* user) {
  ++static_cast<CallerScreen*>(user)->bells_;
  return 1;
}

void CallerScreen::OnOutput(const char* bytes, size_t length, void* user) {
  static_cast<CallerScreen*>(user)->replies_.append(bytes, length);
}

std::string CallerScreen::TakeReplies() {
  // Hands over the replies and leaves the buffer empty, so none is returned twice.
  return std::exchange(replies_, {});
}

void CallerScreen::Feed(std::string_view bytes) {
  // A code page 437 terminal shows the PC's glyphs; the emulator takes UTF-8.
  std::string input;
  if (utf8_) {
    input.assign(bytes);
  } else {
    for (unsigned char b : bytes) {
      // A zero in kLow marks a byte to pass on unchanged: ESC (27) still starts a sequence, while
      // 0x10 becomes U+25BA and prints as a triangle.
      if (b < 32 && kLow[b] != 0) {
        input += Utf8(kLow[b]);
      } else if (b < 128) {
        input += static_cast<char>(b);
      } else {
        // For example 0xC9 is entry 73 of kHigh, U+2554, the corner of a double frame.
        input += Utf8(Cp437ToUnicode(b));
      }
    }
  }
  // The emulator keeps its parser state between calls, so an escape sequence cut by the end of one
  // read is completed by the next.
  vterm_input_write(vt_, input.data(), input.size());
  vterm_screen_flush_damage(screen_);
}

CallerCell CallerScreen::CellAt(int row, int col) const {
  VTermScreenCell cell{};
  // Rows and columns count from 1 here, as in cursor reports, but from 0 in libvterm.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  CallerCell out;
  // A cell holds a base character and any combining marks, ended by a zero, so a blank cell yields
  // an empty string.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) out.chars += cell.chars[i];
  out.fg = PcColour(cell.fg, 7);
  // Bold yellow text is ANSI 3, PC 6, and becomes 14. The test for < 8 keeps a colour that is
  // already bright from leaving the range 0-15.
  if (cell.attrs.bold && out.fg < 8) out.fg += 8;
  // Backgrounds have no bright half: index 12 maps to 9 and is masked to 1.
  out.bg = PcColour(cell.bg, 0) & 7;
  out.blink = cell.attrs.blink;
  return out;
}

std::string CallerScreen::Text(int row, int col, int count) const {
  std::string text;
  // Stops at column 80, so a count that runs past the edge gives a shorter text: from column 78, a
  // count of 10 yields three cells.
  for (int c = col; c < col + count && c <= 80; ++c) {
    const CallerCell cell = CellAt(row, c);
    if (cell.chars.empty()) {
      text += ' ';
    } else {
      for (char32_t ch : cell.chars) text += Utf8(ch);
    }
  }
  return text;
}

std::string CallerScreen::Row(int row) const {
  // Blank cells and printed spaces both come back as ' ', so both are dropped at the end of the
  // row.
  std::string text = Text(row, 1, 80);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int CallerScreen::cursorRow() const {
  // Asks the emulator's state layer, which holds the cursor, and adds 1 to match the numbering of
  // CellAt.
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int CallerScreen::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string CallerScreen::Text() const {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += Row(row) + "\n";
  return text;
}

// Searches row by row, so text that wraps onto the next row is not found, nor is text whose
// trailing blanks fall at the end of a row, because Row drops them.
bool CallerScreen::Shows(std::string_view utf8Text) const {
  for (int row = 1; row <= 25; ++row) {
    if (Row(row).find(utf8Text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tangloom::e2e
