// SPDX-License-Identifier: MIT
#include "tools/wordlists/word_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "common/files.h"

namespace tangloom::wordlists {

// GoogleTest finds this through the namespace of Entry, so it has to stand outside the unnamed
// namespace below. A failed comparison then prints "KITE (BIRD)".
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.word << " (" << entry.category << ")";
}

namespace {

// TANGLOOM_SOURCE_DIR must be set to the root of the source tree before the tests run.
std::string TestData() {
  return std::string(std::getenv("TANGLOOM_SOURCE_DIR")) + "/tools/wordlists/testdata";
}

class FixtureTest : public ::testing::Test {
 protected:
  WordNet wordnet_ = WordNet::Load(TestData());
  std::vector<Category> categories_ =
      ParseCategories(ReadWholeFile(TestData() + "/categories.txt"));
  BlockList blockList_ = ParseBlockList(ReadWholeFile(TestData() + "/blocklist.txt"));
  Options options_ = [] {
    Options options;
    options.listCount = 4;
    options.bonusCount = 2;
    options.americanWords = TestData() + "/american-english";
    options.britishWords = TestData() + "/british-english";
    options.sampleSize = 4;
    return options;
  }();
  Dictionaries dictionaries_ = Dictionaries::Load(options_.americanWords, options_.britishWords);

