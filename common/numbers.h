// SPDX-License-Identifier: MIT
// Number forms shared by the data files, the drop files and the screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tangloom {

/// A single-precision value as Write record writes it: 7 significant digits,
/// plain digits when the exponent fits ("100", "0", "1500", ".5", "-5",
/// "249.5"), otherwise exponent form ("1.234568E+07", "1E-08").
std::string SingleText(float value);

/// The drop files' double form: up to 16 significant digits, no trailing
/// zeros, no point for whole values, no 0 before the point (".5", "-.25").
std::string DoubleText(double value);

/// Plain number: digits, "-" in front when negative.
std::string PlainNumber(int64_t value);

/// Spaced number: a blank in front when not negative ("5" -> " 5", -5 -> "-5").
std::string SpacedNumber(int64_t value);

/// Number text of a single-precision value: sign position and digits, no
/// trailing blank (100 -> " 100", -5 -> "-5", 249.5 -> " 249.5").
std::string NumberText(float value);

/// A number placed in a Write line: Number text plus one trailing blank.
std::string LineNumber(float value);

/// The drop files' number rule: blanks, tabs and line feeds anywhere are
/// ignored; sign, digits, decimal part, exponent with E or D; the first other
/// character ends it; no number gives 0.
double ParseDropNumber(std::string_view text);

/// Read field's numeric rule: the text is read as a decimal number (sign,
/// digits, point, exponent); text that does not begin with a number gives 0.
double ParseFieldNumber(std::string_view text);

/// Rounding to the field's type: halves to even, saturating at the limits.
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);
/// Single precision of a value read from a file (saturating at the float range).
float ToSingle(double value);

}  // namespace tangloom
