// SPDX-License-Identifier: MIT
// The number forms: parsing arbitrary text, formatting arbitrary values, and
// the round trips the data files rely on (a value written with Write record
// or into a drop file reads back as nearly the same value).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "common/numbers.h"
#include "fuzz/fuzz_support.h"

namespace tangloom::fuzz {
namespace {

bool Near(double got, double want, double relative, double absolute) {
  if (std::isinf(want) || std::isinf(got)) return got == want;
  return std::fabs(got - want) <= relative * std::fabs(want) + absolute;
}

// The written forms: digits, at most one point, an exponent letter with a sign
// and at least two digits; no leading zero before the point, no trailing zeros
// after it, no point at the end.
void CheckForm(const std::string& text, int precision, char letter, const std::string& bytes) {
  Check(!text.empty(), "an empty number text", bytes);
  std::string body = text[0] == '-' ? text.substr(1) : text;
  Check(!body.empty() && body != "-", "a bare sign", bytes + " -> " + text);
  if (text[0] == '-') Check(body != "0", "minus zero written as -0", bytes + " -> " + text);
  size_t e = body.find(letter);
  std::string mantissa = body.substr(0, e);
  if (e != std::string::npos) {
    std::string exponent = body.substr(e + 1);
    Check(exponent.size() >= 3 && (exponent[0] == '+' || exponent[0] == '-'),
          "a malformed exponent", bytes + " -> " + text);
    Check(exponent.find_first_not_of("0123456789", 1) == std::string::npos, "a malformed exponent",
          bytes + " -> " + text);
  }
  Check(mantissa.find_first_not_of("0123456789.") == std::string::npos,
        "a stray character in a number text", bytes + " -> " + text);
  size_t point = mantissa.find('.');
  Check(point == std::string::npos || mantissa.find('.', point + 1) == std::string::npos,
        "two points", bytes + " -> " + text);
  if (mantissa != "0") {
    Check(mantissa[0] != '0', "a leading zero", bytes + " -> " + text);
  }
  if (point != std::string::npos) {
    Check(mantissa.back() != '0' && mantissa.back() != '.', "a trailing zero or point",
          bytes + " -> " + text);
  }
  // Plain forms may carry zeros that are not significant (1500, .005).
  int significant = 0;
  std::string stripped;
  for (char c : mantissa) {
    if (c != '.') stripped += c;
  }
  size_t first = stripped.find_first_not_of('0');
  size_t last = stripped.find_last_not_of('0');
  if (first != std::string::npos) significant = static_cast<int>(last - first + 1);
  Check(significant <= precision, "more significant digits than the form has",
        bytes + " -> " + text);
}

void CheckRounding(double value, const std::string& bytes) {
  const int32_t i32 = RoundToInt32(value);
  const int16_t i16 = RoundToInt16(value);
  if (std::isnan(value)) {
    Check(i32 == 0 && i16 == 0, "NaN did not round to 0", bytes);
    return;
  }
  auto check = [&](double rounded, double lo, double hi) {
    if (value <= lo) {
      Check(rounded == lo, "no saturation at the lower limit", bytes);
    } else if (value >= hi) {
      Check(rounded == hi, "no saturation at the upper limit", bytes);
    } else {
      Check(std::fabs(rounded - value) <= 0.5, "rounded further than a half", bytes);
      if (std::fabs(rounded - value) == 0.5) {
        Check(std::fmod(rounded, 2.0) == 0, "a half not rounded to even", bytes);
      }
    }
  };
  check(i32, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  check(i16, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
}

// A single value written and read back.
void CheckSingle(float single, const std::string& bytes) {
  const std::string text = SingleText(single);
  if (std::isnan(single)) {
    Check(text == "0", "NaN not written as 0", bytes);
    return;
  }
  CheckForm(text, 7, 'E', bytes);
  const double back = ParseFieldNumber(text);
  Check(back == ParseDropNumber(text), "the two readers differ on a written single",
        bytes + " -> " + text);
  const float want = std::isinf(single) ? (single < 0 ? -FLT_MAX : FLT_MAX) : single;
  // 7 digits hold a float to within half a unit in the 7th digit.
  Check(Near(ToSingle(back), want, 1e-6, FLT_TRUE_MIN), "a single did not read back",
        bytes + " -> " + text);
  const std::string spaced = NumberText(single);
  Check(spaced == (text[0] == '-' ? text : " " + text), "Number text is not the sign and digits",
        bytes);
  Check(LineNumber(single) == spaced + " ", "a line number lacks its trailing blank", bytes);
}

// A double value written in the drop files' form and read back.
void CheckDouble(double value, const std::string& bytes) {
  const std::string text = DoubleText(value);
  if (std::isnan(value)) {
    Check(text == "0", "NaN not written as 0", bytes);
    return;
  }
  CheckForm(text, 16, 'D', bytes);
  const double back = ParseDropNumber(text);
  Check(back == ParseFieldNumber(text), "the two readers differ on a written double",
        bytes + " -> " + text);
  double want = std::isinf(value) ? (value < 0 ? -DBL_MAX : DBL_MAX) : value;
  // Subnormal doubles may read as 0 (the parser flushes what underflows).
  // 16 digits of a value beyond 1.797693134862315E+308 round past the largest
  // double, and such a text reads as infinite.
  if (std::isinf(back) && std::fabs(want) > 1.797693134862315e308) return;
  Check(Near(back, want, 1e-15, DBL_MIN), "a double did not read back", bytes + " -> " + text);
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom;
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);

  // The input as number text.
  const double field = ParseFieldNumber(bytes);
  const double drop = ParseDropNumber(bytes);
  Check(!std::isnan(field) && !std::isnan(drop), "a parsed number is NaN", bytes);
  CheckRounding(field, bytes);
  CheckRounding(drop, bytes);
  CheckSingle(ToSingle(field), bytes);
  CheckSingle(ToSingle(drop), bytes);
  CheckDouble(field, bytes);
  CheckDouble(drop, bytes);

  // The input's first bytes as raw values: NaNs, infinities, subnormals.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckRounding(raw, bytes);
    CheckDouble(raw, bytes);
    CheckSingle(ToSingle(raw), bytes);
  }
  if (size >= sizeof(float)) {
    float raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckSingle(raw, bytes);
  }
  if (size >= sizeof(int64_t)) {
    int64_t raw;
    std::memcpy(&raw, data, sizeof raw);
    const std::string plain = PlainNumber(raw);
    Check(ParseFieldNumber(plain) == static_cast<double>(raw), "a plain number did not read back",
          bytes);
    Check(SpacedNumber(raw) == (raw < 0 ? plain : " " + plain), "a spaced number is misformed",
          bytes);
  }
  return 0;
}
