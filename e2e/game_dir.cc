#include "e2e/game_dir.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tangloom::e2e {

namespace fs = std::filesystem;

namespace {

tm LocalNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local;
}

// The quoted fields of a word-list line: "WORD","CLUE".
std::vector<std::string> QuotedFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while ((at = line.find('"', at)) != std::string::npos) {
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    fields.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return fields;
}

std::string Sorted(std::string letters) {
  std::sort(letters.begin(), letters.end());
  return letters;
}

}  // namespace

std::string SourceDir() {
  const char* source = std::getenv("TANGLOOM_SOURCE_DIR");
  return source != nullptr ? source : TANGLOOM_DEFAULT_SOURCE_DIR;
}

std::string SampleDir() {
  return SourceDir() + "/sample";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tangloom-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::Read(const std::string& name) const {
  return ReadFile(File(name));
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  const fs::path file = File(name);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

bool TempDir::Exists(const std::string& name) const {
  return fs::exists(File(name));
}

GameDir::GameDir(const std::string& from) {
  fs::copy(from, path(), fs::copy_options::recursive);
}

std::string GameDir::RemoteNode(const std::string& node, const std::string& caller) const {
  std::vector<std::string> doorSys = Lines(Read("DOOR.SYS"));
  doorSys.at(0) = "COM1:";
  doorSys.at(9) = caller;
  Write(node + "/DOOR.SYS", WithCrlf(doorSys));
  std::vector<std::string> config = Lines(Read("door.cfg"));
  config.at(0) = node + "/DOOR.SYS";
  Write(node + "/door.cfg", WithCrlf(config));
  return node + "/door.cfg";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string WithCrlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Today() {
  const tm local = LocalNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

int ThisMonth() {
  return LocalNow().tm_mon + 1;
}

int MinuteOfDay() {
  const tm local = LocalNow();
  return local.tm_hour * 60 + local.tm_min;
}

std::vector<std::string> MinutesLeftTexts(int entry, int start, int end) {
  if (end < start) end += 1440;
  std::vector<std::string> texts;
  for (int used = 0; used <= end - start; ++used) texts.push_back(std::to_string(entry - used));
  return texts;
}

WordLists::WordLists(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 9 || name.rfind("WORD", 0) != 0 || !name.ends_with(".TXT")) continue;
    for (const std::string& line : Lines(ReadFile(entry.path().string()))) {
      const std::vector<std::string> fields = QuotedFields(line);
      if (fields.size() != 2) continue;
      words_.emplace(Sorted(fields[0]), std::make_pair(fields[0], fields[1]));
    }
  }
}

std::string WordLists::Solve(const std::string& shuffled, const std::string& clue) const {
  const auto [first, last] = words_.equal_range(Sorted(shuffled));
  for (auto it = first; it != last; ++it) {
    if (it->second.second == clue) return it->second.first;
  }
  return {};
}

}  // namespace tangloom::e2e
