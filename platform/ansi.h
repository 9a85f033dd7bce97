// SPDX-License-Identifier: MIT
// The ANSI.SYS-style interpreter of raw console output: bytes in, operations
// on a Screen out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace tangloom {

/// SGR 0 1 5 7 8 30-37 40-47; CUP/HVP; CUU CUD CUF CUB; ED 2J; EL K; s u;
/// CR LF BS TAB BEL. Other sequences are consumed and ignored. Its state (the
/// sequence read so far, the attributes, the saved cursor) persists between
/// writes, so a sequence may be split across them; the screen's own colour is
/// left alone.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& screen) : screen_(screen) {}
  AnsiInterpreter(const AnsiInterpreter&) = delete;
  AnsiInterpreter& operator=(const AnsiInterpreter&) = delete;

  void Write(std::string_view bytes);

 private:
  void Byte(uint8_t b);
  void Sequence(char final);
  void Attribute(int sgr);
  std::vector<int> Numbers() const;
  /// A blank in the interpreter's colours, for the erasing sequences.
  Cell Blank() const;

  Screen& screen_;
  int state_ = 0;  // 0 ordinary, 1 after ESC, 2 inside ESC [
  std::string params_;
  int savedRow_ = 1, savedCol_ = 1;
  bool bold_ = false, reverse_ = false, concealed_ = false, blink_ = false;
  int fg_ = 7, bg_ = 0;
};

}  // namespace tangloom
