// SPDX-License-Identifier: MIT
// What a caller sees: the door's bytes rendered by a real terminal emulator
// (libvterm) into an 80x25 screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace tangloom::e2e {

struct CallerCell {
  std::u32string chars;  // empty for a blank cell
  int fg = 7;            // PC colour 0-15 (bold makes the bright half)
  int bg = 0;            // PC colour 0-7
  bool blink = false;
};

class CallerScreen {
 public:
  /// `utf8`: the bytes are UTF-8 (the door's --utf8); otherwise code page 437,
  /// shown as an ANSI-BBS terminal shows it: the PC's glyphs also for the
  /// control bytes that such a terminal does not act on (0x10 is a triangle).
  explicit CallerScreen(bool utf8);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  void Feed(std::string_view bytes);
  /// The row's text as UTF-8, trailing blanks dropped (rows 1-25).
  std::string Row(int row) const;
  /// `count` cells from (`row`, `col`) as UTF-8, blank cells as blanks.
  std::string Text(int row, int col, int count) const;
  /// The whole screen, one row per line.
  std::string Text() const;
  int cursorRow() const;
  int cursorCol() const;
  bool Shows(std::string_view utf8Text) const;
  CallerCell CellAt(int row, int col) const;
  int bells() const { return bells_; }
  /// What the emulator answered since the last call (its reports to the
  /// program, such as ESC[row;colR for ESC[6n).
  std::string TakeReplies();

 private:
  static int OnBell(void* user);
  static void OnOutput(const char* bytes, size_t length, void* user);
  VTerm* vt_;
  VTermScreen* screen_;
  bool utf8_;
  int bells_ = 0;
  std::string replies_;
};

/// Code page 437 byte to its Unicode character (bytes below 128 unchanged).
char32_t Cp437ToUnicode(uint8_t byte);
std::string Utf8(char32_t c);

}  // namespace tangloom::e2e
