// SPDX-License-Identifier: MIT
// The ANSI.SYS-style interpreter of raw console output: bytes in, operations
// on a Screen out.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace tangloom {

/// How an interpreter meets the rest of the console.
struct AnsiSettings {
  /// The interpreter's colours are the screen's own: every SGR sets the
  /// screen's colour, characters are written in it and rows scrolled in by a
  /// line feed take its background (erasing sequences keep the attributes').
  /// For a mirror of ANSI output whose screen is also written directly, so
  /// that the direct writes go on in the colour the stream left.
  bool sharesScreenColour = false;
  /// What a BEL does; counted on the screen when empty.
  std::function<void()> bell;
};

/// SGR 0 1 5 7 8 30-37 40-47; CUP/HVP; CUU CUD CUF CUB; ED 2J; EL K; s u;
/// CR LF BS TAB BEL. Other sequences are consumed and ignored. Its state (the
/// sequence read so far, the attributes, the saved cursor) persists between
/// writes, so a sequence may be split across them; the screen's own colour is
/// left alone unless the settings share it.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& screen, AnsiSettings settings = {})
      : screen_(screen), settings_(std::move(settings)) {}
  AnsiInterpreter(const AnsiInterpreter&) = delete;
  AnsiInterpreter& operator=(const AnsiInterpreter&) = delete;

  void Write(std::string_view bytes);

 private:
  void Byte(uint8_t b);
  void Sequence(std::string_view params, char final);
  void Attribute(int sgr);
  /// A parameter string longer than any real sequence is cut here, so a
  /// broken stream cannot grow it without end.
  static constexpr size_t kMaxParams = 32;
  /// The numbers of the sequence read (one more than the separators the
  /// string can hold); `count` 0 when it has none.
  struct Numbers {
    std::array<int, kMaxParams + 1> value;  // the first `count` are set
    size_t count = 0;
  };
  static bool ParseNumbers(std::string_view params, Numbers& numbers);
  /// A blank in the interpreter's colours, for the erasing sequences.
  Cell Blank() const;
  /// The colours the attributes give a character.
  void AttributeColours(int& fg, int& bg) const;
  /// Sets the screen's colour from the attributes.
  void ShareColour();

  Screen& screen_;
  AnsiSettings settings_;
  int state_ = 0;  // 0 ordinary, 1 after ESC, 2 inside ESC [
  std::string params_;
  int savedRow_ = 1, savedCol_ = 1;
  bool bold_ = false, reverse_ = false, concealed_ = false, blink_ = false;
  int fg_ = 7, bg_ = 0;
};

}  // namespace tangloom
