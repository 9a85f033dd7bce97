// SPDX-License-Identifier: MIT
// Whole door calls on the fakes, for the fuzz targets of the door's start-up
// and its input and display routines.
#pragma once

#include <string>

#include "door/door.h"
#include "door/testing/harness.h"
#include "fuzz/fuzz_support.h"

namespace tangloom::fuzz {

/// The door cursor stays where the door may put it: rows 1 to 23 (the status
/// lines below are not the door's), columns 1 to 80; the local screen's
/// cursor stays on the screen.
inline void CheckCursors(testing::DoorHarness& h, const std::string& bytes) {
  Check(h.door.printer().CursorRow() >= 1 && h.door.printer().CursorRow() <= 23,
        "the door's cursor row left 1-23", bytes);
  Check(h.door.printer().CursorCol() >= 1 && h.door.printer().CursorCol() <= 80,
        "the door's cursor column left 1-80", bytes);
  const Screen& screen = h.door.screen();
  Check(screen.cursorRow() >= 1 && screen.cursorRow() <= Screen::kRows && screen.cursorCol() >= 1 &&
            screen.cursorCol() <= Screen::kCols,
        "the local cursor left the screen", bytes);
}

/// A path that names a file inside the call's directory.
inline bool StaysInside(const std::string& path) {
  return path.find_first_of("/\\") == std::string::npos && path != "." && path != "..";
}

}  // namespace tangloom::fuzz
