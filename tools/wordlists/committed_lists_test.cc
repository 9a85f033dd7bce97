// SPDX-License-Identifier: MIT
// The word lists committed in data/wordlists are fit for the game, and are
// what the generator makes of the installed WordNet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "common/textrec.h"
#include "tools/wordlists/word_lists.h"

namespace tangloom::wordlists {
namespace {

// Two tests guard the committed files from different sides. The first parses the lists record by
// record and checks them against the README's count, the rules for a word and the bonus
// categories, without needing WordNet. The second runs Generate on the installed dictionaries and
// compares bytes, and is skipped where those inputs are absent. A hand edit that still satisfies
// the first test therefore fails the second.
constexpr int kListCount = 50;
constexpr const char* kInstalledWordNet = "/usr/share/wordnet";

std::string Source() {
  return std::getenv("TANGLOOM_SOURCE_DIR");
}
std::string DataDir() {
  return Source() + "/data/wordlists";
}

bool Playable(const std::string& word) {
  // The length test comes first so that front() and back() never see an empty string, and ruling
  // out a leading blank keeps the word[i - 1] below from being read at i = 0.
  if (word.size() < 4 || word.size() > 12 || word.front() == ' ' || word.back() == ' ') {
    return false;
  }
  for (size_t i = 0; i < word.size(); ++i) {
    bool letter = word[i] >= 'A' && word[i] <= 'Z';
    // A blank counts only after a non-blank, so "ICE AGE" passes and "ICE  AGE" fails at its
    // second blank.
    bool innerBlank = word[i] == ' ' && word[i - 1] != ' ';
    if (!letter && !innerBlank) return false;
  }
  return true;
}

// The WordsPerList value the README states.
int StatedWordsPerList(const std::string& readme) {
  // Has to match the label ReadmeText writes. atoi stops at the text after the number, and a
  // missing label gives 0, which the caller's ASSERT_GE rejects.
  const std::string mark = "- `WordsPerList`: ";
  size_t at = readme.find(mark);
  if (at == std::string::npos) return 0;
  return std::atoi(readme.c_str() + at + mark.size());
}

TEST(CommittedListsTest, EveryListIsPlayableAndAsLongAsTheReadmeSays) {
  int wordsPerList = StatedWordsPerList(ReadWholeFile(DataDir() + "/README.md"));
  ASSERT_GE(wordsPerList, 1);
  // Declared outside the loop, so a word repeated in another list is caught too.
  std::set<std::string> words;
  std::map<std::string, int> categories;
  for (int n = 1; n <= kListCount; ++n) {
    std::string name = DataDir() + "/WORD" + std::to_string(n) + ".TXT";
    std::string bytes = ReadWholeFile(name);
    RecordReader reader(bytes, name);
    std::string rewritten;
    int records = 0;
    while (!reader.AtEnd()) {
      std::string word = reader.ReadText();
      std::string category = reader.ReadText();
      rewritten += WriteRecord({Field::Text(word), Field::Text(category)});
      ++records;
      EXPECT_TRUE(Playable(word)) << name << ": \"" << word << "\"";
      EXPECT_TRUE(words.insert(word).second) << name << ": \"" << word << "\" twice";
      EXPECT_FALSE(category.empty()) << name << ": " << word;
      EXPECT_EQ(UpperCased(category), category) << name << ": " << word;
      ++categories[category];
    }
    // Byte for byte the records the game's files hold: quoted, CR LF.
    EXPECT_EQ(rewritten, bytes) << name;
    EXPECT_EQ(records, wordsPerList) << name;
  }
  // The generator writes files but removes none, so a lowered list count would leave old lists
  // behind.
  EXPECT_FALSE(FileExists(DataDir() + "/WORD" + std::to_string(kListCount + 1) + ".TXT"));
  // Every common noun that passes the rules (see the README's left-out table).
  EXPECT_GE(words.size(), 1000u);
  EXPECT_GE(categories.size(), 30u);

  std::string catBytes = ReadWholeFile(DataDir() + "/tangloom.cat");
  RecordReader reader(catBytes, "tangloom.cat");
  std::vector<std::string> bonus;
  while (!reader.AtEnd()) bonus.push_back(reader.ReadText());
  ASSERT_EQ(bonus.size(), 20u);
  EXPECT_EQ(CategoryFileBytes(bonus), catBytes);
  for (const std::string& category : bonus) {
    // operator[] yields 0 for a category no list uses, which fails the check.
    EXPECT_GT(categories[category], 0) << category << " is in no list";
  }
}

TEST(CommittedListsTest, AreWhatTheGeneratorMakesOfTheInstalledWordNet) {
  if (!FileExists(std::string(kInstalledWordNet) + "/data.noun")) {
    GTEST_SKIP() << "no WordNet in " << kInstalledWordNet << " (Debian package wordnet-base)";
  }
  Options options;
  if (!FileExists(options.americanWords) || !FileExists(options.britishWords)) {
    GTEST_SKIP() << "no " << options.americanWords << " or " << options.britishWords
                 << " (Debian packages wamerican, wbritish)";
  }
  ASSERT_EQ(options.listCount, kListCount);
  // Byte equality can hold because the shuffles are seeded from options.seed.
  for (const auto& [name, bytes] :
       Generate(kInstalledWordNet, Source() + "/tools/wordlists", options)) {
    // Not EXPECT_EQ: a whole list in the message would hide the file's name.
    EXPECT_TRUE(ReadWholeFile(DataDir() + "/" + name) == bytes)
        << name << " differs: run scripts/make-wordlists";
  }
}

}  // namespace
}  // namespace tangloom::wordlists
