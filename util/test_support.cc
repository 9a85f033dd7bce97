// SPDX-License-Identifier: MIT
#include "util/test_support.h"

#include <filesystem>
#include <optional>

#include "util/utility.h"

namespace tangloom::util {

// Gives the tests a fixed day and thin helpers over a temporary game directory. SetUp installs
// that day as the clock, and Run builds a new setup from the fixture's current members, so changes
// to clock_ or terminal_ count from the next Run. Output gathers in the same streams over repeated
// runs.
ClockReading TestDay() {
  return ClockReading::At(2024, 12, 21, 10, 11, 12, 0.25);
}

void GameDirTest::SetUp() {
  clock_ = [] { return TestDay(); };
}

std::string GameDirTest::PathOf(const std::string& name) const {
  return game_.File(name);
}

void GameDirTest::WriteFile(const std::string& name, const std::string& bytes) const {
  game_.Write(name, bytes);
}

std::string GameDirTest::ReadFile(const std::string& name) const {
  const std::optional<std::string> bytes = game_.ReadIfThere(name);
  EXPECT_TRUE(bytes) << name << " is missing";
  return bytes.value_or("");
}

bool GameDirTest::Exists(const std::string& name) const {
  return game_.Exists(name);
}

std::map<std::string, std::string> GameDirTest::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    // Subdirectories get only a marker, so changes inside them do not show.
    files[name] = entry.is_regular_file() ? ReadFile(name) : "<directory>";
  }
  return files;
}

int GameDirTest::Run(const std::vector<std::string>& args) {
  return RunUtility(args, {GameDir(dir_), clock_, &out_, &err_, terminal_, utf8_});
}

std::string WithoutSysopLine(const std::string& err) {
  // Cutting after the line feed keeps the complaint's own line end: "Disk full\ntglaux: x\n" gives
  // "Disk full\n".
  const size_t last = err.rfind("\ntglaux: ");
  if (last != std::string::npos && err.back() == '\n') return err.substr(0, last + 1);
  if (err.rfind("tglaux: ", 0) == 0) return "";
  return err;
}

}  // namespace tangloom::util
