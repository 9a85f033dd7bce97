// SPDX-License-Identifier: MIT
#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tangloom {

namespace {

// The PC's glyphs for 0-31.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

// 128-255.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

using ReverseTable = std::array<std::pair<char32_t, uint8_t>, 128>;

// The upper half of the code page sorted by code point, built on the first call and shared by
// later ones. The glyphs of 0-31 and the house are not in it.
const ReverseTable& Reverse() {
  static const ReverseTable table = [] {
    ReverseTable t{};
    for (int i = 0; i < 128; ++i) t[i] = {kHigh[i], static_cast<uint8_t>(128 + i)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

// Gives the glyph for every byte, control bytes too: 10 becomes U+25D9, not a line feed, and 0 a
// space.
char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return 0x2302;  // house
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

// Codes below 128 come back unchanged, control codes included; anything else must be in the upper
// half, or the result is -1. So U+00E9 gives 130, but U+263A, the glyph of byte 1, gives -1.
int UnicodeToCp437(char32_t c) {
  if (c < 128) return static_cast<int>(c);
  const ReverseTable& table = Reverse();
  // Byte 0 sorts before every real entry with the same code point, so the search stops on that
  // entry and not after it.
  auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(c, uint8_t{0}));
  if (it != table.end() && it->first == c) return it->second;
  return -1;
}

// Does no check of its own; `c` must be a valid code point. U+2554 takes the three-byte branch:
// 0x2 makes E2, 0x15 makes 95 and 0x14 makes 94.
void AppendUtf8(std::string& out, char32_t c) {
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
}

namespace {

// Bytes a caller's terminal acts on rather than shows: NUL, BEL, BS, TAB, LF,
// FF, CR, the DOS end-of-file mark and ESC.
bool IsLineControl(uint8_t b) {
  return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 26 ||
         b == 27;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a first guess: a byte from the upper half grows to two or three.
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 32 && !IsLineControl(b)) {
      // The PC shows these bytes as glyphs (the bulletin's triangle is 16).
      AppendUtf8(out, kLow[b]);
    } else if (b < 128) {
      // DEL also passes as it is, where Cp437ToUnicode would give the house.
      out += ch;
    } else {
      AppendUtf8(out, kHigh[b - 128]);
    }
  }
  return out;
}

// The members carry an unfinished character over to the next call, so input may be cut anywhere.
// C3 leaves code 3 with one byte expected; A9, even in a later call, makes it 0xE9 and Finish
// appends byte 130.
void Utf8Decoder::Decode(std::string_view in, std::string& out) {
  for (char ch : in) {
    auto b = static_cast<uint8_t>(ch);
    if (expected_ > 0) {
      if ((b & 0xC0) == 0x80) {
        code_ = (code_ << 6) | (b & 0x3F);
        if (--expected_ == 0) Finish(out);
        continue;
      }
      // There is no `continue` here: the byte that broke the sequence is looked at again as a
      // start, so E2 followed by 'A' still yields the 'A'.
      expected_ = 0;  // cut short: the broken sequence is dropped
    }
    if (b < 0x80) {
      out += ch;
    } else if (b >= 0xC2 && b <= 0xDF) {
      code_ = b & 0x1F;
      expected_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code_ = b & 0x0F;
      expected_ = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_ = b & 0x07;
      expected_ = 3;
    }
    // Stray continuation bytes and C0, C1, F5-FF never start a character.
    length_ = expected_ + 1;
  }
}

void Utf8Decoder::Finish(std::string& out) {
  // Indexed by the length in bytes, it catches overlong forms: E0 80 80 decodes to 0, below the
  // 0x800 that three bytes must reach. Such a character, a surrogate or one without a CP437 byte
  // adds nothing to the output.
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid =
      code_ >= kSmallest[length_] && code_ <= 0x10FFFF && !(code_ >= 0xD800 && code_ <= 0xDFFF);
  int byte = valid ? UnicodeToCp437(code_) : -1;
  if (byte >= 0) out += static_cast<char>(byte);
}

// Converts a whole text or nothing. The result is empty for malformed UTF-8 and also for pure
// ASCII or no text at all, so a value means that something beyond ASCII was converted.
std::optional<std::string> Utf8TextToCp437(std::string_view text) {
  static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  std::string out;
  bool beyondAscii = false;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    const int more = lead >= 0xC2 && lead <= 0xDF   ? 1
                     : lead >= 0xE0 && lead <= 0xEF ? 2
                     : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                    : 0;
    // The last continuation byte sits at i + more and must lie inside the text; a two-byte lead at
    // index 4 of 5 bytes is refused.
    if (more == 0 || i + static_cast<size_t>(more) >= text.size()) return std::nullopt;
    // The mask leaves the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three bytes to
    // follow.
    char32_t code = lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // This table is indexed by the continuation bytes, one less than the length Finish uses.
    if (code < kSmallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    const int byte = UnicodeToCp437(code);
    // Unlike Utf8Decoder, which drops it, a valid character without a CP437 byte leaves a '?'
    // here.
    out += byte >= 0 ? static_cast<char>(byte) : '?';
    beyondAscii = true;
    i += static_cast<size_t>(more) + 1;
  }
  if (!beyondAscii) return std::nullopt;
  return out;
}

}  // namespace tangloom
