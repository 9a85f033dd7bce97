// SPDX-License-Identifier: MIT
// Shared fixture of the utility's tests: a temporary game directory, a clock
// standing at a fixed date and captured console streams.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "testing/clock.h"
#include "testing/game_dir.h"
#include "util/game_dir.h"

namespace tangloom::util {

/// 21 December 2024, 10:11:12.25.
ClockReading TestDay();

using tangloom::testing::SteppingClock;

/// The utility's complaints without the sysop's log line that ends them
/// ("tglaux: FILE: what (hint)"), which the entry tests check by themselves.
std::string WithoutSysopLine(const std::string& err);

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string PathOf(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& bytes) const;
  /// The file's bytes; a missing file fails the test and gives "".
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// Every file of the directory with its bytes.
  std::map<std::string, std::string> Snapshot() const;
  /// Runs the utility in the directory with `clock_`, `out_`, `err_`.
  int Run(const std::vector<std::string>& args);

  tangloom::testing::GameDir game_;  // empty
  std::string dir_ = game_.path();
  ClockSource clock_;
  bool terminal_ = false;
  bool utf8_ = false;
  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace tangloom::util
