// SPDX-License-Identifier: MIT
#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tangloom::scan {
namespace {

// Buffers of the bytes that matter, with every byte value among them, and
// 64 bytes of padding for the reads past the end.
std::string Buffer(std::mt19937& random) {
  static const std::string kLikely = "\"\r\n,\x1f\x7f\x20\x80\xff\x00AZ09";
  std::string bytes(256 + 64, 'x');
  for (size_t i = 0; i < 256; ++i) {
    bytes[i] =
        random() % 2 == 0 ? kLikely[random() % kLikely.size()] : static_cast<char>(random() % 256);
  }
  return bytes;
}

// The masks by their meaning, one byte at a time.
Masks64 Plainly(const char* p) {
  Masks64 m;
  for (int i = 0; i < 64; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    const uint64_t bit = uint64_t{1} << i;
    m.quotes |= b == '"' ? bit : 0;
    m.controls |= b < 32 || b == 127 ? bit : 0;
    m.lineEnds |= b == '\n' ? bit : 0;
    m.returns |= b == '\r' ? bit : 0;
    m.commas |= b == ',' ? bit : 0;
  }
  return m;
}

void ExpectSame(const Masks64& got, const Masks64& want) {
  EXPECT_EQ(got.quotes, want.quotes);
  EXPECT_EQ(got.controls, want.controls);
  EXPECT_EQ(got.lineEnds, want.lineEnds);
  EXPECT_EQ(got.returns, want.returns);
  EXPECT_EQ(got.commas, want.commas);
}

template <bool controls>
const char* PlainStop(const char* p, const char* end) {
  for (; p < end; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b == '"' || (controls && (b < 32 || b == 127))) return p;
  }
  return nullptr;
}

// The chosen scanner and the portable one give what a byte-by-byte look
// gives, at every offset and length.
TEST(ByteScan, BothFormsTellEveryByteAsABytewiseLookDoes) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const std::string bytes = Buffer(random);
    for (size_t from = 0; from < 192; from += 1 + random() % 13) {
      SCOPED_TRACE(testing::Message() << "round " << round << " from " << from);
      const char* p = bytes.data() + from;
      ExpectSame(Classifier()(p), Plainly(p));
      ExpectSame(portable::Classifier()(p), Plainly(p));
      const char* end = p + random() % 64;
      EXPECT_EQ(FindStop<true>(p, end), PlainStop<true>(p, end));
      EXPECT_EQ(FindStop<false>(p, end), PlainStop<false>(p, end));
      EXPECT_EQ(portable::FindStop<true>(p, end), PlainStop<true>(p, end));
      EXPECT_EQ(portable::FindStop<false>(p, end), PlainStop<false>(p, end));
    }
  }
}

}  // namespace
}  // namespace tangloom::scan
