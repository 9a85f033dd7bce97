// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tangloom::fuzz {

void Fail(std::string_view what, std::string_view bytes) {
  std::fprintf(stderr, "\n*** fuzz check failed: %.*s\n", static_cast<int>(what.size()),
               what.data());
  if (!bytes.empty()) {
    // The cut to 512 bytes comes before escaping, so the printed text can reach 2048 characters.
    std::string shown = Escaped(bytes.substr(0, 512));
    std::fprintf(stderr, "*** bytes: \"%s\"%s\n", shown.c_str(), bytes.size() > 512 ? "..." : "");
  }
  // abort() need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// The views point into the caller's buffer, which must outlive them; `longest` must not be 0, as
// it is a divisor.
std::vector<std::string_view> Pieces(std::string_view bytes, size_t longest) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // The length byte stays part of its piece: with `longest` 4, 'A' (65) gives 1 + 65 % 4 = 2
    // bytes.
    size_t length = 1 + static_cast<unsigned char>(bytes[pos]) % longest;
    length = std::min(length, bytes.size() - pos);
    pieces.push_back(bytes.substr(pos, length));
    pos += length;
  }
  return pieces;
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Backslash and quote are escaped too, keeping the quoted output unambiguous.
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

void ScratchDir::Empty() const {
  std::error_code ec;
  // A failed open sets `ec` and skips the loop.
  for (const auto& entry : std::filesystem::directory_iterator(path(), ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
  if (ec) Fail("cannot list the scratch directory");
}

std::string ScratchDir::Read(const std::string& name) const {
  try {
    return dir_.Read(name);
  } catch (const std::runtime_error&) {
    return {};
  }
}

}  // namespace tangloom::fuzz