  std::vector<Entry> Chosen() {
    return ChooseWords(wordnet_, dictionaries_, categories_, blockList_, options_).entries;
  }
  WordLists Lists() {
    return MakeWordLists(wordnet_, dictionaries_, categories_, blockList_, options_);
  }
};

// Both limits are tested from either side: 4 and 12 characters pass, 3 and 13 give an empty word.
// The remaining rejected lemmas have an allowed length, so it is their characters or the place of
// the blank that rules them out.
TEST(PlayableWordTest, KeepsLettersAndSingleInnerBlanksOfFourToTwelveCharacters) {
  struct Case {
    const char* lemma;
    const char* word;
  };
  const Case cases[] = {
      {"kite", "KITE"},                  // 4 characters
      {"snow_bunting", "SNOW BUNTING"},  // 12 characters, the blank counted
      {"Turkey", "TURKEY"},              // proper names upper-cased
      {"emu", ""},                       // 3
      {"great_bustard", ""},             // 13
      {"chiff-chaff", ""},
      {"o'clock", ""},
      {"tui2", ""},
      {"jack.o", ""},
      {"sea__lion", ""},
      {"_seal", ""},
      {"seal_", ""},
      {"caf\xc3\xa9s", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayableWord(c.lemma), c.word) << c.lemma;
}

// Sense numbers start at 1 and follow the index, so 0, a number past the last sense and a lemma
// without an entry all give null.
TEST_F(FixtureTest, ReadsSensesInIndexOrderAndTagCountsBySenseKey) {
  ASSERT_NE(wordnet_.NounSense("country", 2), nullptr);
  EXPECT_EQ(wordnet_.NounSense("country", 2)->offset, 120u);
  EXPECT_EQ(wordnet_.NounSense("country", 1)->offset, 110u);
  EXPECT_EQ(wordnet_.NounSense("country", 3), nullptr);
  EXPECT_EQ(wordnet_.NounSense("country", 0), nullptr);
  EXPECT_EQ(wordnet_.NounSense("penguin", 1), nullptr);

  const Synset* toy = wordnet_.Find(150);
  ASSERT_NE(toy, nullptr);
  // The key holds the lexicographer file (06) and the lexical id (01), and TagCount finds the
  // count through this same key.
  EXPECT_EQ(NounSenseKey(*toy, toy->words[0]), "kite%1:06:01::");
  EXPECT_EQ(wordnet_.TagCount(*toy, toy->words[0]), 2);
  const Synset* turkey = wordnet_.Find(130);
  ASSERT_NE(turkey, nullptr);
  EXPECT_TRUE(turkey->IsInstance());
  EXPECT_EQ(NounSenseKey(*turkey, turkey->words[0]), "turkey%1:15:00::");
  EXPECT_EQ(wordnet_.TagCount(*turkey, turkey->words[0]), 3);
  const Synset* dog = wordnet_.Find(90);
  ASSERT_NE(dog, nullptr);
  EXPECT_EQ(dog->hypernyms, std::vector<uint32_t>{10});  // the verb pointer is not one
}

TEST(WordNetTest, MalformedLinesNameTheFileAndLine) {
  struct Case {
    const char* data;
    const char* index;
    const char* counts;
    const char* message;
  };
  const Case cases[] = {
      {"  header\n00000001 03 n 01 entity 0 00x | gloss\n", "", "",
       "data.noun line 2: bad number \"00x\""},
      {"00000001 03 n 02 entity 0 000 | gloss\n", "", "", "data.noun line 1: short word list"},
      {"00000001 03 n 01 entity 0 001 @ 00000002 | gloss\n", "", "",
       "data.noun line 1: short pointer list"},
      {"00000001 03 n 01 a 0 000 | x\n00000001 03 n 01 b 0 000 | y\n", "", "",
       "data.noun line 2: offset given twice"},
      {"", "entity n 2 0 1 1 00000001\n", "", "index.noun line 1: entry of the wrong length"},
      {"", "entity n\n", "", "index.noun line 1: short entry"},
      {"", "", "entity%1:03:00:: 1\n", "cntlist.rev line 1: expected three fields"},
  };
  for (const Case& c : cases) {
    try {
      WordNet(c.data, c.index, c.counts);
      // Reached only when the constructor did not throw; without it an accepted bad line would
      // pass unnoticed.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const WordNetError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST_F(FixtureTest, ChoosesCommonPlayableWordsWithTheirNearestCategory) {
  // Left out: roots' own words (BEAST, LAND, TREE), untagged (GOLDEN EAGLE,
  // GOBBLER), too short or long (DOG, EMU, PUP, GREAT BUSTARD, FRENCH
  // REPUBLIC), not letters (CHIFF-CHAFF, O'CLOCK BIRD, TUI2), phrases (SNOW
  // BUNTING, BALD EAGLE, KITE BIRD, BIRD DOG), an instance outside a "names"
  // category (PHOENIX), COUNTRY itself (its most frequent sense, the people,
  // has no category), below the category's min=2 (GAVEL), blocked (MALLET
  // everywhere, HOUND as an ANIMAL), a name outside a "names" category
  // (FIDO), a plural (EAGLES), another arrangement in the Debian lists (TERN:
  // "rent"), spelt so only in wbritish (HOOPOE), a listed word of its
  // category with another (SPARROWHAWK: SPARROW and "hawk"), a listed word
  // with -ing (HAMMERING). TURKEY is a BIRD (5 tags) rather than a COUNTRY
  // (3); KITE a BIRD rather than a THING (2 tags each: the first sense in
  // index.noun); PUPPY a DOG (nearer than ANIMAL).
  const std::vector<Entry> expected = {
      {"BIRD", "ANIMAL"},  {"EAGLE", "BIRD"},   {"FRANCE", "COUNTRY"},
      {"HAMMER", "THING"}, {"KITE", "BIRD"},    {"PARROT", "BIRD"},
      {"PUPPY", "DOG"},    {"SPARROW", "BIRD"}, {"TURKEY", "BIRD"},
  };
  Choice choice = ChooseWords(wordnet_, dictionaries_, categories_, blockList_, options_);
  EXPECT_EQ(choice.entries, expected);
  auto leftOut = [&](LeftOut rule) { return choice.leftOut[static_cast<size_t>(rule)]; };
  EXPECT_EQ(leftOut(LeftOut::kProperNoun), 1);
  EXPECT_EQ(leftOut(LeftOut::kSpelling), 1);
  EXPECT_EQ(leftOut(LeftOut::kPlural), 1);
  EXPECT_EQ(leftOut(LeftOut::kAnagram), 1);
  EXPECT_EQ(leftOut(LeftOut::kInflected), 1);
  EXPECT_EQ(leftOut(LeftOut::kCompound), 1);
  EXPECT_EQ(leftOut(LeftOut::kPhrase), 4);

  options_.minTagCount = 3;
  const std::vector<Entry> common = {
      {"BIRD", "ANIMAL"}, {"FRANCE", "COUNTRY"}, {"HAMMER", "THING"}, {"TURKEY", "BIRD"}};
  EXPECT_EQ(Chosen(), common);
}

TEST_F(FixtureTest, ARootMarkedItselfHoldsItsOwnWords) {
  // BEAST (of the root animal.n.01) is left out as the root's own word, and
  // ANIMAL, its other word, because it names the category; a row marked
  // "itself" takes BEAST.
  auto listed = [this](const char* word) {
    std::vector<Entry> entries = Chosen();
    return std::find(entries.begin(), entries.end(), Entry{word, "ANIMAL"}) != entries.end();
  };
  ASSERT_EQ(categories_[2].name, "ANIMAL");
  EXPECT_FALSE(listed("BEAST"));
  categories_[2].itself = true;
  EXPECT_TRUE(listed("BEAST"));
  EXPECT_FALSE(listed("ANIMAL"));
}

TEST_F(FixtureTest, BlockingTheMostFrequentSenseLeavesTheWordOut) {
  // No clue from a rarer sense: TURKEY does not become a COUNTRY, nor KITE a
  // THING, and SPARROWHAWK is no longer a copy of a listed word.
  blockList_.pairs.emplace("TURKEY", "BIRD");
  blockList_.pairs.emplace("KITE", "BIRD");
  blockList_.words.insert("SPARROW");
  std::vector<Entry> entries = Chosen();
  for (const char* word : {"TURKEY", "KITE", "SPARROW"}) {
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.word == word;
    })) << word;
  }
  EXPECT_NE(std::find(entries.begin(), entries.end(), Entry{"SPARROWHAWK", "BIRD"}), entries.end());
}

TEST(WordRulesTest, PluralsInflectionsAndArrangements) {
  Dictionaries dictionaries("bell\nbox\nberry\nglass\nchurch\nwoman\nnew\nrent\nKent\nnert\n",
                            "tern\nfoot\n");
  struct Plural {
    const char* word;
    bool plural;
  };
  const Plural plurals[] = {
      {"bells", true}, {"boxes", true},  {"berries", true}, {"churches", true},
      {"women", true}, {"feet", true},   {"news", true},    {"glass", false},
      {"iris", false}, {"virus", false}, {"kents", false},  {"lens", false},
  };
  for (const Plural& p : plurals) EXPECT_EQ(IsPlural(p.word, dictionaries), p.plural) << p.word;

  struct Inflection {
    const char* word;
    const char* base;
    bool inflected;
  };
  const Inflection inflections[] = {
      {"building", "build", true}, {"dancing", "dance", true}, {"shopping", "shop", true},
      {"painted", "paint", true},  {"danced", "dance", true},  {"planned", "plan", true},
      {"painter", "paint", false}, {"bread", "bre", false},    {"build", "build", false},
  };
  for (const Inflection& i : inflections) {
    EXPECT_EQ(IsInflectionOf(i.word, i.base), i.inflected) << i.word << " of " << i.base;
  }

  // Lower-case words of either list; "Kent" is a name, "rent" itself no other.
  EXPECT_EQ(dictionaries.OtherArrangements("rent"), (std::vector<std::string>{"nert", "tern"}));
  EXPECT_TRUE(dictionaries.OtherArrangements("glass").empty());
  EXPECT_TRUE(dictionaries.InBoth("rent") == false && dictionaries.InEither("rent"));
  EXPECT_EQ(LetterKey("Tern"), "enrt");
}

TEST_F(FixtureTest, DealsEqualListsMixingCategoriesAndWritesGameRecords) {
  WordLists lists = Lists();
  // 9 words over 4 lists: the least tagged is dropped (of those with 1 tag,
  // the last by word: SPARROW).
  EXPECT_EQ(lists.wordsPerList, 2);
  // Each category's words go round the lists in turn (BIRD: one in each list;
  // then DOG, ANIMAL, COUNTRY, THING), then each list is shuffled.
  const std::vector<std::string> expected = {
      "\"KITE\",\"BIRD\"\r\n\"PUPPY\",\"DOG\"\r\n",
      "\"BIRD\",\"ANIMAL\"\r\n\"TURKEY\",\"BIRD\"\r\n",
      "\"EAGLE\",\"BIRD\"\r\n\"FRANCE\",\"COUNTRY\"\r\n",
      "\"PARROT\",\"BIRD\"\r\n\"HAMMER\",\"THING\"\r\n",
  };
  ASSERT_EQ(lists.lists.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ListFileBytes(lists.lists[i]), expected[i]) << "list " << i + 1;
  }
  // TREE is flagged but has no words.
  EXPECT_EQ(CategoryFileBytes(lists.bonusCategories), "\"BIRD\"\r\n\"COUNTRY\"\r\n");
  const std::vector<std::pair<std::string, int>> counts = {
      {"BIRD", 4}, {"DOG", 1}, {"ANIMAL", 1}, {"COUNTRY", 1}, {"THING", 1}};
  EXPECT_EQ(lists.counts, counts);
  // The sample is drawn from the dealt words, each once.
  const std::vector<Entry> sample = {
      {"FRANCE", "COUNTRY"}, {"KITE", "BIRD"}, {"TURKEY", "BIRD"}, {"EAGLE", "BIRD"}};
  EXPECT_EQ(lists.sample, sample);
  EXPECT_EQ(SampleText(lists, options_),
            "# 4 words of the lists drawn at random (seed 1), each with its clue: WORD | CATEGORY\n"
            "FRANCE | COUNTRY\nKITE | BIRD\nTURKEY | BIRD\nEAGLE | BIRD\n");
}

