// SPDX-License-Identifier: MIT
// Read field (as text and as a number) and Read line over arbitrary file
// bytes. Reading on until "Input past end of file" is the expected end; any
// other exception, a crash, or a read that consumes nothing is a fault.
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/textrec.h"
#include "fuzz/fuzz_support.h"

namespace tangloom::fuzz {
namespace {

const std::string kPath = "fuzz.dat";

enum class Op { kText, kNumber, kLine };

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// The lines of `bytes` as the reader's contract puts it: CR LF, a lone CR and
// a lone LF each end a line, NUL is dropped, and the end of the file ends the
// last line when it has no line end.
std::vector<std::string> ExpectedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::string line;
    while (pos < bytes.size() && !IsLineEnd(bytes[pos])) {
      if (bytes[pos] != '\0') line += bytes[pos];
      ++pos;
    }
    if (pos < bytes.size()) {
      if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ++pos;
      ++pos;
    }
    lines.push_back(line);
  }
  return lines;
}

// One pass of reads in the order `next` gives, until the end of the file.
template <typename NextOp>
void ReadAll(const std::string& bytes, NextOp next) {
  RecordReader in(bytes, kPath);
  // Every read consumes at least one byte, so there are never more reads
  // than bytes before the end of the file is met.
  size_t reads = 0;
  for (;;) {
    const bool atEnd = in.AtEnd();
    const Op op = next(reads);
    try {
      switch (op) {
        case Op::kText:
          in.ReadText();
          break;
        case Op::kNumber: {
          double value = in.ReadNumber();
          Check(!std::isnan(value), "Read field gave NaN", bytes);
          break;
        }
        case Op::kLine: {
          std::string line = in.ReadLine();
          Check(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
                "Read line kept a CR, LF or NUL", bytes);
          break;
        }
      }
    } catch (const FileError& e) {
      Check(e.code() == ErrorCode::kInputPastEnd, "a FileError other than input past end", bytes);
      Check(e.path() == kPath, "the FileError names another file", bytes);
      return;
    }
    Check(!atEnd, "a read at the end of the file did not fail", bytes);
    ++reads;
    Check(reads <= bytes.size(), "more reads than bytes: a read consumed nothing", bytes);
  }
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);
  try {
    ReadAll(bytes, [](size_t) { return Op::kText; });
    ReadAll(bytes, [](size_t) { return Op::kNumber; });
    // The score table's layout: a count, then name, date and score records.
    ReadAll(bytes, [](size_t i) {
      if (i == 0) return Op::kNumber;
      return (i - 1) % 3 == 2 ? Op::kNumber : Op::kText;
    });
    // Mixed reads, the order taken from the bytes.
    ReadAll(bytes, [&bytes](size_t i) {
      if (bytes.empty()) return Op::kText;
      return static_cast<Op>(static_cast<unsigned char>(bytes[i % bytes.size()]) % 3);
    });

    // Read line alone: exactly the lines of the file, then past end.
    const std::vector<std::string> expected = ExpectedLines(bytes);
    tangloom::RecordReader in(bytes, "fuzz.dat");
    for (const std::string& line : expected) {
      Check(in.ReadLine() == line, "Read line differs from the file's lines", bytes);
    }
    Check(in.AtEnd(), "bytes left after the last line", bytes);
    bool pastEnd = false;
    try {
      in.ReadLine();
    } catch (const tangloom::FileError& e) {
      pastEnd = e.code() == tangloom::ErrorCode::kInputPastEnd;
    }
    Check(pastEnd, "Read line after the last line did not fail with input past end", bytes);
  } catch (const std::exception& e) {
    Fail(std::string("unexpected exception: ") + e.what(), bytes);
  }
  return 0;
}
