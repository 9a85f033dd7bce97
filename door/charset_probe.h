// SPDX-License-Identifier: MIT
// The start-up question to the caller's terminal: does it speak UTF-8 or
// code page 437? Asked with a cursor-position report, the way BBS packages
// detect terminals.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace tangloom {

class Door;

struct CursorReport {
  int row = 0;
  int col = 0;
};

/// Takes cursor-position reports (ESC [ row ; col R) out of the caller's
/// bytes, also when one is split across reads; every other byte passes on in
/// order. A report-shaped sequence with other numbers (garbled) is dropped too.
class CursorReportFilter {
 public:
  /// Passes `byte` (and what it shows not to be a report) on to `out`; the
  /// report it completes, if any.
  std::optional<CursorReport> Take(uint8_t byte, std::deque<uint8_t>& out);

 private:
  void Release(std::deque<uint8_t>& out);

  std::string held_;  // the start of what may be a report
};

/// Writes a short UTF-8 test text at column 1 and asks where the cursor went;
/// erases it again. True when the terminal moved one cell (UTF-8); false when
/// it moved two or more, or did not answer within a second (code page 437).
/// From here on reports never reach the input as typed keys.
bool CallerSpeaksUtf8(Door& door);

}  // namespace tangloom
