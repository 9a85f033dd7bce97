// SPDX-License-Identifier: MIT
// The parts of the WordNet 3.0 noun database the word list generator reads:
// data.noun (synsets, lexicographer files, hypernyms), index.noun (sense
// order of each lemma) and cntlist.rev (tag counts of the senses).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tangloom::wordlists {

/// One word of a synset: the lemma as the data file spells it (underscores
/// for blanks, capitals kept) and its lexical id.
struct SynsetWord {
  std::string lemma;
  int lexId = 0;
};

struct Synset {
  uint32_t offset = 0;
  int lexFile = 0;
  std::vector<SynsetWord> words;
  std::vector<uint32_t> hypernyms;   // "@" pointers to nouns
  std::vector<uint32_t> instanceOf;  // "@i" pointers to nouns
  bool IsInstance() const { return !instanceOf.empty(); }
};

/// Malformed input: names the file and the line.
struct WordNetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class WordNet {
 public:
  /// From the bytes of the three files.
  WordNet(std::string_view dataNoun, std::string_view indexNoun, std::string_view cntlist);
  /// Reads data.noun, index.noun and cntlist.rev from a directory.
  static WordNet Load(const std::string& directory);

  /// In file order.
  const std::vector<Synset>& synsets() const { return synsets_; }
  /// Null when no synset has that offset.
  const Synset* Find(uint32_t offset) const;
  /// The synset of the n-th noun sense (from 1, in index.noun order) of a
  /// lemma written as in sense keys (lower case, underscores); null when none.
  const Synset* NounSense(std::string_view lemma, int n) const;
  /// The tag count of a noun sense; 0 when the sense was never tagged.
  int TagCount(const Synset& synset, const SynsetWord& word) const;
  /// Where the synset stands among the noun senses of the lemma (lower case,
  /// underscores), from 1, in index.noun order (most frequent first); 0 when
  /// it is none of them.
  int SenseNumber(std::string_view lemma, uint32_t offset) const;

 private:
  std::vector<Synset> synsets_;
  std::unordered_map<uint32_t, size_t> byOffset_;
  std::unordered_map<std::string, std::vector<uint32_t>> senses_;
  std::unordered_map<std::string, int> tagCounts_;
};

/// The sense key of a noun sense, as cntlist.rev writes it:
/// "lemma%1:FF:II::" with the lemma in lower case.
std::string NounSenseKey(const Synset& synset, const SynsetWord& word);

}  // namespace tangloom::wordlists