TEST_F(FixtureTest, TheSameInputGivesTheSameBytes) {
  auto first = Generate(TestData(), TestData(), options_);
  auto second = Generate(TestData(), TestData(), options_);
  EXPECT_EQ(first, second);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : first) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"WORD1.TXT", "WORD2.TXT", "WORD3.TXT", "WORD4.TXT",
                                             "tangloom.cat", "README.md", "sample.txt"}));
  EXPECT_EQ(first[0].second, "\"KITE\",\"BIRD\"\r\n\"PUPPY\",\"DOG\"\r\n");
  EXPECT_EQ(first[4].second, "\"BIRD\"\r\n\"COUNTRY\"\r\n");
  // Another seed deals another order.
  options_.seed = 2;
  EXPECT_NE(Generate(TestData(), TestData(), options_), first);
}

TEST_F(FixtureTest, ReadmeGivesTheCountsTheListSizeTheNotesAndTheLicence) {
  WordLists lists = Lists();
  std::string readme =
      ReadmeText(lists, options_, "## Judged by hand\n\nNotes.", "Fixture licence text.\n");
  for (const char* line :
       {"- `ListCount`: 4\n", "- `WordsPerList`: 2 (every list holds exactly this many records)\n",
        "- Words: 8 in 5 categories, each word once.\n",
        "| plural | 1 |\n| another arrangement of its letters is a word | 1 |\n",
        "| BIRD | 4 |\n| DOG | 1 |\n| ANIMAL | 1 |\n| COUNTRY | 1 |\n| THING | 1 |\n",
        "- BIRD\n- COUNTRY\n\n## Judged by hand\n\nNotes.\n\n## Licence\n",
        "```\nFixture licence text.\n```\n"}) {
    EXPECT_NE(readme.find(line), std::string::npos) << line;
  }
}

