// SPDX-License-Identifier: MIT
#include "util/test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "util/utility.h"

namespace tangloom::util {

ClockReading TestDay() {
  return ClockReading::At(2024, 12, 21, 10, 11, 12, 0.25);
}

void GameDirTest::SetUp() {
  clock_ = [] { return TestDay(); };
}

std::string GameDirTest::PathOf(const std::string& name) const {
  return dir_ + "/" + name;
}

void GameDirTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream file(PathOf(name), std::ios::binary | std::ios::trunc);
  file << bytes;
  ASSERT_TRUE(file.good()) << name;
}

std::string GameDirTest::ReadFile(const std::string& name) const {
  std::ifstream file(PathOf(name), std::ios::binary);
  EXPECT_TRUE(file.is_open()) << name << " is missing";
  return std::string(std::istreambuf_iterator<char>(file), {});
}

bool GameDirTest::Exists(const std::string& name) const {
  return std::filesystem::exists(PathOf(name));
}

std::map<std::string, std::string> GameDirTest::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_regular_file() ? ReadFile(name) : "<directory>";
  }
  return files;
}

int GameDirTest::Run(const std::vector<std::string>& args) {
  return RunUtility(args, {GameDir(dir_), clock_, &out_, &err_, terminal_, utf8_});
}

std::string WithoutSysopLine(const std::string& err) {
  const size_t last = err.rfind("\ntglaux: ");
  if (last != std::string::npos && err.back() == '\n') return err.substr(0, last + 1);
  if (err.rfind("tglaux: ", 0) == 0) return "";
  return err;
}

}  // namespace tangloom::util
