#include "util/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "util/utility.h"

namespace tangloom::util {

ClockReading TestDay() {
  return ClockReading::At(2024, 12, 21, 10, 11, 12, 0.25);
}

ClockSource SteppingClock(ClockReading start, double stepSeconds) {
  auto next = std::make_shared<ClockReading>(start);
  return [next, stepSeconds] {
    ClockReading now = *next;
    *next = AddSeconds(now, stepSeconds);
    return now;
  };
}

void GameDirTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tglaux.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  clock_ = [] { return TestDay(); };
}

void GameDirTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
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
  return RunUtility(args, {GameDir(dir_), clock_, &out_, &err_, terminal_});
}

}  // namespace tangloom::util
