// SPDX-License-Identifier: MIT
#include "common/numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tangloom {

namespace {

// `magnitude` (positive, finite) rounded to `precision` significant digits,
// in plain digits when they fit in `precision` digits, else in exponent form
// with the letter `exponentLetter` and at least two exponent digits.
std::string SignificantText(double magnitude, int precision, char exponentLetter) {
  // log10 of zero has no meaning, so zero has no leading digit to build on and leaves here; this
  // also turns the absolute value of -0.0 into "0".
  if (magnitude == 0) return "0";
  // The shortest text that reads back as the value, when it has few enough
  // digits (so 1E-20 is not written 9.999999999999999D-21); else rounded.
  char buf[64];
  // to_chars writes no terminator, so one byte of the buffer is kept free for it; the loop that
  // looks for 'e' and the atoi call below both need a terminated text.
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific);
  *end = '\0';
  size_t shortestDigits = 0;
  // Counts the digits before the exponent, without the point. A float widened to double often has
  // many: 0.1f becomes 1.0000000149011612e-01, 17 digits, so at precision 7 it takes the rounding
  // path and ends as ".1".
  for (const char* q = buf; q < end && *q != 'e'; ++q) shortestDigits += *q != '.';
  if (ec != std::errc() || shortestDigits > static_cast<size_t>(precision)) {
    // %e prints one digit before the point, hence precision - 1 after it.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, magnitude);
  }
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  // Read only after the rounding, so that a carry is included: 9999999.6 at 7 digits has become
  // 1.000000e+07 and is written as 1E+07.
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  // Below 1 the zeros after the point count too: 1e-7 needs 6 zeros and 1 digit, which fit in 7,
  // while 1.5e-7 needs 8 places and takes the exponent form.
  bool plain = exponent >= 0 ? exponent + 1 <= precision : (-exponent - 1) + n <= precision;
  if (plain) {
    if (exponent < 0) return "." + std::string(-exponent - 1, '0') + digits;
    // 1500 has the digits "15" and exponent 3, so 4 - 2 = 2 zeros are put back.
    if (n <= exponent + 1) return digits + std::string(exponent + 1 - n, '0');
    // 249.5 has the digits "2495" and exponent 2, so the point goes in after three digits.
    return digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  std::string text = digits.substr(0, 1);
  if (n > 1) text += "." + digits.substr(1);
  text += exponentLetter;
  text += exponent < 0 ? '-' : '+';
  std::string expDigits = std::to_string(std::abs(exponent));
  if (expDigits.size() < 2) expDigits.insert(0, "0");
  return text + expDigits;
}

std::string SignedText(double value, int precision, char exponentLetter) {
  if (std::isnan(value)) return "0";
  std::string text = SignificantText(std::fabs(value), precision, exponentLetter);
  // -0.0 < 0 is false, so a negative zero gets no sign.
  return (value < 0 && text != "0") ? "-" + text : text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads sign, digits, decimal part and exponent (E or D) from the start of
// `text`; characters for which `ignored` is true are skipped anywhere. The first
// other character ends the number; no digits give 0.
template <typename Ignored>
double ScanNumber(std::string_view text, Ignored ignored) {
  size_t i = 0;
  // Returns -1 at the end of the text. Going through unsigned char keeps byte 0xFF apart from that
  // -1.
  auto peek = [&]() -> int {
    while (i < text.size() && ignored(text[i])) ++i;
    return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
  };
  bool negative = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++i;
  }
  std::string mantissa;
  int integerDigits = 0;  // significant digits before the point
  bool anyDigit = false;
  while (IsDigit(static_cast<char>(c = peek()))) {
    // Leading zeros are dropped so that integerDigits counts only digits that give the number its
    // size: "0007" leaves "7" and a count of 1.
    if (!mantissa.empty() || c != '0') {
      mantissa += static_cast<char>(c);
      ++integerDigits;
    }
    anyDigit = true;
    ++i;
  }
  if (c == '.') {
    ++i;
    mantissa += '.';
    while (IsDigit(static_cast<char>(c = peek()))) {
      mantissa += static_cast<char>(c);
      anyDigit = true;
      ++i;
    }
  }
  if (!anyDigit) return 0;
  long exponent = 0;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    size_t mark = ++i;
    bool expNegative = false;
    c = peek();
    if (c == '+' || c == '-') {
      expNegative = c == '-';
      ++i;
    }
    bool expDigits = false;
    while (IsDigit(static_cast<char>(c = peek()))) {
      // Growth stops at six digits, at most 999999. That is far outside the range of a double, and
      // the long cannot overflow however many digits follow.
      if (exponent < 100000) exponent = exponent * 10 + (c - '0');
      expDigits = true;
      ++i;
    }
    // An exponent letter without digits counts for nothing: "1E" and "1Ex" both give 1.
    if (!expDigits) {
      i = mark;
      exponent = 0;
    }
    if (expNegative) exponent = -exponent;
  }
  // "0" leaves the mantissa empty and "0." leaves only the point; from_chars needs at least one
  // digit.
  if (mantissa.empty() || mantissa == ".") mantissa = "0";
  // Rebuilt with 'e' because from_chars knows no D exponent; the sign stays out because it rejects
  // a leading '+'.
  std::string number = mantissa + "e" + std::to_string(exponent);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unchanged when out of range, so the size decides between too
    // large and too small: 1E400 gives 400 + 1 > 0, infinity; 1E-400 gives -399, zero.
    value = exponent + integerDigits > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

template <typename T>
T RoundSaturating(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<T>::min();
  constexpr double hi = std::numeric_limits<T>::max();
  // The limits are tested before the cast because converting a double outside the range of T is
  // undefined.
  if (value <= lo) return std::numeric_limits<T>::min();
  if (value >= hi) return std::numeric_limits<T>::max();
  double rounded = std::nearbyint(value);  // the default mode: halves to even
  if (rounded <= lo) return std::numeric_limits<T>::min();
  if (rounded >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

}  // namespace

std::string SingleText(float value) {
  // SignificantText needs a finite value: it searches for the 'e' of the exponent, which the text
  // of an infinity lacks.
  if (std::isinf(value)) value = value < 0 ? -FLT_MAX : FLT_MAX;
  return SignedText(value, 7, 'E');
}

std::string DoubleText(double value) {
  if (std::isinf(value)) value = value < 0 ? -DBL_MAX : DBL_MAX;
  return SignedText(value, 16, 'D');
}

std::string PlainNumber(int64_t value) {
  return std::to_string(value);
}

std::string SpacedNumber(int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string NumberText(float value) {
  std::string text = SingleText(value);
  // The text has at least one character, "0" if nothing else, so text[0] exists.
  return text[0] == '-' ? text : " " + text;
}

std::string LineNumber(float value) {
  return NumberText(value) + " ";
}

double ParseDropNumber(std::string_view text) {
  return ScanNumber(text, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

double ParseFieldNumber(std::string_view text) {
  // Only blanks in front are skipped. Inside the number nothing is ignored, so "10 5" gives 10
  // here but 105 in ParseDropNumber.
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return 0;
  return ScanNumber(text.substr(start), [](char) { return false; });
}

int16_t RoundToInt16(double value) {
  return RoundSaturating<int16_t>(value);
}

int32_t RoundToInt32(double value) {
  return RoundSaturating<int32_t>(value);
}

float ToSingle(double value) {
  if (std::isnan(value)) return 0;
  // Infinities are caught by these two comparisons as well, so the cast sees only values within
  // the float range.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace tangloom
