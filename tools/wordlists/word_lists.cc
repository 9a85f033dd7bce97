// SPDX-License-Identifier: MIT
#include "tools/wordlists/word_lists.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "common/files.h"
#include "common/random.h"
#include "common/text.h"
#include "common/textrec.h"

namespace tangloom::wordlists {

namespace {

// WordNet's noun lexicographer files, from number 3 on.
constexpr std::array<std::string_view, 26> kNounFiles = {
    "noun.Tops",     "noun.act",        "noun.animal",        "noun.artifact",   "noun.attribute",
    "noun.body",     "noun.cognition",  "noun.communication", "noun.event",      "noun.feeling",
    "noun.food",     "noun.group",      "noun.location",      "noun.motive",     "noun.object",
    "noun.person",   "noun.phenomenon", "noun.plant",         "noun.possession", "noun.process",
    "noun.quantity", "noun.relation",   "noun.shape",         "noun.state",      "noun.substance",
    "noun.time"};
constexpr int kFirstNounFile = 3;

// Farther than any hypernym chain: a file category only fills in.
constexpr int kFileDistance = std::numeric_limits<int>::max() / 2;

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t bar = line.find('|', start);
    fields.push_back(Trimmed(line.substr(start, bar - start)));
    if (bar == std::string_view::npos) return fields;
    start = bar + 1;
  }
}

// Calls `each(number, line)` for every line that is neither blank nor a comment.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trimmed(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line = Trimmed(WithoutLast(line, 1));
    ++number;
    start = end + 1;
    if (!line.empty() && line[0] != '#') each(number, line);
  }
}

[[noreturn]] void Fail(std::string_view file, int line, std::string_view what) {
  throw ConfigError(std::string(file) + " line " + std::to_string(line) + ": " + std::string(what));
}

Category ParseCategory(int number, const std::string& line) {
  std::vector<std::string> fields = SplitFields(line);
  if (fields.size() < 2 || fields.size() > 3 || fields[0].empty()) {
    Fail("category table", number, "expected NAME | root | options");
  }
  Category category;
  category.name = fields[0];
  if (UpperCased(category.name) != category.name) {
    Fail("category table", number, "category names are upper case");
  }
  const std::string& root = fields[1];
  auto file = std::find(kNounFiles.begin(), kNounFiles.end(), root);
  size_t mark = root.rfind(".n.");
  if (file != kNounFiles.end()) {
    category.lexFile = kFirstNounFile + static_cast<int>(file - kNounFiles.begin());
  } else if (mark != std::string::npos && mark > 0 && root.size() - mark == 5 &&
             std::isdigit(static_cast<unsigned char>(root[mark + 3])) &&
             std::isdigit(static_cast<unsigned char>(root[mark + 4]))) {
    category.rootLemma = root.substr(0, mark);
    category.rootSense = std::stoi(root.substr(mark + 3));
  } else {
    Fail("category table", number, "root is neither lemma.n.NN nor a noun file: " + root);
  }
  if (fields.size() == 3) {
    for (std::string_view rest = fields[2]; !rest.empty();) {
      size_t blank = rest.find(' ');
      std::string option = Trimmed(rest.substr(0, blank));
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      if (option == "names") {
        category.names = true;
      } else if (option == "bonus") {
        category.bonus = true;
      } else if (option == "itself") {
        category.itself = true;
      } else if (option.rfind("min=", 0) == 0 && option.size() > 4 &&
                 option.find_first_not_of("0123456789", 4) == std::string::npos &&
                 option.size() < 10) {
        category.minTagCount = std::stoi(option.substr(4));
      } else if (!option.empty()) {
        Fail("category table", number, "unknown option " + option);
      }
    }
  }
  return category;
}

