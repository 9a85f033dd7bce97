// SPDX-License-Identifier: MIT
// Helpers shared by the start-up, drop-file, error and exit tests: the
// hand-written fixtures of door/testdata, hand-placed binary records, and the
// drop-file readers run on files in memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "common/text.h"
#include "door/door.h"
#include "door/dropkinds.h"
#include "door/testing/harness.h"

namespace tangloom::testing {

/// A fixture of door/testdata, as stored (LF line ends).
inline std::string Fixture(const std::string& name) {
  const char* source = std::getenv("TANGLOOM_SOURCE_DIR");
  const std::filesystem::path dir =
      source != nullptr ? std::filesystem::path(source) / "door" / "testdata"
                        : std::filesystem::path(__FILE__).parent_path().parent_path() / "testdata";
  std::ifstream in(dir / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// LF line ends replaced by `end` ("\r\n", "\r" or "\n").
inline std::string WithLineEnds(std::string_view text, std::string_view end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

/// The first `count` lines of an LF text.
inline std::string FirstLines(std::string_view text, int count) {
  size_t pos = 0;
  for (int n = 0; n < count && pos < text.size(); ++n) {
    const size_t end = text.find('\n', pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
  }
  return std::string(text.substr(0, pos));
}

/// Line `n` (from 1) of an LF text replaced.
inline std::string WithLine(std::string_view text, int n, std::string_view line) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
  const size_t end = text.find('\n', start);
  return std::string(text.substr(0, start)) + std::string(line) + std::string(text.substr(end));
}

/// A door configuration of four lines naming the drop file.
inline std::string Configuration(std::string_view dropPath,
                                 std::string_view bbsName = "Word Works") {
  return Crlf(std::string(dropPath) + "\n" + std::string(bbsName) + "\nfree text 3\nfree text 4\n");
}

inline DoorOptions Options(std::string tail) {
  DoorOptions options;
  options.commandTail = std::move(tail);
  return options;
}

// ---- Binary records ----

inline void Place(std::string& record, size_t offset, std::string_view bytes) {
  record.replace(offset, bytes.size(), bytes);
}

inline std::string Int16Bytes(int value) {
  const auto v = static_cast<uint16_t>(value);
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline std::string Int32Bytes(int64_t value) {
  auto v = static_cast<uint32_t>(value);
  std::string bytes;
  for (int i = 0; i < 4; ++i, v >>= 8) bytes += static_cast<char>(v & 0xFF);
  return bytes;
}

/// A text padded with `pad` to `width` bytes.
inline std::string Padded(std::string_view text, size_t width, char pad = ' ') {
  std::string out(text);
  out.resize(width, pad);
  return out;
}

// ---- A PCBOARD.SYS call, hand-placed field by field ----

// PCBOARD.SYS with every field hand-placed; the bytes no field covers hold
// 0xAA, and bytes follow the record, so that a write-back touching anything
// else shows.
inline std::string PcboardSys(std::string_view speed = "9600", int userRecord = 2) {
  std::string r(128, '\xAA');
  Place(r, 0, "-1");
  Place(r, 2, " 0");
  Place(r, 4, "-1");
  Place(r, 6, "xx");  // neither "-1" nor " 0"
  Place(r, 8, "X");
  Place(r, 9, "-1");
  Place(r, 11, "Y");
  Place(r, 12, "1");
  Place(r, 13, "38400");
  Place(r, 18, Padded(speed, 5));
  Place(r, 23, Int16Bytes(userRecord));
  Place(r, 25, Padded("  JANE", 15));
  Place(r, 40, Padded("PASSWORD", 12));
  Place(r, 52, Int16Bytes(960));
  Place(r, 54, Int16Bytes(20));
  Place(r, 56, "16:00");
  Place(r, 61, Int16Bytes(120));
  Place(r, 63, Int16Bytes(500));
  Place(r, 65, "3");
  Place(r, 84, Padded("JANE DOE", 25));
  Place(r, 109, Int16Bytes(90));
  Place(r, 111, std::string(1, '\x04'));
  Place(r, 125, "1");
  return r + "BYTES AFTER THE RECORD";
}

// PCBOARD.DAT: line 29 names the user file.
inline std::string PcboardDat(int lines = 90, std::string_view end = "\r\n") {
  std::string text;
  for (int n = 1; n <= lines; ++n) {
    text += (n == 29 ? std::string("PCBUSERS") : "setting " + std::to_string(n)) + std::string(end);
  }
  return text;
}

// The BBS user file: record 2 is the caller's, record 1 someone else's.
inline std::string UsersFile() {
  std::string u(400, '.');
  Place(u, 25, Padded("SPRINGFIELD", 24));
  Place(u, 61, Padded("217-555-0199", 13));
  Place(u, 74, Padded("217-555-0101", 13));
  Place(u, 87, "261220");
  Place(u, 98, "Y");
  Place(u, 99, "Z");
  Place(u, 101, "261219");
  Place(u, 107, std::string(1, static_cast<char>(110)));
  Place(u, 108, Int16Bytes(42));
  Place(u, 110, std::string(1, static_cast<char>(24)));
  Place(u, 111, Int16Bytes(12));
  Place(u, 113, Int16Bytes(34));
  Place(u, 123, Padded("Plays a lot", 30));
  Place(u, 183, Int16Bytes(15));
  Place(u, 185, "991231");
  return std::string(400, 'z') + u;
}

// USERS.SYS, its texts padded with zero bytes.
inline std::string UsersSys() {
  const char zero = '\0';
  std::string r(258, '\x55');
  Place(r, 39, std::string(1, zero));
  Place(r, 40, Padded("JOHN DOE", 26, zero));
  Place(r, 66, Padded("ANYTOWN", 25, zero));
  Place(r, 91, Padded("PW", 13, zero));
  Place(r, 104, Padded("555-0000", 14));
  Place(r, 118, Padded("555-1111", 14));
  Place(r, 140, std::string(1, '\x01'));
  Place(r, 141, "Z");
  Place(r, 145, Int16Bytes(-10));
  Place(r, 147, Int16Bytes(42));
  Place(r, 149, std::string(1, static_cast<char>(24)));
  Place(r, 150, Int16Bytes(5));
  Place(r, 152, Int16Bytes(6));
  Place(r, 154, Int32Bytes(100000));
  Place(r, 158, Padded("COMMENT", 31, zero));
  Place(r, 220, Int16Bytes(30));
  Place(r, 226, Int16Bytes(3));
  Place(r, 228, Int32Bytes(2000000));
  Place(r, 232, Int32Bytes(3000000));
  Place(r, 236, std::string(1, zero));
  Place(r, 250, Int32Bytes(40000));
  Place(r, 254, Int32Bytes(7));
  return r + "MORE";
}

// ---- The readers on files in memory ----

using Files = std::vector<std::pair<std::string, std::string>>;

/// The files as a reader's source. A path finds its file whatever its letter
/// case and whether it is written with a backslash or "/", as the door's resolver
/// finds it on disk; FileError 53 for any other path.
inline FileSource InMemory(Files files) {
  auto key = [](std::string_view path) {
    std::string k = UpperCased(path);
    for (char& c : k) {
      if (c == '\\') c = '/';
    }
    return k;
  };
  return [files = std::move(files), key](const std::string& path) -> std::string {
    for (const auto& [name, bytes] : files) {
      if (key(name) == key(path)) return bytes;
    }
    throw FileError(ErrorCode::kFileNotFound, path);
  };
}

/// The drop file of the configuration line `dropPath` read as start-up reads
/// it, with the files of its kind, at the test clock's start.
inline DropRead ReadCall(std::string_view dropPath, Files files,
                         const ClockReading& now = DefaultStart()) {
  CallInfo call;
  call.dropFilePath = UpperCased(Trimmed(dropPath));
  const DropKindRow* kind = DropKindRowOf(call.dropFilePath);
  if (kind == nullptr) throw std::runtime_error("no kind for " + call.dropFilePath);
  return ReadDropFiles(*kind, call, now, InMemory(std::move(files)));
}

/// The call record of a reading that gave one; a failure is thrown, which
/// fails the test.
inline CallInfo CallOf(const DropRead& read) {
  if (const auto* failure = std::get_if<DropFailure>(&read)) {
    throw std::runtime_error("no call: error " + std::to_string(static_cast<int>(failure->code)) +
                             " in line " + std::to_string(failure->line) + " \"" + failure->notice +
                             "\"");
  }
  return std::get<CallInfo>(read);
}

/// The JAMBLN.ERR of a test directory ("" when there is none).
inline std::string ErrorLog(const DoorHarness& h) {
  return h.dir.Exists("JAMBLN.ERR") ? h.dir.Read("JAMBLN.ERR") : "";
}

}  // namespace tangloom::testing
