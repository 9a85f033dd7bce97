// SPDX-License-Identifier: MIT
// Word lists for the game out of WordNet: which common nouns are playable,
// which category each one takes, and how they are dealt over the list files.
#pragma once

#include <array>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tools/wordlists/wordnet.h"

namespace tangloom::wordlists {

/// One line of the category table: "NAME | root | options". The root is a
/// noun sense "lemma.n.NN" (members are the synsets below it) or a
/// lexicographer file "noun.xxx" (members are the synsets filed there, taken
/// only when no sense category holds them). Options: "names" admits proper
/// names (instances such as countries, capitalised lemmas), "bonus" offers the category
/// for the bonus file, "min=N" takes only senses tagged at least N times, "itself" puts the
/// root synset's own words in the category as well (for a root that is itself one of the
/// kinds, FLOOR of PART OF A HOUSE; without it a root such as animal.n.01 gives only
/// the kinds below it, not ANIMAL or BEAST). Rows with the same name make one category with
/// several roots.
struct Category {
  std::string name;
  std::string rootLemma;  // sense root: lemma as in sense keys
  int rootSense = 0;      // sense root: from 1
  int lexFile = -1;       // lexicographer file root, else -1
  bool names = false;
  bool bonus = false;
  bool itself = false;  // "itself": the root synset belongs too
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

/// The Debian word lists wamerican and wbritish, one word a line. A word both
/// hold is spelt alike on both sides of the Atlantic; another arrangement of
/// a word's letters that either holds in lower case is a second right answer.
class Dictionaries {
 public:
  Dictionaries(std::string_view american, std::string_view british);
  static Dictionaries Load(const std::string& american, const std::string& british);
  /// Exactly as written (case counts: "turkey", "Monday").
  bool InBoth(const std::string& word) const;
  bool InEither(const std::string& word) const;
  /// Lower-case words of letters only, of either list, with the letters of
  /// `lowerWord` in another order.
  std::vector<std::string> OtherArrangements(const std::string& lowerWord) const;

 private:
  std::unordered_set<std::string> american_;
  std::unordered_set<std::string> british_;
  std::unordered_map<std::string, std::vector<std::string>> byLetters_;
};

/// The letters of a word in order: words with the same key are anagrams.
std::string LetterKey(std::string_view word);

/// A plural by the regular endings (-s, -es, -ies) whose singular either
/// list holds in lower case ("bells", "boxes", "berries"; not "glass",
/// "iris", "virus").
bool IsPlural(const std::string& lowerWord, const Dictionaries& dictionaries);

/// `word` is `base` with -ing or -ed (with a final e dropped or the last
/// consonant doubled, as English spells them).
bool IsInflectionOf(const std::string& word, const std::string& base);

struct Options {
  int listCount = 50;
  /// A word is common when its most frequent sense was tagged at least this
  /// often.
  int minTagCount = 1;
  int bonusCount = 20;
  /// Seed of the shuffles (a fixed value keeps the output reproducible).
  double seed = 1;
  /// The Debian word lists (packages wamerican and wbritish).
  std::string americanWords = "/usr/share/dict/american-english";
  std::string britishWords = "/usr/share/dict/british-english";
  /// Words drawn (by the seed) for the sample beside the lists.
  int sampleSize = 200;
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

/// Why a word was left out, in the order the rules are tried; each word
/// counts under the first rule it fails.
enum class LeftOut {
  kRare,        // its most frequent noun sense tagged too few times
  kUnplayable,  // too short or long, not letters
  kPhrase,      // more than one word
  kNoCategory,  // its most frequent sense is under no category
  kProperNoun,  // a name outside a category made of names
  kSpelling,    // not spelt so in both Debian lists
  kBlocked,     // the block list, or the word gives its category away
  kPlural,
  kAnagram,    // another arrangement is a word too
  kInflected,  // a listed word with -ing or -ed
  kCompound,   // a listed word of the same category with another word
};
inline constexpr int kLeftOutRules = 11;
std::string_view LeftOutName(LeftOut rule);

/// Every word a caller knows and can unscramble, with its category, each
/// word once, sorted by word. A word's category is the nearest category above
/// its most frequent noun sense (most tagged; on a tie the first in WordNet's
/// order); words whose most frequent sense no category holds are left out,
/// so that no clue comes from a rare sense. See LeftOut for the other rules.
struct Choice {
  std::vector<Entry> entries;
  std::vector<int> tagCounts;  // of each entry's sense
  std::vector<size_t> categoryIndex;
  std::array<int, kLeftOutRules> leftOut{};
};
Choice ChooseWords(const WordNet& wordnet, const Dictionaries& dictionaries,
                   const std::vector<Category>& categories, const BlockList& blockList,
                   const Options& options);

struct WordLists {
  std::vector<std::vector<Entry>> lists;
  std::vector<std::string> bonusCategories;
  /// Words per category, in table order (categories without words left out).
  std::vector<std::pair<std::string, int>> counts;
  int wordsPerList = 0;
  std::array<int, kLeftOutRules> leftOut{};
  /// `sampleSize` entries drawn at random, in drawing order.
  std::vector<Entry> sample;
};

/// Deals the chosen words over `listCount` lists of equal length: each
/// category's words, shuffled, go round the lists in turn, so every list
/// holds a share of every category; then each list is shuffled. The few words
/// left over (fewer than one per list) are dropped: the least tagged ones.
/// The bonus categories are the first `bonusCount` flagged ones that have
/// words.
WordLists MakeWordLists(const WordNet& wordnet, const Dictionaries& dictionaries,
                        const std::vector<Category>& categories, const BlockList& blockList,
                        const Options& options);

/// The bytes of a list file: one record "WORD","CATEGORY" per entry.
std::string ListFileBytes(const std::vector<Entry>& list);
/// The bytes of tangloom.cat: one quoted field per line.
std::string CategoryFileBytes(const std::vector<std::string>& categories);
/// The README beside the lists: counts, the WordsPerList value, the rules the
/// words were chosen by, `notes` (kept by hand) and the data's licence.
std::string ReadmeText(const WordLists& wordLists, const Options& options, std::string_view notes,
                       std::string_view licence);
/// The drawn sample, one "WORD | CATEGORY" a line, for judging by hand.
std::string SampleText(const WordLists& wordLists, const Options& options);

/// Every file of the output directory, by name: WORD1.TXT..., tangloom.cat,
/// README.md and sample.txt.
std::vector<std::pair<std::string, std::string>> OutputFiles(const WordLists& wordLists,
                                                             const Options& options,
                                                             std::string_view notes,
                                                             std::string_view licence);

/// The whole run: WordNet from `wordnetDirectory`, the Debian lists named in
/// `options`, the category table (categories.txt), block list
/// (blocklist.txt), README notes (notes.md) and licence text
/// (wordnet-licence.txt) from `configDirectory`.
std::vector<std::pair<std::string, std::string>> Generate(const std::string& wordnetDirectory,
                                                          const std::string& configDirectory,
                                                          const Options& options);

}  // namespace tangloom::wordlists
