// SPDX-License-Identifier: MIT
// The game screen, its key menu and the timed puzzle.
#include "game/game.h"

#include "common/numbers.h"

namespace tangloom::game {

namespace {

// Runs the menu loop of the game screen and plays one timed puzzle at a time. GameMenu blanks the
// fields, shows the counts and reads a key; on N, DrawPuzzle sets the word, clue and shuffle that
// PlayPuzzle then shows and scores. Timer and input line meet in puzzleTimeUp_. The menu loop has
// no break, so control leaves it only from inside a call.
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
    // The screen is not redrawn after a puzzle, so the last bonus line must be blanked here.
    Print(kBonusBlank, {.row = 20, .col = 20});
    ClearLetters();
    ShuffledWord.clear();
    for (const FieldPlace& field : kFields)
      Print(kFieldBlank, {.row = field.row, .col = field.col});
    Print(NumberText(PuzzlesLeft), {.fg = 15, .row = 8, .col = 53});
    Print(NumberText(GameScore), {.fg = 15, .row = 9, .col = 53});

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
  Print(ShuffledWord, {.fg = 15, .row = 12, .col = 56});
  Print(CurrentCategory, {.fg = 15, .row = 13, .col = 56});
  Print("", {.row = 15, .col = 56});

  // A word of 8 to 12 letters gets 25, one of 4 to 7 gets 20.
  const double limit = ShuffledWord.size() >= 8 ? 25 : 20;
  // Cleared before arming, or the last puzzle's time-out would count for this one.
  puzzleTimeUp_ = false;
  door_.supervisor().ArmPuzzleTimer(limit, [this] {
    puzzleTimeUp_ = true;
    door_.input().AbandonInput();
  });
  door_.input().InputLine(20, 25, 1, 7);
  // Disarmed at once, so that the timer cannot abandon the PressEnter below.
  door_.supervisor().DisarmPuzzleTimer();

  const std::string& answer = door_.input().InputText();
  if (puzzleTimeUp_) {
    OutOfTime();
  } else if (UpperCased(answer) == CurrentWord) {
    // Five points a letter: HORSES gives 30, and WordBonus, with what skipped words added, comes
    // on top.
    GameScore += static_cast<float>(5 * ShuffledWord.size());
    GameScore += WordBonus;
    WordBonus = 0;
    PuzzlesLeft -= 1;
    Print(kVerdictBlank, {.row = 15, .col = 56});
    Print("CORRECT!", {.fg = 15, .blink = true, .beep = true, .row = 15, .col = 56});
    door_.input().PressEnter();
  } else if (answer == "-1") {
    // Typing -1 gives up the puzzle at the price of a time-out.
    OutOfTime();
  } else {
    WordBonus = 0;
    PuzzlesLeft -= 1;
    Print(kVerdictBlank, {.row = 15, .col = 56});
    Print("WRONG!", {.fg = 4, .bg = 7, .blink = true, .beep = true, .row = 15, .col = 56});
    Print(CurrentWord, {.fg = 13, .row = 16, .col = 56});
    door_.input().PressEnter();
  }
}

// Costs one puzzle and the pending bonus; GameScore stays as it was.
void Game::OutOfTime() {
  door_.supervisor().DisarmPuzzleTimer();
  Print(kVerdictBlank, {.row = 15, .col = 56});
  Print("OUT OF TIME!", {.fg = 4, .bg = 7, .blink = true, .beep = true, .row = 15, .col = 56});
  Print(CurrentWord, {.fg = 9, .row = 16, .col = 56});
  door_.input().PressEnter();
  WordBonus = 0;
  PuzzlesLeft -= 1;
}

}  // namespace tangloom::game
