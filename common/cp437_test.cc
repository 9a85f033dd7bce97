// SPDX-License-Identifier: MIT
#include "common/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace tangloom {
namespace {

// Pins the code page 437 codecs to hand-picked characters and byte strings: the table in both
// directions, then UTF-8 output, then UTF-8 input. Output goes through a plain function, while
// input goes through a Utf8Decoder, which holds an unfinished character between calls. The Decode
// helper hides that state by taking a new decoder for each text, and the last test depends on it.
TEST(Cp437, GlyphTable) {
  struct Row {
    uint8_t byte;
    char32_t unicode;
  };
  for (Row r :
       {Row{0x00, U' '}, Row{0x01, U'☺'}, Row{0x18, U'↑'}, Row{0x19, U'↓'}, Row{0x1A, U'→'},
        Row{0x1B, U'←'}, Row{0x41, U'A'}, Row{0x7F, U'⌂'}, Row{0x80, U'Ç'}, Row{0xB0, U'░'},
        Row{0xB3, U'│'}, Row{0xC4, U'─'}, Row{0xC9, U'╔'}, Row{0xCD, U'═'}, Row{0xDB, U'█'},
        Row{0xDF, U'▀'}, Row{0xE1, U'ß'}, Row{0xE3, U'π'}, Row{0xFE, U'■'}, Row{0xFF, U'\u00A0'}}) {
    EXPECT_EQ(Cp437ToUnicode(r.byte), r.unicode) << int(r.byte);
  }
}

TEST(Cp437, BackFromUnicode) {
  EXPECT_EQ(UnicodeToCp437(U'A'), 'A');
  EXPECT_EQ(UnicodeToCp437(U'é'), 0x82);
  EXPECT_EQ(UnicodeToCp437(U'╝'), 0xBC);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'☺'), -1);  // never a control byte
  EXPECT_EQ(UnicodeToCp437(U'↑'), -1);
  // The round trip over the upper half holds only if no two of these 128 bytes share a character.
  for (int b = 128; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b);
  }
}

TEST(Utf8, OutputEncodesGlyphsAndKeepsControls) {
  EXPECT_EQ(Cp437ToUtf8("A\x1b[1;31m\xC9\xCD\xBB\xB0\xE1\xFF\x01\x10\a\r\n"),
            "A\x1b[1;31m"
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x96\x91\xC3\x9F\xC2\xA0"
            "\xE2\x98\xBA\xE2\x96\xBA\a\r\n");
  // What the door sends as control bytes stays control bytes.
  const std::string controls("\0\a\b\t\n\f\r\x1a\x1b", 9);
  // The length 9 given with the literal keeps its leading zero byte, where a plain C string would
  // end.
  EXPECT_EQ(Cp437ToUtf8(controls), controls);
}

std::string Decode(const std::string& in) {
  Utf8Decoder decoder;
  std::string out;
  decoder.Decode(in, out);
  return out;
}

TEST(Utf8, InputBecomesCodePage437) {
  struct Case {
    std::string in, out;
  };
  // What follows a rejected sequence must still come through. Literals are split where a hex digit
  // follows an escape, since \xAC and b would otherwise read as one number.
  for (const Case& c : std::vector<Case>{
           {"plain\r", "plain\r"},
           {"\xC3\xA9t\xC3\xA9", "\x82t\x82"},        // été
           {"\xE2\x95\x94\xE2\x96\x88", "\xC9\xDB"},  // ╔█
           {"a\xE2\x82\xAC"
            "b",
            "ab"},                      // € has no byte
           {"\xF0\x9F\x98\x80!", "!"},  // emoji
           {"\xC0\xAF"
            "x",
            "x"},                   // overlong '/'
           {"\xE0\x80\xA9y", "y"},  // overlong é
           {"\xED\xA0\x80z", "z"},  // a surrogate
           {"\x80\xBF\xFE\xFF"
            "q",
            "q"},  // stray and impossible bytes
           {"\xC3"
            "A",
            "A"},  // cut short by ASCII
           {"\xE2\x95"
            "\xC3\xA9",
            "\x82"},                    // cut short by a new lead
           {"\xF4\x90\x80\x80w", "w"},  // beyond U+10FFFF
       }) {
    EXPECT_EQ(Decode(c.in), c.out) << c.in;
  }
}

TEST(Utf8, CharacterSplitAcrossReads) {
  Utf8Decoder decoder;
  std::string out;
  // E2 and 95 yield nothing yet; 9D completes the first character as BC.
  for (char c : std::string("\xE2\x95\x9D\xC3\xBC")) decoder.Decode(std::string(1, c), out);
  EXPECT_EQ(out, "\xBC\x81");  // ╝ü
}

}  // namespace
}  // namespace tangloom
