// SPDX-License-Identifier: MIT
#include "e2e/game_dir.h"

#include <algorithm>
#include <filesystem>

namespace tangloom::e2e {

namespace fs = std::filesystem;

namespace {

// The quoted fields of a word-list line: "WORD","CLUE".
std::vector<std::string> QuotedFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  // Whatever lies between quoted fields is skipped, and an unclosed quote ends the scan, keeping
  // the fields found so far.
  while ((at = line.find('"', at)) != std::string::npos) {
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    fields.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return fields;
}

// Words with the same letters get the same key: TAC and CAT both give ACT. Blanks count as letters
// and sort first.
std::string Sorted(std::string letters) {
  std::sort(letters.begin(), letters.end());
  return letters;
}

}  // namespace

std::vector<std::string> MinutesLeftTexts(int entry, int start, int end) {
  // An end before the start means the call crossed midnight: 1439 to 1 becomes 1439 to 1441, so an
  // entry of 30 gives 30, 29 and 28.
  if (end < start) end += 1440;
  std::vector<std::string> texts;
  for (int used = 0; used <= end - start; ++used) texts.push_back(std::to_string(entry - used));
  return texts;
}

WordLists::WordLists(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Nine characters leave at least one between the prefix and the extension.
    if (name.size() < 9 || name.rfind("WORD", 0) != 0 || !name.ends_with(".TXT")) continue;
    for (const std::string& line : Lines(ReadFile(entry.path().string()))) {
      const std::vector<std::string> fields = QuotedFields(line);
      if (fields.size() != 2) continue;
      words_.emplace(Sorted(fields[0]), std::make_pair(fields[0], fields[1]));
    }
  }
}

std::string WordLists::Solve(const std::string& shuffled, const std::string& clue) const {
  // Blanks the shuffle put at the end read from the screen as nothing.
  for (std::string letters = shuffled; letters.size() <= 12; letters += ' ') {
    // Each pass tries one more trailing blank, up to 12 characters in all; the clue then decides
    // between words sharing the letters.
    const auto [first, last] = words_.equal_range(Sorted(letters));
    for (auto it = first; it != last; ++it) {
      if (it->second.second == clue) return it->second.first;
    }
  }
  return {};
}

}  // namespace tangloom::e2e
