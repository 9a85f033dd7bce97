// SPDX-License-Identifier: MIT
// The UTF-8 forms of code page 437: a caller's arbitrary UTF-8 input decodes
// as a strict decoder would (well-formed characters kept, everything else
// dropped), however it is split across reads; the door's output, decoded
// again, gives back its bytes; and every character's UTF-8 form reads back
// as its code page 437 byte.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/cp437.h"
#include "fuzz/fuzz_support.h"

namespace tangloom::fuzz {
namespace {

bool In(uint8_t b, uint8_t lo, uint8_t hi) {
  return b >= lo && b <= hi;
}

// One step of a strict decoder after the well-formed byte sequences of
// Unicode (table 3-7), at `in[i]`: a character, a break (an ill-formed
// sequence, dropped up to the byte that breaks it, which starts afresh), or a
// sequence cut off by the end of the input.
struct Step {
  enum Kind { kChar, kBroken, kCutOff } kind;
  size_t next;  // where the following step starts
  char32_t code;
};

Step StrictStep(std::string_view in, size_t i) {
  const auto b = static_cast<uint8_t>(in[i]);
  if (b < 0x80) return {Step::kChar, i + 1, b};
  int length = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (In(b, 0xC2, 0xDF)) {
    length = 2;
  } else if (b == 0xE0) {
    length = 3, lo = 0xA0;
  } else if (In(b, 0xE1, 0xEC) || In(b, 0xEE, 0xEF)) {
    length = 3;
  } else if (b == 0xED) {
    length = 3, hi = 0x9F;
  } else if (b == 0xF0) {
    length = 4, lo = 0x90;
  } else if (In(b, 0xF1, 0xF3)) {
    length = 4;
  } else if (b == 0xF4) {
    length = 4, hi = 0x8F;
  }
  if (length == 0) return {Step::kBroken, i + 1, 0};  // never starts a character
  char32_t code = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  size_t j = i + 1;
  for (int k = 1; k < length; ++k, ++j) {
    if (j >= in.size()) return {Step::kCutOff, in.size(), 0};
    const auto c = static_cast<uint8_t>(in[j]);
    if (!(k == 1 ? In(c, lo, hi) : In(c, 0x80, 0xBF))) return {Step::kBroken, j, 0};
    code = (code << 6) | (c & 0x3F);
  }
  return {Step::kChar, j, code};
}

std::string StrictDecode(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    Step step = StrictStep(in, i);
    if (step.kind == Step::kChar) {
      int byte = UnicodeToCp437(step.code);
      if (byte >= 0) out += static_cast<char>(byte);
    }
    i = step.next;
  }
  return out;
}

bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Step step = StrictStep(text, i);
    if (step.kind != Step::kChar) return false;
    i = step.next;
  }
  return true;
}

std::string Decode(std::string_view in) {
  Utf8Decoder decoder;
  std::string out;
  decoder.Decode(in, out);
  return out;
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace tangloom;
  using namespace tangloom::fuzz;
  // The table both ways: every byte of 32-255 but 127 comes back from its
  // character; the control glyphs and the house do not turn into controls.
  for (int b = 0; b < 256; ++b) {
    const char32_t c = Cp437ToUnicode(static_cast<uint8_t>(b));
    const int back = UnicodeToCp437(c);
    const std::string byte(1, static_cast<char>(b));
    if (b == 0) {
      Check(back == ' ', "byte 0 does not show as a blank", byte);
    } else if (b < 32 || b == 127) {
      Check(back == -1, "a control glyph maps back to a byte", byte);
    } else {
      Check(back == b, "a byte does not come back from its character", byte);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom;
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);

  // A caller's input, whole and in pieces.
  const std::string whole = Decode(bytes);
  Check(whole == StrictDecode(bytes), "decoding differs from a strict UTF-8 decoder", bytes);
  Utf8Decoder split;
  std::string pieces;
  for (std::string_view piece : Pieces(bytes, 5)) split.Decode(piece, pieces);
  Check(pieces == whole, "decoding in pieces differs from decoding whole", bytes);

  // The door's output: valid UTF-8 that decodes to the bytes sent (glyph
  // bytes below 32 excepted).
  const std::string utf8 = Cp437ToUtf8(bytes);
  Check(ValidUtf8(utf8), "output is not valid UTF-8", bytes);
  Check(Decode(utf8) == TypedBack(bytes), "output does not decode back to its bytes", bytes);

  // The input's bytes as characters (3 bytes each, any value up to 2^24).
  for (size_t i = 0; i + 3 <= size; i += 3) {
    const char32_t c = (static_cast<char32_t>(data[i]) << 16) | (data[i + 1] << 8) | data[i + 2];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;  // no UTF-8 form
    std::string form;
    AppendUtf8(form, c);
    Check(ValidUtf8(form), "AppendUtf8 made an invalid form", bytes);
    const int byte = UnicodeToCp437(c);
    Check(Decode(form) == (byte >= 0 ? std::string(1, static_cast<char>(byte)) : std::string()),
          "a character's UTF-8 form does not read back as its byte", bytes);
  }
  return 0;
}
