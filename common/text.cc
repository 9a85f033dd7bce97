// SPDX-License-Identifier: MIT
#include "common/text.h"

namespace tangloom {

std::string Trimmed(std::string_view text) {
  return RightTrimmed(LeftTrimmed(text));
}

std::string LeftTrimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // substr would throw if given npos, so a text of blanks only is answered before it.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string RightTrimmed(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // A plain range test, not toupper, keeps bytes above 127 unchanged in any locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string LastChars(std::string_view text, size_t n) {
  // The size is compared first because size() - n is unsigned and would wrap around for a larger
  // n: 3 - 5 is a huge number.
  return std::string(n >= text.size() ? text : text.substr(text.size() - n));
}

std::string WithoutLast(std::string_view text, size_t n) {
  return std::string(n >= text.size() ? std::string_view() : text.substr(0, text.size() - n));
}

}  // namespace tangloom
