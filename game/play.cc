// The game screen, its key menu and the timed puzzle.
#include "game/game.h"

#include "common/numbers.h"

namespace tangloom::game {

namespace {

struct FieldPlace {
  int row, col;
};
// Puzzles left, score, shuffled word, clue, answer, the word itself.
constexpr FieldPlace kFields[] = {{8, 53}, {9, 53}, {12, 56}, {13, 56}, {15, 56}, {16, 56}};
const std::string kFieldBlank(21, ' ');
const std::string kBonusBlank(58, ' ');
const std::string kVerdictBlank(12, ' ');

}  // namespace

void Game::GameMenu() {
  bool fullDraw = true;
  for (;;) {
    if (fullDraw) {
      door_.printer().ClearScreen();
      door_.ShowFile("scr004.dat", 0);
    }
    Print(kBonusBlank, 0, 0, 0, 0, 20, 20);
    ClearLetters();
    ShuffledWord.clear();
    for (const FieldPlace& field : kFields) Print(kFieldBlank, 0, 0, 0, 0, field.row, field.col);
    Print(NumberText(PuzzlesLeft), 15, 0, 0, 0, 8, 53);
    Print(NumberText(GameScore), 15, 0, 0, 0, 9, 53);

    door_.input().InputLine(1, 180, 0, 0);
    const std::string key = UpperCased(door_.input().InputText());
    fullDraw = true;
    if (key == "N") {
      DrawPuzzle();
      PlayPuzzle();
      if (PuzzlesLeft <= 0) EndOfGame();
      fullDraw = false;
    } else if (key == "H") {
      door_.printer().ClearScreen();
      door_.ShowFile("tangloom.hlp", 0);
      door_.input().PressEnter();
    } else if (key == "Q") {
      EndOfGame();
    }
    // "R", any other key and the menu's time-out draw the whole screen again.
  }
}

void Game::PlayPuzzle() {
  Print(ShuffledWord, 15, 0, 0, 0, 12, 56);
  Print(CurrentCategory, 15, 0, 0, 0, 13, 56);
  Print("", 0, 0, 0, 0, 15, 56);

  const double limit = ShuffledWord.size() >= 8 ? 25 : 20;
  puzzleTimeUp_ = false;
  door_.supervisor().ArmPuzzleTimer(limit, [this] {
    puzzleTimeUp_ = true;
    door_.input().AbandonInput();
  });
  door_.input().InputLine(20, 25, 1, 7);
  door_.supervisor().DisarmPuzzleTimer();

  const std::string& answer = door_.input().InputText();
  if (puzzleTimeUp_) {
    OutOfTime();
  } else if (UpperCased(answer) == CurrentWord) {
    GameScore += static_cast<float>(5 * ShuffledWord.size());
    GameScore += WordBonus;
    WordBonus = 0;
    PuzzlesLeft -= 1;
    Print(kVerdictBlank, 0, 0, 0, 0, 15, 56);
    Print("CORRECT!", 15, 0, 1, 1, 15, 56);
    door_.input().PressEnter();
  } else if (answer == "-1") {
    OutOfTime();
  } else {
    WordBonus = 0;
    PuzzlesLeft -= 1;
    Print(kVerdictBlank, 0, 0, 0, 0, 15, 56);
    Print("WRONG!", 4, 7, 1, 1, 15, 56);
    Print(CurrentWord, 13, 0, 0, 0, 16, 56);
    door_.input().PressEnter();
  }
}

void Game::OutOfTime() {
  door_.supervisor().DisarmPuzzleTimer();
  Print(kVerdictBlank, 0, 0, 0, 0, 15, 56);
  Print("OUT OF TIME!", 4, 7, 1, 1, 15, 56);
  Print(CurrentWord, 9, 0, 0, 0, 16, 56);
  door_.input().PressEnter();
  WordBonus = 0;
  PuzzlesLeft -= 1;
}

}  // namespace tangloom::game
