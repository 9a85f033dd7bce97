// SPDX-License-Identifier: MIT
// Code page 437 and Unicode: the table, and the UTF-8 forms a caller's
// terminal speaks. Pure codecs: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tangloom {

/// The character a PC shows for a code page 437 byte: the glyphs of 1-31 and
/// 127 included (byte 0 shows as a blank).
char32_t Cp437ToUnicode(uint8_t byte);

/// The code page 437 byte for a character: ASCII as itself, the rest from the
/// table's 128-255; -1 when there is none. The glyphs of the control range are
/// not mapped back, so typed text never turns into control bytes.
int UnicodeToCp437(char32_t c);

/// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t c);

/// Output for a UTF-8 terminal: bytes 128-255 become their characters in
/// UTF-8; bytes below 128 (controls and escape sequences) are unchanged.
std::string Cp437ToUtf8(std::string_view bytes);

/// A text that is valid UTF-8 and holds at least one character beyond ASCII,
/// in code page 437: each character as its byte, "?" for one the code page
/// lacks. Nothing for any other text (plain ASCII, or bytes that are no
/// UTF-8, such as a name already in code page 437).
std::optional<std::string> Utf8TextToCp437(std::string_view text);

/// Input from a UTF-8 terminal: each character becomes its code page 437
/// byte, or nothing when there is none. Invalid sequences are dropped; a
/// character split across reads is completed by the next one.
class Utf8Decoder {
 public:
  void Decode(std::string_view in, std::string& out);

 private:
  void Finish(std::string& out);

  char32_t code_ = 0;
  int expected_ = 0;  // continuation bytes still to come
  int length_ = 0;    // of the sequence under way
};

}  // namespace tangloom
