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

struct Chosen {
  Entry entry;
  int tagCount = 0;
  size_t categoryIndex = 0;
};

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

std::vector<Chosen> Choose(const WordNet& wordnet, const std::vector<Category>& categories,
                           const BlockList& blockList, const Options& options) {
  std::vector<uint32_t> roots = RootOffsets(wordnet, categories);
  std::vector<size_t> firstRows = FirstRows(categories);
  std::map<std::string, Chosen> byWord;
  for (const Synset& synset : wordnet.synsets()) {
    int category = -2;  // not looked up yet: most synsets have no common word
    for (const SynsetWord& word : synset.words) {
      std::string playable = PlayableWord(word.lemma);
      int tagCount = wordnet.TagCount(synset, word);
      if (playable.empty() || tagCount < options.minTagCount) continue;
      if (category == -2) category = CategoryOf(wordnet, synset, categories, roots);
      if (category < 0) break;
      if (tagCount < categories[category].minTagCount) continue;
      if (!categories[category].names && HasCapital(word.lemma)) continue;
      const std::string& name = categories[category].name;
      if (GivesAway(playable, name) || blockList.Blocks(playable, name)) continue;
      Chosen candidate{{playable, name}, tagCount, firstRows[category]};
      auto [it, fresh] = byWord.emplace(playable, candidate);
      Chosen& held = it->second;
      if (!fresh && (tagCount > held.tagCount ||
                     (tagCount == held.tagCount && candidate.categoryIndex < held.categoryIndex))) {
        held = candidate;
      }
    }
  }
  std::vector<Chosen> chosen;
  for (auto& [word, entry] : byWord) chosen.push_back(std::move(entry));
  return chosen;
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

std::vector<Entry> ChooseWords(const WordNet& wordnet, const std::vector<Category>& categories,
                               const BlockList& blockList, const Options& options) {
  std::vector<Entry> entries;
  for (Chosen& chosen : Choose(wordnet, categories, blockList, options)) {
    entries.push_back(std::move(chosen.entry));
  }
  return entries;
}

WordLists MakeWordLists(const WordNet& wordnet, const std::vector<Category>& categories,
                        const BlockList& blockList, const Options& options) {
  if (options.listCount < 1) throw ConfigError("at least one list is needed");
  std::vector<Chosen> chosen = Choose(wordnet, categories, blockList, options);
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
  result.lists.resize(lists);
  size_t dealt = 0;
  std::vector<bool> hasWords(categories.size());
  for (size_t c = 0; c < categories.size(); ++c) {
    if (byCategory[c].empty()) continue;
    hasWords[c] = true;
    result.counts.emplace_back(categories[c].name, static_cast<int>(byCategory[c].size()));
    Shuffle(byCategory[c], random);
    for (Entry& entry : byCategory[c]) result.lists[dealt++ % lists].push_back(std::move(entry));
  }
  for (std::vector<Entry>& list : result.lists) Shuffle(list, random);
  result.wordsPerList = static_cast<int>(dealt / lists);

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

std::string ReadmeText(const WordLists& wordLists, const Options& options,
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
          "made from the WordNet 3.0 noun database (Debian package wordnet-base) by\n"
          "tools/wordlists, run by scripts/make-wordlists. Do not edit them: change the\n"
          "category table or the block list in tools/wordlists and run the script again.\n\n";
  text += "- `ListCount`: " + lists + "\n";
  text += "- `WordsPerList`: " + std::to_string(wordLists.wordsPerList) +
          " (every list holds exactly this many records)\n";
  text += "- Words: " + std::to_string(total) + " in " + std::to_string(counts.size()) +
          " categories, each word once.\n";
  text += "- A word is a noun sense tagged at least " + std::to_string(options.minTagCount) +
          " time(s) in WordNet's sense-tagged texts\n"
          "  (cntlist.rev; some categories ask for more), of 4 to 12 characters\n"
          "  (letters and single inner blanks), not in the block list and not naming\n"
          "  its own category. Its category is the nearest one above it among\n"
          "  WordNet's hypernyms, failing that the one of its lexicographer file; a word\n"
          "  with senses in several categories takes its most tagged sense.\n"
          "- Each list holds a share of every category, in shuffled order.\n\n";
  text += "## Words per category\n\n| Category | Words |\n| --- | ---: |\n";
  for (const auto& [name, count] : counts) {
    text += "| " + name + " | " + std::to_string(count) + " |\n";
  }
  text += "\n## Bonus categories (tangloom.cat)\n\n";
  for (const std::string& name : wordLists.bonusCategories) text += "- " + name + "\n";
  text +=
      "\n## Licence\n\n"
      "The words and categories come from WordNet 3.0 and are distributed under its\n"
      "licence, as Debian's wordnet-base package gives it:\n\n```\n";
  text += licence;
  if (!licence.empty() && licence.back() != '\n') text += '\n';
  text += "```\n";
  return text;
}

std::vector<std::pair<std::string, std::string>> OutputFiles(const WordLists& wordLists,
                                                             const Options& options,
                                                             std::string_view licence) {
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t i = 0; i < wordLists.lists.size(); ++i) {
    files.emplace_back("WORD" + std::to_string(i + 1) + ".TXT", ListFileBytes(wordLists.lists[i]));
  }
  files.emplace_back("tangloom.cat", CategoryFileBytes(wordLists.bonusCategories));
  files.emplace_back("README.md", ReadmeText(wordLists, options, licence));
  return files;
}

std::vector<std::pair<std::string, std::string>> Generate(const std::string& wordnetDirectory,
                                                          const std::string& configDirectory,
                                                          const Options& options) {
  WordNet wordnet = WordNet::Load(wordnetDirectory);
  std::vector<Category> categories =
      ParseCategories(ReadWholeFile(configDirectory + "/categories.txt"));
  BlockList blockList = ParseBlockList(ReadWholeFile(configDirectory + "/blocklist.txt"));
  WordLists wordLists = MakeWordLists(wordnet, categories, blockList, options);
  return OutputFiles(wordLists, options, ReadWholeFile(configDirectory + "/wordnet-licence.txt"));
}

}  // namespace tangloom::wordlists
