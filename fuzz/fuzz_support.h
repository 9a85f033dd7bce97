// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: a failing check that stops the run with
// a message, input splitting, and a scratch game directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

namespace tangloom::fuzz {

/// Prints `what` (and the offending bytes, escaped) and aborts, so libFuzzer
/// records the input as a crash.
[[noreturn]] void Fail(std::string_view what, std::string_view bytes = {});

/// Fail unless `condition` holds.
inline void Check(bool condition, std::string_view what, std::string_view bytes = {}) {
  if (!condition) Fail(what, bytes);
}

/// The input as a string.
inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

/// Cuts `bytes` into pieces whose lengths (1 to `longest`) are taken from the
/// bytes themselves, so the same input always splits the same way.
std::vector<std::string_view> Pieces(std::string_view bytes, size_t longest);

/// Bytes with controls and 8-bit characters as \xNN, for messages.
std::string Escaped(std::string_view bytes);

/// What a UTF-8 caller's typing gives back for bytes the door sent: bytes
/// 1-31 that a PC shows as glyphs arrive as characters that are never turned
/// back into control bytes; NUL, BEL, BS, TAB, LF, FF, CR, 26 and ESC stay.
inline std::string TypedBack(std::string_view sent) {
  std::string back;
  for (char c : sent) {
    const auto b = static_cast<uint8_t>(c);
    const bool control =
        b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 26 || b == 27;
    if (b >= 32 || control) back += c;
  }
  return back;
}

/// A scratch directory for a whole fuzzing run, emptied before each input and
/// removed when the program exits. Nothing in it survives one input.
class ScratchDir {
 public:
  const std::string& path() const { return dir_.path(); }
  /// Removes every file in the directory.
  void Empty() const;
  void Write(const std::string& name, std::string_view bytes) const { dir_.Write(name, bytes); }
  /// The file's bytes, or "" when missing.
  std::string Read(const std::string& name) const;

 private:
  testing::TempDir dir_;
};

}  // namespace tangloom::fuzz
