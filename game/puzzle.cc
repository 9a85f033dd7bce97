// SPDX-License-Identifier: MIT
// Drawing a puzzle: a word and its clue from a list, its bonus, its shuffle.
#include "game/game.h"

#include <algorithm>
#include <cmath>

#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/textrec.h"

namespace tangloom::game {

namespace {

constexpr float kMostLists = kMostWordLists;
// Draws in a row that find no word of a playable length before the lists are
// taken for lists without one (with one playable word in a hundred, 1000
// draws all miss it once in 23,000 puzzles).
constexpr int kMostUnplayableDraws = 1000;

}  // namespace

void Game::ClearLetters() {
  letters_.fill(LetterPlace{});
}

// The lists the draws of this call come from, for the sysop.
std::string Game::DrawnListsName() const {
  if (TournamentPlay()) return kTournamentFile;
  if (config.ListCount == 1) return kSingleWordListFile;
  const int last = static_cast<int>(std::clamp(std::ceil(config.ListCount), 1.0f, kMostLists));
  if (last == 1) return WordListFile(1);
  return WordListFile(1) + " to " + WordListFile(last);
}

void Game::DrawPuzzle() {
  for (int draws = 0;; ++draws) {
    if (draws == kMostUnplayableDraws) {
      const std::string lists = DrawnListsName();
      throw FileError(ErrorCode::kPathFileAccess, lists, "No playable word in " + lists,
                      "no word of " + std::to_string(kShortestWord) + " to " +
                          std::to_string(kLongestWord) + " characters in " +
                          std::to_string(kMostUnplayableDraws) + " draws");
    }
    ClearLetters();
    std::string list;
    int records = 0;
    if (TournamentPlay()) {
      ++TournamentIndex;
      list = kTournamentFile;
      records = TournamentIndex;
    } else {
      if (config.ListCount == 1) {
        list = kSingleWordListFile;
      } else {
        if (config.ListCount > kMostLists) config.ListCount = kMostLists;
        list = WordListFile(DrawNumber(config.ListCount));
      }
    }
    RecordReader in = ReadRecords(list);
    if (!TournamentPlay()) {
      Reseed();
      records = DrawNumber(config.WordsPerList);
    }
    for (int i = 0; i < records; ++i) {
      CurrentWord = in.ReadText();
      CurrentCategory = in.ReadText();
    }
    EvaluateBonus();
    Reseed();
    if (CurrentWord.size() < kShortestWord || CurrentWord.size() > kLongestWord) continue;
    ShuffleWord();
    return;
  }
}

void Game::EvaluateBonus() {
  const std::string category = UpperCased(CurrentCategory);
  bool matched = false;
  for (const std::string& entry : BonusCategories) {
    if (category == entry) {
      WordBonus += static_cast<float>(static_cast<int>(random.Next() * 40) + 50);
      matched = true;
    }
  }
  const size_t length = CurrentWord.size();
  if (length >= 9) WordBonus += static_cast<float>(6 * length);
  if (matched || length >= 9) {
    door_.printer().DoorPrint(
        "BONUS POINTS! This word is worth an extra" + NumberText(WordBonus) + " points!",
        {.fg = 13, .beep = true, .row = 20, .col = 20});
  }
}

void Game::ShuffleWord() {
  const size_t n = CurrentWord.size();
  // The first and the last character change places in the table; the draw
  // below makes every order equally likely all the same.
  letters_[0] = {CurrentWord[n - 1], false};
  for (size_t i = 1; i + 1 < n; ++i) letters_[i] = {CurrentWord[i], false};
  letters_[n - 1] = {CurrentWord[0], false};
  ShuffledWord.clear();
  for (size_t taken = 0;;) {
    const int place = DrawNumber(static_cast<float>(n)) - 1;
    if (taken == n) break;
    if (!letters_[place].taken) {
      ShuffledWord += letters_[place].letter;
      letters_[place].taken = true;
      ++taken;
    }
  }
}

}  // namespace tangloom::game
