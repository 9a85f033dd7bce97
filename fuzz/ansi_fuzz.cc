// SPDX-License-Identifier: MIT
// The local console's ANSI interpreter over arbitrary bytes: the cursor stays
// on the screen, colours stay in range, and splitting the bytes across writes
// changes nothing (a sequence may arrive in pieces).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/ansi.h"

namespace tangloom::fuzz {
namespace {

void CheckState(const Screen& screen, int top, int bottom, const std::string& bytes) {
  Check(screen.cursorRow() >= 1 && screen.cursorRow() <= Screen::kRows, "cursor row off the screen",
        bytes);
  Check(screen.cursorCol() >= 1 && screen.cursorCol() <= Screen::kCols,
        "cursor column off the screen", bytes);
  Check(screen.windowTop() == top && screen.windowBottom() == bottom, "the text window moved",
        bytes);
}

// The whole-screen checks run outside coverage: their comparisons say nothing
// about the interpreter and would only slow the run.
#define TANGLOOM_NO_COVERAGE __attribute__((no_sanitize("coverage")))

TANGLOOM_NO_COVERAGE void CheckCells(const Screen& screen, const std::string& bytes) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      Check(cell.fg <= 15 && cell.bg <= 7, "a cell colour out of range", bytes);
    }
  }
}

TANGLOOM_NO_COVERAGE bool Same(const Screen& a, const Screen& b) {
  if (a.cursorRow() != b.cursorRow() || a.cursorCol() != b.cursorCol()) return false;
  if (a.bells() != b.bells()) return false;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) return false;
    }
  }
  return true;
}

void Run(const std::string& bytes, int top, int bottom) {
  Screen whole;
  whole.SetWindow(top, bottom);
  AnsiInterpreter wholeAnsi(whole);
  wholeAnsi.Write(bytes);
  CheckState(whole, top, bottom, bytes);
  CheckCells(whole, bytes);

  Screen pieces;
  pieces.SetWindow(top, bottom);
  AnsiInterpreter piecesAnsi(pieces);
  for (std::string_view piece : Pieces(bytes, 7)) {
    piecesAnsi.Write(piece);
    CheckState(pieces, top, bottom, bytes);
  }
  Check(Same(whole, pieces), "split writes left another screen than one write", bytes);

  // Byte by byte, with plain writes and cursor moves of the door in between
  // at line ends: the interpreter keeps its state across them.
  Screen mixed;
  mixed.SetWindow(top, bottom);
  AnsiInterpreter mixedAnsi(mixed);
  for (char c : bytes) {
    mixedAnsi.Write(std::string_view(&c, 1));
    CheckState(mixed, top, bottom, bytes);
    if (c == '\n') {
      mixed.Write("|");
      mixed.MoveCursor(mixed.cursorRow(), mixed.cursorCol());
      CheckState(mixed, top, bottom, bytes);
    }
  }
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = tangloom::fuzz::Bytes(data, size);
  // The whole screen, the door's text window above the status lines, and a
  // small window in the middle.
  tangloom::fuzz::Run(bytes, 1, 25);
  tangloom::fuzz::Run(bytes, 1, 23);
  tangloom::fuzz::Run(bytes, 5, 9);
  return 0;
}
