// SPDX-License-Identifier: MIT
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tangloom {
namespace {

// The value is a float, so each literal in the tables is rounded to single precision before it is
// formatted.
struct SingleCase {
  float value;
  const char* text;
};

// The rows come in pairs around the limit of 7 digits: 9999999 has exponent 6 and stays plain,
// 10000000 would need 8 digits and becomes 1E+07. 1.0f / 300 needs two zeros and 7 digits, 9
// places, so it takes the exponent form.
TEST(SingleText, SevenSignificantDigits) {
  const SingleCase cases[] = {
      {100, "100"},
      {0, "0"},
      {-0.0f, "0"},
      {1500, "1500"},
      {0.5f, ".5"},
      {-5, "-5"},
      {249.5f, "249.5"},
      {-0.25f, "-.25"},
      {12345678, "1.234568E+07"},
      {1234567, "1234567"},
      {9999999, "9999999"},
      {10000000, "1E+07"},
      {1e-8f, "1E-08"},
      {0.001f, ".001"},
      {1.0f / 3, ".3333333"},
      {1.0f / 300, "3.333333E-03"},
      // Plain while the digits after the point, leading zeros included, fit in 7.
      {2.5e-5f, ".000025"},
      {1e-7f, ".0000001"},
      {1.5e-7f, "1.5E-07"},
      {1.234567e-3f, "1.234567E-03"},
      {1e20f, "1E+20"},
      {-1.5e-10f, "-1.5E-10"},
      {123.4567f, "123.4567"},
      {3.4028235e38f, "3.402823E+38"},
  };
  // The value is added to the message because all rows fail on this same line.
  for (const auto& c : cases) EXPECT_EQ(SingleText(c.value), c.text) << c.value;
}

TEST(SingleText, NonFiniteValuesDoNotCrash) {
  EXPECT_EQ(SingleText(std::numeric_limits<float>::quiet_NaN()), "0");
  // Infinity is replaced by FLT_MAX, about 3.40282347E+38, which rounds to 3.402823 at 7 digits.
  EXPECT_EQ(SingleText(std::numeric_limits<float>::infinity()), "3.402823E+38");
  EXPECT_EQ(SingleText(-std::numeric_limits<float>::infinity()), "-3.402823E+38");
}

// The limit is 16 digits here: a third fills all 16 places after the point and stays plain, while
// 1e16 would need 17 digits and gets a D exponent.
TEST(DoubleText, DropFileForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {0.5, ".5"},
      {-0.25, "-.25"},
      {42, "42"},
      {-7, "-7"},
      {1234.75, "1234.75"},
      {0.1, ".1"},
      {1.0 / 3, ".3333333333333333"},
      {123456789012345, "123456789012345"},
      {1e16, "1D+16"},
      {1e-20, "1D-20"},
      {2.5e300, "2.5D+300"},
  };
  for (const auto& c : cases) EXPECT_EQ(DoubleText(c.value), c.text) << c.value;
  // NaN stands outside the table because it compares unequal even to itself; only its text can be
  // checked.
  EXPECT_EQ(DoubleText(std::nan("")), "0");
}

TEST(IntegerForms, PlainAndSpaced) {
  EXPECT_EQ(PlainNumber(5), "5");
  EXPECT_EQ(PlainNumber(-5), "-5");
  EXPECT_EQ(PlainNumber(0), "0");
  EXPECT_EQ(PlainNumber(2147483647), "2147483647");
  EXPECT_EQ(PlainNumber(-32768), "-32768");
  // The blank stands where a minus sign would, so 5 and -5 take the same width.
  EXPECT_EQ(SpacedNumber(5), " 5");
  EXPECT_EQ(SpacedNumber(0), " 0");
  EXPECT_EQ(SpacedNumber(-5), "-5");
}

// Zero counts as not negative and gets the blank; the exponent form gets it too.
TEST(NumberText, SignPositionAndDigits) {
  const SingleCase cases[] = {
      {100, " 100"},
      {-5, "-5"},
      {0, " 0"},
      {249.5f, " 249.5"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {12345678, " 1.234568E+07"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(LineNumber, TrailingBlank) {
  EXPECT_EQ(LineNumber(100), " 100 ");
  // One blank for the sign, three digits and one blank behind make 5.
  EXPECT_EQ(LineNumber(100).size(), 5u);
  EXPECT_EQ(LineNumber(-5), "-5 ");
  EXPECT_EQ(LineNumber(0), " 0 ");
}

// "- 5" and "1 E 2" work because blanks are skipped between sign, digits and exponent alike. "7,8"
// stops at the comma, and "E5" gives 0 because an exponent needs a digit before it.
TEST(ParseDropNumber, Rule) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"42", 42},   {"  42  ", 42}, {"-17", -17},    {"+3", 3},      {"1 2 3", 123}, {"\t4\n5", 45},
      {"- 5", -5},  {"3.25", 3.25}, {".5", 0.5},     {"5.", 5},      {"1E3", 1000},  {"1e3", 1000},
      {"2D2", 200}, {"2d-2", 0.02}, {"1.5E+2", 150}, {"12abc", 12},  {"1E", 1},      {"1Ex", 1},
      {"7,8", 7},   {"", 0},        {"abc", 0},      {"-", 0},       {".", 0},       {"E5", 0},
      {"COM1:", 0}, {"0", 0},       {"0007", 7},     {"1 E 2", 100},
  };
  // EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseDropNumber(c.text), c.value) << c.text;
}

TEST(ParseDropNumber, ExtremesDoNotCrash) {
  // The scanner stops adding exponent digits at six, so this reaches from_chars as 1e999999 and is
  // reported out of range.
  EXPECT_TRUE(std::isinf(ParseDropNumber("1E99999999999")));
  EXPECT_LT(ParseDropNumber("-1E400"), 0);
  EXPECT_EQ(ParseDropNumber("1E-99999999999"), 0);
  // The 400 zeros in front are dropped before the conversion, so only "1" remains.
  EXPECT_EQ(ParseDropNumber(std::string(400, '0') + "1"), 1);
  // Here the zeros follow a 1 and count: 401 integer digits with exponent 0 are too large for a
  // double, which gives infinity.
  EXPECT_TRUE(std::isinf(ParseDropNumber("1" + std::string(400, '0'))));
}

// A quote mark does not begin a number, so "\"0\"" gives 0 whatever digits it holds; "12x" keeps
// the digits read before the x.
TEST(ParseFieldNumber, Rule) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"100", 100},    {"-5", -5}, {"249.5", 249.5}, {".5", 0.5},  {"1.234568E+07", 12345680},
      {"1E-08", 1e-8}, {"", 0},    {"abc", 0},       {"\"0\"", 0}, {"12x", 12},
      {" 7", 7},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseFieldNumber(c.text), c.value) << c.text;
}

