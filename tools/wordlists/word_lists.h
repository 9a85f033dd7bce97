// SPDX-License-Identifier: MIT
// Word lists for the game out of WordNet: which common nouns are playable,
// which category each one takes, and how they are dealt over the list files.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/wordlists/wordnet.h"

namespace tangloom::wordlists {

/// One line of the category table: "NAME | root | options". The root is a
/// noun sense "lemma.n.NN" (members are the synsets below it) or a
/// lexicographer file "noun.xxx" (members are the synsets filed there, taken
/// only when no sense category holds them). Options: "names" admits proper
/// names (instances such as countries, capitalised lemmas), "bonus" offers the category
/// for the bonus file, "min=N" takes only senses tagged at least N times. Rows with the same name
/// make one category with several roots.
struct Category {
  std::string name;
  std::string rootLemma;  // sense root: lemma as in sense keys
  int rootSense = 0;      // sense root: from 1
  int lexFile = -1;       // lexicographer file root, else -1
  bool names = false;
  bool bonus = false;
  int minTagCount = 0;  // "min=N": words here need N tags (besides Options)
};

/// A bad category table, block list or option set; names the line.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Blank lines and lines starting with "#" are ignored.
std::vector<Category> ParseCategories(std::string_view text);

/// Words never played: one per line, "WORD" (in any category) or
/// "WORD | CATEGORY" (in that category only), compared in upper case.
struct BlockList {
  std::set<std::string> words;
  std::set<std::pair<std::string, std::string>> pairs;
  bool Blocks(const std::string& word, const std::string& category) const;
};
BlockList ParseBlockList(std::string_view text);

struct Options {
  int listCount = 50;
  /// A sense is common when it was tagged at least this often.
  int minTagCount = 1;
  int bonusCount = 20;
  /// Seed of the shuffles (a fixed value keeps the output reproducible).
  double seed = 1;
};

/// The word as the game stores it: the lemma with blanks for underscores,
/// upper-cased; empty when it cannot be played (fewer than 4 or more than 12
/// characters, anything but letters and single inner blanks).
std::string PlayableWord(std::string_view lemma);

struct Entry {
  std::string word;
  std::string category;
  bool operator==(const Entry&) const = default;
};

/// Every common, playable, unblocked word with its category, each word once,
/// sorted by word. A sense takes the nearest sense category above it (the
/// earlier one in the table on a tie), failing that its lexicographer file
/// category; a word with several such senses takes the most often tagged one
/// (the earlier category on a tie). A word equal to its category or holding a
/// word of the category's name is left out.
std::vector<Entry> ChooseWords(const WordNet& wordnet, const std::vector<Category>& categories,
                               const BlockList& blockList, const Options& options);

struct WordLists {
  std::vector<std::vector<Entry>> lists;
  std::vector<std::string> bonusCategories;
  /// Words per category, in table order (categories without words left out).
  std::vector<std::pair<std::string, int>> counts;
  int wordsPerList = 0;
};

/// Deals the chosen words over `listCount` lists of equal length: each
/// category's words, shuffled, go round the lists in turn, so every list
/// holds a share of every category; then each list is shuffled. The few words
/// left over (fewer than one per list) are dropped: the least tagged ones.
/// The bonus categories are the first `bonusCount` flagged ones that have
/// words.
WordLists MakeWordLists(const WordNet& wordnet, const std::vector<Category>& categories,
                        const BlockList& blockList, const Options& options);

/// The bytes of a list file: one record "WORD","CATEGORY" per entry.
std::string ListFileBytes(const std::vector<Entry>& list);
/// The bytes of tangloom.cat: one quoted field per line.
std::string CategoryFileBytes(const std::vector<std::string>& categories);
/// The README beside the lists: counts, the WordsPerList value, the rules the
/// words were chosen by and the data's licence.
std::string ReadmeText(const WordLists& wordLists, const Options& options,
                       std::string_view licence);

/// Every file of the output directory, by name: WORD1.TXT..., tangloom.cat
/// and README.md.
std::vector<std::pair<std::string, std::string>> OutputFiles(const WordLists& wordLists,
                                                             const Options& options,
                                                             std::string_view licence);

/// The whole run: WordNet from `wordnetDirectory`, the category table
/// (categories.txt), block list (blocklist.txt) and licence text
/// (wordnet-licence.txt) from `configDirectory`.
std::vector<std::pair<std::string, std::string>> Generate(const std::string& wordnetDirectory,
                                                          const std::string& configDirectory,
                                                          const Options& options);

}  // namespace tangloom::wordlists
