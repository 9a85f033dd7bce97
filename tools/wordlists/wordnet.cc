// SPDX-License-Identifier: MIT
#include "tools/wordlists/wordnet.h"

#include <charconv>
#include <cstdio>

#include "common/files.h"

namespace tangloom::wordlists {

namespace {

// Splits a file into lines and a line into blank-separated tokens; the
// licence header lines of the database start with blanks and are skipped.
class Lines {
 public:
  Lines(std::string_view bytes, std::string file) : rest_(bytes), file_(std::move(file)) {}

  bool Next(std::string_view* line) {
    while (!rest_.empty()) {
      size_t end = rest_.find('\n');
      *line = rest_.substr(0, end);
      rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
      ++number_;
      if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
      if (!line->empty() && line->front() != ' ') return true;
    }
    return false;
  }

  [[noreturn]] void Fail(std::string_view what) const {
    throw WordNetError(file_ + " line " + std::to_string(number_) + ": " + std::string(what));
  }

 private:
  std::string_view rest_;
  std::string file_;
  int number_ = 0;
};

// Runs of blanks yield no empty tokens, so callers can address fields by position. The tokens are
// views into `line`.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    tokens.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return tokens;
}

template <typename T>
T Number(std::string_view token, int base, const Lines& lines) {
  T value{};
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, base);
  // The whole token has to be a number: "00x" parses as 0 but stops before the x, and so fails. An
  // empty token or a value too large for T fails as well.
  if (error != std::errc() || end != token.data() + token.size()) {
    lines.Fail("bad number \"" + std::string(token) + "\"");
  }
  return value;
}

// synset_offset lex_filenum ss_type w_cnt word lex_id [word lex_id...] p_cnt
// [ptr_symbol synset_offset pos source/target...] ... | gloss
Synset ParseSynset(std::string_view line, const Lines& lines) {
  // The gloss is cut off first, so that its words are not taken for fields; without a bar, find
  // gives npos and the whole line is kept.
  size_t bar = line.find(" | ");
  std::vector<std::string_view> t = Tokens(line.substr(0, bar));
  if (t.size() < 4) lines.Fail("short synset");
  Synset synset;
  synset.offset = Number<uint32_t>(t[0], 10, lines);
  synset.lexFile = Number<int>(t[1], 10, lines);
  // The word count and the lex ids are hexadecimal, the other numbers decimal: a count of "10"
  // means 16 words.
  size_t wordCount = Number<size_t>(t[3], 16, lines);
  size_t i = 4;
  // Two tokens per word, plus one for the pointer count read after them. "00000001 03 n 02 entity
  // 0 000" has 7 tokens where 4 + 2 * 2 + 1 = 9 are needed.
  if (t.size() < i + 2 * wordCount + 1) lines.Fail("short word list");
  for (size_t w = 0; w < wordCount; ++w, i += 2) {
    synset.words.push_back({std::string(t[i]), Number<int>(t[i + 1], 16, lines)});
  }
  size_t pointerCount = Number<size_t>(t[i++], 10, lines);
  if (t.size() < i + 4 * pointerCount) lines.Fail("short pointer list");
  for (size_t p = 0; p < pointerCount; ++p, i += 4) {
    // Offsets are unique only within one part of speech, so a verb's offset could hit an unrelated
    // noun synset. The step of 4 is in the loop header, so skipped pointers are stepped over too.
    if (t[i + 2] != "n") continue;
    if (t[i] == "@") synset.hypernyms.push_back(Number<uint32_t>(t[i + 1], 10, lines));
    if (t[i] == "@i") synset.instanceOf.push_back(Number<uint32_t>(t[i + 1], 10, lines));
  }
  return synset;
}

}  // namespace

WordNet::WordNet(std::string_view dataNoun, std::string_view indexNoun, std::string_view cntlist) {
  Lines data(dataNoun, "data.noun");
  std::string_view line;
  while (data.Next(&line)) {
    synsets_.push_back(ParseSynset(line, data));
    // The map holds positions rather than pointers, because synsets_ moves its elements as it
    // grows.
    if (!byOffset_.emplace(synsets_.back().offset, synsets_.size() - 1).second) {
      data.Fail("offset given twice");
    }
  }
  // lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt
  // synset_offset...: the offsets are the last synset_cnt tokens.
  Lines index(indexNoun, "index.noun");
  while (index.Next(&line)) {
    std::vector<std::string_view> t = Tokens(line);
    if (t.size() < 4) index.Fail("short entry");
    size_t count = Number<size_t>(t[2], 10, index);
    size_t pointers = Number<size_t>(t[3], 10, index);
    // Six fixed fields besides the pointer symbols and offsets: "entity n 2 0 1 1 00000001" has 7
    // tokens, not 6 + 0 + 2.
    if (t.size() != 6 + pointers + count) index.Fail("entry of the wrong length");
    std::vector<uint32_t>& offsets = senses_[std::string(t[0])];
    // File order is kept, as NounSense and SenseNumber take the position in this list as the sense
    // number.
    for (size_t k = t.size() - count; k < t.size(); ++k) {
      offsets.push_back(Number<uint32_t>(t[k], 10, index));
    }
  }
  // sense_key sense_number tag_cnt
  Lines counts(cntlist, "cntlist.rev");
  while (counts.Next(&line)) {
    std::vector<std::string_view> t = Tokens(line);
    if (t.size() != 3) counts.Fail("expected three fields");
    tagCounts_[std::string(t[0])] = Number<int>(t[2], 10, counts);
  }
}

WordNet WordNet::Load(const std::string& directory) {
  return WordNet(ReadWholeFile(directory + "/data.noun"), ReadWholeFile(directory + "/index.noun"),
                 ReadWholeFile(directory + "/cntlist.rev"));
}

// The pointer refers to an element of synsets_, so it must not outlive this object.
const Synset* WordNet::Find(uint32_t offset) const {
  auto found = byOffset_.find(offset);
  return found == byOffset_.end() ? nullptr : &synsets_[found->second];
}

const Synset* WordNet::NounSense(std::string_view lemma, int n) const {
  auto found = senses_.find(std::string(lemma));
  // Senses count from 1, so 0 must be refused before n - 1 is used as an index. With offsets 110
  // and 120 for "country", sense 2 is 120 and sense 3 is null.
  if (found == senses_.end() || n < 1 || static_cast<size_t>(n) > found->second.size()) {
    return nullptr;
  }
  return Find(found->second[n - 1]);
}

// The inverse of NounSense; 0 is free to mean "not found".
int WordNet::SenseNumber(std::string_view lemma, uint32_t offset) const {
  auto found = senses_.find(std::string(lemma));
  if (found == senses_.end()) return 0;
  for (size_t i = 0; i < found->second.size(); ++i) {
    if (found->second[i] == offset) return static_cast<int>(i) + 1;
  }
  return 0;
}

int WordNet::TagCount(const Synset& synset, const SynsetWord& word) const {
  auto found = tagCounts_.find(NounSenseKey(synset, word));
  // A sense without a line in cntlist.rev counts as never tagged.
  return found == tagCounts_.end() ? 0 : found->second;
}

std::string NounSenseKey(const Synset& synset, const SynsetWord& word) {
  std::string lemma = word.lemma;
  // Keys in cntlist.rev are lower case while data.noun keeps capitals: "Turkey" in file 15 with
  // lex id 0 gives "turkey%1:15:00::".
  for (char& c : lemma) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%%1:%02d:%02d::", synset.lexFile % 100, word.lexId % 100);
  return lemma + numbers;
}

}  // namespace tangloom::wordlists
