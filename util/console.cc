// SPDX-License-Identifier: MIT
#include "util/console.h"

#include <algorithm>
#include <cctype>

#include "common/cp437.h"
#include "common/failure.h"
#include "common/files.h"

namespace tangloom::util {

// Writes lines and whole files to an output stream and, on a terminal, follows the cursor's row as
// it does so. What a terminal gets passes through Send, which shows the bytes to TrackRows and
// then writes them, converted to UTF-8 when asked; otherwise the bytes go straight to the stream.
// LeaveScreen relies on the rows counted so far, so it belongs after the rest of the output.
Console::Console(std::ostream& out, std::ostream& err, bool terminal, bool utf8)
    : out_(out), err_(err), terminal_(terminal), utf8_(terminal && utf8) {}

void Console::ClearScreen() {
  // ED 2J, then CUP to the top-left corner.
  Send("\x1b[2J\x1b[H");
}

void Console::PrintLineAt(int row, int col, std::string_view text) {
  if (terminal_) Send("\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H');
  PrintLine(text);
}

void Console::PrintLine(std::string_view text) {
  // Lines are written as they are; only the terminal's escapes go through Send.
  if (!terminal_) {
    out_ << text << '\n';
    return;
  }
  Send(text);
  Send("\n");
}

void Console::Type(const std::string& path, std::string_view name) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path, kMostWholeFileBytes);
  } catch (const FileError& e) {
    Complain(FailureText(e.code()) + " - " + std::string(name));
    return;
  }
  if (terminal_) {
    Send(bytes);
  } else {
    out_ << bytes;
  }
  out_.flush();
}

void Console::Complain(std::string_view line) {
  // What was printed before goes out first, so that the complaint follows it when both streams
  // share a screen.
  out_.flush();
  err_ << line << '\n';
  err_.flush();
}

void Console::LeaveScreen() {
  // After reaching row 22 and moving back to row 3, row_ is 3 and lowest_ 22, so the cursor is
  // sent to row 22.
  if (!terminal_ || row_ >= lowest_) return;
  Send("\x1b[" + std::to_string(lowest_) + ";1H");
}

// Only for a terminal: what is not one gets the bytes unchanged.
void Console::Send(std::string_view bytes) {
  if (!terminal_) return;
  TrackRows(bytes);
  if (utf8_) {
    out_ << Cp437ToUtf8(bytes);
  } else {
    out_ << bytes;
  }
}

void Console::TrackRows(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++row_;
    } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
        ++end;
      }
      // The bytes end inside an escape, which then moves nothing.
      if (end == bytes.size()) break;
      const std::string_view params = bytes.substr(i + 2, end - i - 2);
      // The first parameter: "12;40" gives 12, none gives 0, and the cap keeps long digit runs
      // from overflowing.
      int first = 0;
      for (char c : params.substr(0, params.find(';')))
        first = std::min(first * 10 + (c - '0'), 9999);
      switch (bytes[end]) {
        case 'H':
        case 'f':
          row_ = std::max(first, 1);
          break;
        case 'A':
          row_ = std::max(row_ - std::max(first, 1), 1);
          break;
        case 'B':
          row_ += std::max(first, 1);
          break;
        default:
          break;
      }
      // The loop's own step then passes the final letter.
      i = end;
    }
    lowest_ = std::max(lowest_, row_);
  }
}

}  // namespace tangloom::util