// 32767.5 shows both rules in one row: as int32_t it goes to the even neighbour 32768, as int16_t
// it stops at 32767. -2.5 goes to -2, the even side.
TEST(Rounding, HalvesToEvenAndSaturation) {
  const struct {
    double value;
    int32_t i32;
    int16_t i16;
  } cases[] = {
      {249.5, 250, 250},
      {248.5, 248, 248},
      {0.5, 0, 0},
      {1.5, 2, 2},
      {-0.5, 0, 0},
      {-1.5, -2, -2},
      {-2.5, -2, -2},
      {2.4, 2, 2},
      {2.6, 3, 3},
      {40000, 40000, 32767},
      {-40000, -40000, -32768},
      {32767.5, 32768, 32767},
      {1e12, 2147483647, 32767},
      {-1e12, -2147483648, -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt32(c.value), c.i32) << c.value;
    EXPECT_EQ(RoundToInt16(c.value), c.i16) << c.value;
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(RoundToInt32(std::nan("")), 0);
  EXPECT_EQ(RoundToInt16(std::nan("")), 0);
  EXPECT_EQ(RoundToInt32(inf), 2147483647);
  // Each type is tried with one infinity, so both the upper and the lower limit are reached.
  EXPECT_EQ(RoundToInt16(-inf), -32768);
}

TEST(ToSingle, SaturatesAtFloatRange) {
  // 249.5 is exact in both types, so a plain comparison holds.
  EXPECT_EQ(ToSingle(249.5), 249.5f);
  EXPECT_EQ(ToSingle(1e300), std::numeric_limits<float>::max());
  EXPECT_EQ(ToSingle(-1e300), -std::numeric_limits<float>::max());
  EXPECT_EQ(ToSingle(std::numeric_limits<double>::infinity()), std::numeric_limits<float>::max());
  EXPECT_EQ(ToSingle(std::nan("")), 0.0f);
}

}  // namespace
}  // namespace tangloom