TEST_F(FixtureTest, TooFewWordsOrBonusCategoriesAreErrors) {
  options_.listCount = 10;
  EXPECT_THROW(Lists(), ConfigError);
  options_.listCount = 4;
  options_.bonusCount = 3;
  EXPECT_THROW(Lists(), ConfigError);
  categories_.push_back(ParseCategories("PENGUIN | penguin.n.01")[0]);
  EXPECT_THROW(Chosen(), ConfigError);
}

TEST(ConfigTest, ParsesCategoryRowsAndOptions) {
  std::vector<Category> categories = ParseCategories(
      "# comment\n\nMUSICAL INSTRUMENT | musical_instrument.n.01 | bonus\r\n"
      "COUNTRY|country.n.02|names min=3 itself\nTHING | noun.artifact\nTOPS | noun.Tops\n");
  ASSERT_EQ(categories.size(), 4u);
  EXPECT_EQ(categories[0].name, "MUSICAL INSTRUMENT");
  EXPECT_EQ(categories[0].rootLemma, "musical_instrument");
  EXPECT_EQ(categories[0].rootSense, 1);
  EXPECT_TRUE(categories[0].bonus);
  EXPECT_FALSE(categories[0].names);
  EXPECT_EQ(categories[0].lexFile, -1);
  EXPECT_EQ(categories[1].rootSense, 2);
  EXPECT_TRUE(categories[1].names);
  EXPECT_EQ(categories[1].minTagCount, 3);
  EXPECT_TRUE(categories[1].itself);
  EXPECT_FALSE(categories[0].itself);
  EXPECT_EQ(categories[2].lexFile, 6);
  EXPECT_EQ(categories[3].lexFile, 3);
}

TEST(ConfigTest, RejectsBadRows) {
  // One defect a row: no root, a field too many, an empty name, a name not in upper case, then bad
  // roots (no sense, a one-digit sense, no lemma, an unknown file) and bad options.
  for (const char* row :
       {"BIRD", "BIRD | bird.n.01 | bonus | more", " | bird.n.01", "Bird | bird.n.01",
        "BIRD | bird", "BIRD | bird.n.1", "BIRD | .n.01", "BIRD | noun.bird",
        "BIRD | bird.n.01 | rare", "BIRD | bird.n.01 | min=", "BIRD | bird.n.01 | min=x"}) {
    EXPECT_THROW(ParseCategories(row), ConfigError) << row;
  }
  for (const char* row : {"A | B | C", "| BIRD", "KITE |"}) {
    EXPECT_THROW(ParseBlockList(row), ConfigError) << row;
  }
  // Entries are upper-cased on reading, so "kite | Bird" blocks KITE as a BIRD and leaves it free
  // as a THING.
  BlockList blockList = ParseBlockList("# comment\nmallet\nkite | Bird\n");
  EXPECT_TRUE(blockList.Blocks("MALLET", "THING"));
  EXPECT_TRUE(blockList.Blocks("KITE", "BIRD"));
  EXPECT_FALSE(blockList.Blocks("KITE", "THING"));
}

}  // namespace
}  // namespace tangloom::wordlists
