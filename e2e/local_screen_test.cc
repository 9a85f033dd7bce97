// SPDX-License-Identifier: MIT
// The sysop's screen against the caller's: after a full-screen ANSI display
// file and the Enter prompt, both show the same cells.
#include <gtest/gtest.h>

#include <string>

#include "door/testing/harness.h"
#include "e2e/caller_screen.h"
#include "testing/game_dir.h"

namespace tangloom::e2e {
namespace {

using tangloom::testing::DoorHarness;

// Row `row` of the local screen model differs from the caller's rendering:
// the first column that differs in character or colour, 0 for none.
int FirstDifference(const DoorHarness& h, const CallerScreen& caller, int row) {
  for (int col = 1; col <= 80; ++col) {
    const Cell& local = h.CellAt(row, col);
    const CallerCell remote = caller.CellAt(row, col);
    const std::string remoteChar = remote.chars.empty() ? " " : caller.Text(row, col, 1);
    if (Utf8(Cp437ToUnicode(local.ch)) != remoteChar) return col;
    // A blank shows no foreground.
    if (local.bg != remote.bg || (local.ch != ' ' && local.fg != remote.fg)) return col;
  }
  return 0;
}

std::string Unicode(const std::string& cp437) {
  std::string text;
  for (char c : cp437) text += Utf8(Cp437ToUnicode(static_cast<uint8_t>(c)));
  return text;
}

class LocalScreenTest : public ::testing::TestWithParam<const char*> {};

// The title, the announcements and the other prepared screens, each with the
// prompt under it, as the game shows them.
TEST_P(LocalScreenTest, FullScreenFileAndThePromptMatchTheCaller) {
  DoorHarness h;
  h.dir.Write(GetParam(),
              tangloom::testing::ReadFile(tangloom::testing::SampleDir() + "/" + GetParam()));
  h.RemoteCall();
  h.line.TypeAfter("Continue", "\r");
  h.Run([&] { h.door.ShowFile(std::string_view(GetParam()), 1); });
  CallerScreen caller(false);
  caller.Feed(h.line.output());
  // The text window; the local screen keeps rows 24 and 25 for the status line.
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(FirstDifference(h, caller, row), 0)
        << "row " << row << "\n local: " << Unicode(h.Row(row)) << "\ncaller: " << caller.Row(row);
  }
}

INSTANTIATE_TEST_SUITE_P(SampleScreens, LocalScreenTest,
                         ::testing::Values("scr001.dat", "scr003.dat", "scr004.dat", "scr005.dat",
                                           "scr006.dat", "scr007.dat"),
                         [](const auto& p) { return std::string(p.param).substr(0, 6); });

}  // namespace
}  // namespace tangloom::e2e
