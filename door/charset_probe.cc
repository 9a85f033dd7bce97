// SPDX-License-Identifier: MIT
#include "door/charset_probe.h"

#include <charconv>

#include "door/door.h"

namespace tangloom {

namespace {

constexpr char kEsc = '\x1b';
// Longer than any report: what grows past it is no report.
constexpr size_t kLongestReport = 16;
// "é" in UTF-8: one cell on a UTF-8 terminal, two (├⌐) on a code page 437
// one; neither byte is a C1 control to a Latin-1 terminal.
constexpr const char* kProbe = "\r\xC3\xA9\x1b[6n";
constexpr const char* kErase = "\r\x1b[K";
constexpr double kAnswerSeconds = 1;

std::optional<CursorReport> Parse(std::string_view params) {
  const size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  CursorReport report;
  const std::string_view row = params.substr(0, semicolon);
  const std::string_view col = params.substr(semicolon + 1);
  auto number = [](std::string_view text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value > 0;
  };
  if (!number(row, report.row) || !number(col, report.col)) return std::nullopt;
  return report;
}

}  // namespace

std::optional<CursorReport> CursorReportFilter::Take(uint8_t byte, std::deque<uint8_t>& out) {
  const char ch = static_cast<char>(byte);
  if (held_.empty()) {
    if (ch == kEsc) {
      held_ = ch;
    } else {
      out.push_back(byte);
    }
    return std::nullopt;
  }
  if (held_.size() == 1) {
    if (ch == '[') {
      held_ += ch;
      return std::nullopt;
    }
  } else if (((ch >= '0' && ch <= '9') || ch == ';') && held_.size() < kLongestReport) {
    held_ += ch;
    return std::nullopt;
  } else if (ch == 'R') {
    const std::optional<CursorReport> report = Parse(std::string_view(held_).substr(2));
    held_.clear();
    return report;
  }
  // Not a report after all: what was held goes on as it came.
  Release(out);
  return Take(byte, out);
}

void CursorReportFilter::Release(std::deque<uint8_t>& out) {
  for (char held : held_) out.push_back(static_cast<uint8_t>(held));
  held_.clear();
}

bool CallerSpeaksUtf8(Door& door) {
  DoorInput& input = door.input();
  input.WatchCursorReports();
  door.printer().Send(kProbe);
  const double deadline = door.clock().Monotonic() + kAnswerSeconds;
  std::optional<CursorReport> report = input.TakeCursorReport();
  while (!report && door.clock().Monotonic() < deadline) {
    input.WaitStep(deadline);
    report = input.TakeCursorReport();
  }
  door.printer().Send(kErase);
  return report && report->col == 2;
}

}  // namespace tangloom