std::vector<std::string> NameWords(std::string_view name) {
  std::vector<std::string> words;
  for (std::string_view rest = name; !rest.empty();) {
    size_t blank = rest.find(' ');
    if (blank != 0) words.emplace_back(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return words;
}

// A word that names its own category, or holds a word of it ("APPLE TREE" as
// a TREE), gives the answer away.
bool GivesAway(const std::string& word, const std::string& category) {
  std::vector<std::string> inWord = NameWords(word);
  for (const std::string& part : NameWords(category)) {
    if (std::find(inWord.begin(), inWord.end(), part) != inWord.end()) return true;
  }
  return false;
}

bool HasCapital(std::string_view lemma) {
  return std::any_of(lemma.begin(), lemma.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Steps up from a synset to each ancestor, by the shortest chain of hypernym
// and instance pointers (the synset itself not included).
std::map<uint32_t, int> Ancestors(const WordNet& wordnet, const Synset& synset) {
  std::map<uint32_t, int> distance;
  std::vector<const Synset*> level = {&synset};
  for (int steps = 1; !level.empty(); ++steps) {
    std::vector<const Synset*> next;
    for (const Synset* s : level) {
      for (const std::vector<uint32_t>* up : {&s->hypernyms, &s->instanceOf}) {
        for (uint32_t offset : *up) {
          const Synset* parent = wordnet.Find(offset);
          if (parent != nullptr && distance.emplace(offset, steps).second) next.push_back(parent);
        }
      }
    }
    level = std::move(next);
  }
  return distance;
}

// The category index of a synset, or -1 when no category holds it.
int CategoryOf(const WordNet& wordnet, const Synset& synset,
               const std::vector<Category>& categories, const std::vector<uint32_t>& roots) {
  std::map<uint32_t, int> ancestors = Ancestors(wordnet, synset);
  int best = -1;
  int bestDistance = std::numeric_limits<int>::max();
  for (size_t c = 0; c < categories.size(); ++c) {
    const Category& category = categories[c];
    if (synset.IsInstance() && !category.names) continue;
    int distance = bestDistance;
    if (category.lexFile >= 0) {
      if (synset.lexFile == category.lexFile) distance = kFileDistance;
    } else if (category.itself && synset.offset == roots[c]) {
      distance = 0;
    } else if (auto found = ancestors.find(roots[c]); found != ancestors.end()) {
      distance = found->second;
    }
    if (distance < bestDistance) {
      best = static_cast<int>(c);
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<uint32_t> RootOffsets(const WordNet& wordnet, const std::vector<Category>& categories) {
  std::vector<uint32_t> roots;
  for (const Category& category : categories) {
    uint32_t offset = 0;
    if (category.lexFile < 0) {
      const Synset* root = wordnet.NounSense(category.rootLemma, category.rootSense);
      if (root == nullptr) {
        throw ConfigError("category " + category.name + ": no noun sense " + category.rootLemma +
                          " " + std::to_string(category.rootSense));
      }
      offset = root->offset;
    }
    roots.push_back(offset);
  }
  return roots;
}

// Rows of the table that share a name make one category: the first row's.
std::vector<size_t> FirstRows(const std::vector<Category>& categories) {
  std::vector<size_t> first(categories.size());
  for (size_t c = 0; c < categories.size(); ++c) {
    first[c] = c;
    for (size_t earlier = 0; earlier < c; ++earlier) {
      if (categories[earlier].name == categories[c].name) {
        first[c] = earlier;
        break;
      }
    }
  }
  return first;
}

std::string LowerCased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool AllLowerLetters(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The most frequent noun sense of a lemma met so far.
struct Sense {
  const Synset* synset = nullptr;
  const SynsetWord* word = nullptr;
  int tagCount = -1;
  int senseNumber = 0;
};

bool MoreFrequent(int tagCount, int senseNumber, const Sense& held) {
  if (tagCount != held.tagCount) return tagCount > held.tagCount;
  auto order = [](int n) { return n == 0 ? std::numeric_limits<int>::max() : n; };
  return order(senseNumber) < order(held.senseNumber);
}

// A listed word and another word of either list make `word` ("teaspoon" of
// "spoon"): a near-copy when the listed one has the same category.
bool IsCompoundOf(const std::string& word, const std::map<std::string, size_t>& sameCategory,
                  const Dictionaries& dictionaries) {
  constexpr size_t kShortest = 3;
  for (size_t cut = kShortest; cut + kShortest <= word.size(); ++cut) {
    std::string head = word.substr(0, cut);
    std::string tail = word.substr(cut);
    if ((sameCategory.count(head) > 0 && dictionaries.InEither(tail)) ||
        (sameCategory.count(tail) > 0 && dictionaries.InEither(head))) {
      return true;
    }
  }
  return false;
}

template <typename T>
void Shuffle(std::vector<T>& items, Random& random) {
  for (size_t i = items.size(); i > 1; --i) {
    size_t j = static_cast<size_t>(random.Draw(static_cast<int>(i))) - 1;
    std::swap(items[i - 1], items[j]);
  }
}

}  // namespace

std::vector<Category> ParseCategories(std::string_view text) {
  std::vector<Category> categories;
  ForEachLine(text, [&](int number, const std::string& line) {
    categories.push_back(ParseCategory(number, line));
  });
  return categories;
}

bool BlockList::Blocks(const std::string& word, const std::string& category) const {
  return words.count(word) > 0 || pairs.count({word, category}) > 0;
}

BlockList ParseBlockList(std::string_view text) {
  BlockList blockList;
  ForEachLine(text, [&](int number, const std::string& line) {
    std::vector<std::string> fields = SplitFields(UpperCased(line));
    if (fields.size() > 2 || fields[0].empty() || (fields.size() == 2 && fields[1].empty())) {
      Fail("block list", number, "expected WORD or WORD | CATEGORY");
    }
    if (fields.size() == 1) {
      blockList.words.insert(fields[0]);
    } else {
      blockList.pairs.emplace(fields[0], fields[1]);
    }
  });
  return blockList;
}

std::string PlayableWord(std::string_view lemma) {
  if (lemma.size() < 4 || lemma.size() > 12) return {};
  std::string word;
  for (char c : lemma) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c == '_') {
      if (word.empty() || word.back() == ' ') return {};
      word += ' ';
    } else if (letter) {
      word += c;
    } else {
      return {};
    }
  }
  if (word.back() == ' ') return {};
  return UpperCased(word);
}

Dictionaries::Dictionaries(std::string_view american, std::string_view british) {
  auto read = [this](std::string_view bytes, std::unordered_set<std::string>& words) {
    ForEachLine(bytes, [&](int, const std::string& line) {
      words.insert(line);
      if (AllLowerLetters(line)) {
        std::vector<std::string>& same = byLetters_[LetterKey(line)];
        if (std::find(same.begin(), same.end(), line) == same.end()) same.push_back(line);
      }
    });
  };
  read(american, american_);
  read(british, british_);
}

Dictionaries Dictionaries::Load(const std::string& american, const std::string& british) {
  return Dictionaries(ReadWholeFile(american), ReadWholeFile(british));
}

bool Dictionaries::InBoth(const std::string& word) const {
  return american_.count(word) > 0 && british_.count(word) > 0;
}

bool Dictionaries::InEither(const std::string& word) const {
  return american_.count(word) > 0 || british_.count(word) > 0;
}

std::vector<std::string> Dictionaries::OtherArrangements(const std::string& lowerWord) const {
  std::vector<std::string> others;
  auto found = byLetters_.find(LetterKey(lowerWord));
  if (found == byLetters_.end()) return others;
  for (const std::string& word : found->second) {
    if (word != lowerWord) others.push_back(word);
  }
  std::sort(others.begin(), others.end());
  return others;
}

std::string LetterKey(std::string_view word) {
  std::string key = LowerCased(word);
  std::sort(key.begin(), key.end());
  return key;
}

bool IsPlural(const std::string& lowerWord, const Dictionaries& dictionaries) {
  static const std::map<std::string, std::string> kIrregular = {
      {"children", "child"}, {"teeth", "tooth"}, {"feet", "foot"}, {"mice", "mouse"},
      {"geese", "goose"},    {"oxen", "ox"},     {"lice", "louse"}};
  const std::string& w = lowerWord;
  if (kIrregular.count(w) > 0) return true;
  auto endsWith = [&](std::string_view end) { return w.size() > end.size() && w.ends_with(end); };
  auto known = [&](const std::string& stem) {
    return stem.size() >= 2 && dictionaries.InEither(stem);
  };
  if (endsWith("men") && known(w.substr(0, w.size() - 3) + "man")) return true;
  if (endsWith("ss") || endsWith("us") || endsWith("is") || !endsWith("s")) return false;
  if (endsWith("ies") && known(w.substr(0, w.size() - 3) + "y")) return true;
  if (endsWith("es")) {
    std::string stem = w.substr(0, w.size() - 2);
    for (std::string_view end : {"s", "x", "z", "ch", "sh"}) {
      if (stem.ends_with(end) && known(stem)) return true;
    }
  }
  return known(w.substr(0, w.size() - 1));
}

bool IsInflectionOf(const std::string& word, const std::string& base) {
  if (base.empty() || word.size() <= base.size()) return false;
  for (std::string_view ending : {"ing", "ed"}) {
    std::string e(ending);
    if (word == base + e) return true;
    if (base.back() == 'e' && word == WithoutLast(base, 1) + e) return true;
    if (word == base + base.back() + e) return true;
  }
  return false;
}

std::string_view LeftOutName(LeftOut rule) {
  static constexpr std::array<std::string_view, kLeftOutRules> kNames = {
      "rare (most frequent sense tagged too few times)",
      "not 4 to 12 letters",
      "more than one word",
      "most frequent sense under no category",
      "proper noun outside a category of names",
      "not spelt so in both wamerican and wbritish",
      "block list, or gives its category away",
      "plural",
      "another arrangement of its letters is a word",
      "a listed word with -ing or -ed",
      "a listed word of its category with another word",
  };
  return kNames[static_cast<size_t>(rule)];
}

Choice ChooseWords(const WordNet& wordnet, const Dictionaries& dictionaries,
                   const std::vector<Category>& categories, const BlockList& blockList,
                   const Options& options) {
  std::vector<uint32_t> roots = RootOffsets(wordnet, categories);
  std::vector<size_t> firstRows = FirstRows(categories);
  Choice choice;
  auto leaveOut = [&](LeftOut rule) { ++choice.leftOut[static_cast<size_t>(rule)]; };

  // Each lemma by its most frequent sense.
  std::map<std::string, Sense> senses;
  for (const Synset& synset : wordnet.synsets()) {
    for (const SynsetWord& word : synset.words) {
      std::string key = LowerCased(word.lemma);
      int tagCount = wordnet.TagCount(synset, word);
      int senseNumber = wordnet.SenseNumber(key, synset.offset);
      Sense& held = senses[key];
      if (MoreFrequent(tagCount, senseNumber, held)) held = {&synset, &word, tagCount, senseNumber};
    }
  }

  struct Candidate {
    Entry entry;
    std::string lower;
    int tagCount;
    size_t categoryIndex;
  };
  std::vector<Candidate> candidates;
  for (const auto& [key, sense] : senses) {
    if (sense.tagCount < options.minTagCount) {
      leaveOut(LeftOut::kRare);
      continue;
    }
    const std::string& lemma = sense.word->lemma;
    std::string playable = PlayableWord(lemma);
    if (playable.empty()) {
      leaveOut(LeftOut::kUnplayable);
      continue;
    }
    if (playable.find(' ') != std::string::npos) {
      leaveOut(LeftOut::kPhrase);
      continue;
    }
    int category = CategoryOf(wordnet, *sense.synset, categories, roots);
    if (category < 0) {
      leaveOut(LeftOut::kNoCategory);
      continue;
    }
    if (sense.tagCount < categories[category].minTagCount) {
      leaveOut(LeftOut::kRare);
      continue;
    }
    if (!categories[category].names && HasCapital(lemma)) {
      leaveOut(LeftOut::kProperNoun);
      continue;
    }
    if (!dictionaries.InBoth(lemma)) {
      leaveOut(LeftOut::kSpelling);
      continue;
    }
    const std::string& name = categories[category].name;
    if (GivesAway(playable, name) || blockList.Blocks(playable, name)) {
      leaveOut(LeftOut::kBlocked);
      continue;
    }
    candidates.push_back({{playable, name}, key, sense.tagCount, firstRows[category]});
  }

  // Rules of the word alone, then rules against the words still listed.
  std::map<std::string, int> sameLetters;
  for (const Candidate& c : candidates) ++sameLetters[LetterKey(c.lower)];
  std::vector<Candidate> kept;
  for (Candidate& c : candidates) {
    if (IsPlural(c.lower, dictionaries)) {
      leaveOut(LeftOut::kPlural);
    } else if (!dictionaries.OtherArrangements(c.lower).empty() ||
               sameLetters[LetterKey(c.lower)] > 1) {
      leaveOut(LeftOut::kAnagram);
    } else {
      kept.push_back(std::move(c));
    }
  }
  std::map<std::string, size_t> listed;
  for (const Candidate& c : kept) listed.emplace(c.lower, c.categoryIndex);
  for (Candidate& c : kept) {
    bool inflected = false;
    for (size_t cut = 2; cut < c.lower.size() && !inflected; ++cut) {
      std::string base = c.lower.substr(0, cut);
      inflected = listed.count(base) > 0 && IsInflectionOf(c.lower, base);
      if (!inflected && listed.count(base + "e") > 0)
        inflected = IsInflectionOf(c.lower, base + "e");
    }
    if (inflected) {
      leaveOut(LeftOut::kInflected);
      continue;
    }
    std::map<std::string, size_t> sameCategory;
    for (size_t cut = 3; cut + 3 <= c.lower.size(); ++cut) {
      for (std::string part : {c.lower.substr(0, cut), c.lower.substr(cut)}) {
        auto found = listed.find(part);
        if (found != listed.end() && found->second == c.categoryIndex) sameCategory.insert(*found);
      }
    }
    if (IsCompoundOf(c.lower, sameCategory, dictionaries)) {
      leaveOut(LeftOut::kCompound);
      continue;
    }
    choice.entries.push_back(std::move(c.entry));
    choice.tagCounts.push_back(c.tagCount);
    choice.categoryIndex.push_back(c.categoryIndex);
  }
  return choice;
}

WordLists MakeWordLists(const WordNet& wordnet, const Dictionaries& dictionaries,
                        const std::vector<Category>& categories, const BlockList& blockList,
                        const Options& options) {
  if (options.listCount < 1) throw ConfigError("at least one list is needed");
  Choice choice = ChooseWords(wordnet, dictionaries, categories, blockList, options);
  struct Chosen {
    Entry entry;
    int tagCount;
    size_t categoryIndex;
  };
  std::vector<Chosen> chosen;
  for (size_t i = 0; i < choice.entries.size(); ++i) {
    chosen.push_back({choice.entries[i], choice.tagCounts[i], choice.categoryIndex[i]});
  }
  size_t lists = static_cast<size_t>(options.listCount);
  if (chosen.size() < lists) {
    throw ConfigError(std::to_string(chosen.size()) + " words are too few for " +
                      std::to_string(lists) + " lists");
  }
  // Drop the least tagged words that would make the lists uneven.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const Chosen& a, const Chosen& b) { return a.tagCount > b.tagCount; });
  chosen.resize(chosen.size() - chosen.size() % lists);

  std::vector<std::vector<Entry>> byCategory(categories.size());
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const Chosen& a, const Chosen& b) { return a.entry.word < b.entry.word; });
  for (Chosen& c : chosen) byCategory[c.categoryIndex].push_back(std::move(c.entry));

  Random random;
  random.Seed(options.seed);
  WordLists result;
  result.leftOut = choice.leftOut;
  result.lists.resize(lists);
  size_t dealt = 0;
  std::vector<bool> hasWords(categories.size());
  std::vector<Entry> all;
  for (size_t c = 0; c < categories.size(); ++c) {
    if (byCategory[c].empty()) continue;
    hasWords[c] = true;
    result.counts.emplace_back(categories[c].name, static_cast<int>(byCategory[c].size()));
    all.insert(all.end(), byCategory[c].begin(), byCategory[c].end());
    Shuffle(byCategory[c], random);
    for (Entry& entry : byCategory[c]) result.lists[dealt++ % lists].push_back(std::move(entry));
  }
  for (std::vector<Entry>& list : result.lists) Shuffle(list, random);
  result.wordsPerList = static_cast<int>(dealt / lists);
  Shuffle(all, random);
  all.resize(std::min(all.size(), static_cast<size_t>(std::max(options.sampleSize, 0))));
  result.sample = std::move(all);

  std::vector<size_t> firstRows = FirstRows(categories);
  for (size_t c = 0; c < categories.size(); ++c) {
    if (static_cast<int>(result.bonusCategories.size()) == options.bonusCount) break;
    const std::string& name = categories[c].name;
    if (categories[c].bonus && hasWords[firstRows[c]] &&
        std::find(result.bonusCategories.begin(), result.bonusCategories.end(), name) ==
            result.bonusCategories.end()) {
      result.bonusCategories.push_back(name);
    }
  }
  if (static_cast<int>(result.bonusCategories.size()) < options.bonusCount) {
    throw ConfigError("only " + std::to_string(result.bonusCategories.size()) +
                      " bonus categories have words, " + std::to_string(options.bonusCount) +
                      " are needed");
  }
  return result;
}

std::string ListFileBytes(const std::vector<Entry>& list) {
  std::string bytes;
  for (const Entry& entry : list) {
    bytes += WriteRecord({Field::Text(entry.word), Field::Text(entry.category)});
  }
  return bytes;
}

std::string CategoryFileBytes(const std::vector<std::string>& categories) {
  std::string bytes;
  for (const std::string& category : categories) bytes += WriteRecord({Field::Text(category)});
  return bytes;
}

std::string ReadmeText(const WordLists& wordLists, const Options& options, std::string_view notes,
                       std::string_view licence) {
  size_t total = 0;
  for (const auto& [name, count] : wordLists.counts) total += static_cast<size_t>(count);
  std::vector<std::pair<std::string, int>> counts = wordLists.counts;
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string lists = std::to_string(wordLists.lists.size());
  std::string text = "# Word lists\n\n";
  text += "WORD1.TXT to WORD" + lists +
          ".TXT and the bonus categories that go with them (tangloom.cat),\n"
          "made from the WordNet 3.0 noun database (Debian package wordnet-base) and\n"
          "the word lists of the Debian packages wamerican and wbritish by\n"
          "tools/wordlists, run by scripts/make-wordlists. Do not edit them: change the\n"
          "category table or the block list in tools/wordlists and run the script again.\n"
          "sample.txt holds " +
          std::to_string(wordLists.sample.size()) +
          " of the words, drawn with the lists' own seed, for judging by hand.\n\n";
  text += "- `ListCount`: " + lists + "\n";
  text += "- `WordsPerList`: " + std::to_string(wordLists.wordsPerList) +
          " (every list holds exactly this many records)\n";
  text += "- Words: " + std::to_string(total) + " in " + std::to_string(counts.size()) +
          " categories, each word once.\n";
  text +=
      "- A word is one word of 4 to 12 letters whose most frequent noun sense was\n"
      "  tagged at least " +
      std::to_string(options.minTagCount) +
      " time(s) in WordNet's sense-tagged texts (cntlist.rev; some\n"
      "  categories ask for more), spelt so in both wamerican and wbritish.\n"
      "  Its category is the nearest one above that sense among WordNet's\n"
      "  hypernyms; a word whose most frequent sense no category holds is left\n"
      "  out rather than given the clue of a rarer sense.\n"
      "- Left out as well: proper nouns outside the categories made of names,\n"
      "  plurals, words with another arrangement of their letters that is a\n"
      "  lower-case word of wamerican or wbritish or a word of the lists (the\n"
      "  game accepts only the drawn word), a listed word with -ing or -ed, a\n"
      "  listed word of the same category joined with another word, the block\n"
      "  list and words holding their category's name.\n"
      "- Each list holds a share of every category, in shuffled order.\n\n";
  text += "## Words left out, by the first rule they fail\n\n| Rule | Words |\n| --- | ---: |\n";
  for (int rule = 0; rule < kLeftOutRules; ++rule) {
    text += "| " + std::string(LeftOutName(static_cast<LeftOut>(rule))) + " | " +
            std::to_string(wordLists.leftOut[static_cast<size_t>(rule)]) + " |\n";
  }
  text += "\n## Words per category\n\n| Category | Words |\n| --- | ---: |\n";
  for (const auto& [name, count] : counts) {
    text += "| " + name + " | " + std::to_string(count) + " |\n";
  }
  text += "\n## Bonus categories (tangloom.cat)\n\n";
  for (const std::string& name : wordLists.bonusCategories) text += "- " + name + "\n";
  if (!notes.empty()) {
    text += "\n";
    text += notes;
    if (notes.back() != '\n') text += '\n';
  }
  text +=
      "\n## Licence\n\n"
      "The words and categories come from WordNet 3.0 and are distributed under its\n"
      "licence, as Debian's wordnet-base package gives it:\n\n```\n";
  text += licence;
  if (!licence.empty() && licence.back() != '\n') text += '\n';
  text += "```\n";
  return text;
}

std::string SampleText(const WordLists& wordLists, const Options& options) {
  std::string text = "# " + std::to_string(wordLists.sample.size()) +
                     " words of the lists drawn at random (seed " +
                     std::to_string(static_cast<long long>(options.seed)) +
                     "), each with its clue: WORD | CATEGORY\n";
  for (const Entry& entry : wordLists.sample) text += entry.word + " | " + entry.category + "\n";
  return text;
}

std::vector<std::pair<std::string, std::string>> OutputFiles(const WordLists& wordLists,
                                                             const Options& options,
                                                             std::string_view notes,
                                                             std::string_view licence) {
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t i = 0; i < wordLists.lists.size(); ++i) {
    files.emplace_back("WORD" + std::to_string(i + 1) + ".TXT", ListFileBytes(wordLists.lists[i]));
  }
  files.emplace_back("tangloom.cat", CategoryFileBytes(wordLists.bonusCategories));
  files.emplace_back("README.md", ReadmeText(wordLists, options, notes, licence));
  files.emplace_back("sample.txt", SampleText(wordLists, options));
  return files;
}

std::vector<std::pair<std::string, std::string>> Generate(const std::string& wordnetDirectory,
                                                          const std::string& configDirectory,
                                                          const Options& options) {
  WordNet wordnet = WordNet::Load(wordnetDirectory);
  Dictionaries dictionaries = Dictionaries::Load(options.americanWords, options.britishWords);
  std::vector<Category> categories =
      ParseCategories(ReadWholeFile(configDirectory + "/categories.txt"));
  BlockList blockList = ParseBlockList(ReadWholeFile(configDirectory + "/blocklist.txt"));
  WordLists wordLists = MakeWordLists(wordnet, dictionaries, categories, blockList, options);
  std::string notes = FileExists(configDirectory + "/notes.md")
                          ? ReadWholeFile(configDirectory + "/notes.md")
                          : std::string();
  return OutputFiles(wordLists, options, notes,
                     ReadWholeFile(configDirectory + "/wordnet-licence.txt"));
}

}  // namespace tangloom::wordlists
