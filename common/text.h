// SPDX-License-Identifier: MIT
// Small text helpers every layer shares (texts are code page 437 bytes; only
// ASCII letters change case and only blanks are trimmed).
#pragma once

#include <string>
#include <string_view>

namespace tangloom {

/// Without leading and trailing blanks.
std::string Trimmed(std::string_view text);
/// Without leading blanks.
std::string LeftTrimmed(std::string_view text);
/// Without trailing blanks.
std::string RightTrimmed(std::string_view text);
/// ASCII letters upper-cased, every other byte as it is.
std::string UpperCased(std::string_view text);
/// The last `n` characters (all of them when shorter).
std::string LastChars(std::string_view text, size_t n);
/// `text` without its last `n` characters (empty when shorter).
std::string WithoutLast(std::string_view text, size_t n);

}  // namespace tangloom
