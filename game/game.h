// SPDX-License-Identifier: MIT
// The word game: one call from the opening screens to the top ten.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/random.h"
#include "door/door.h"
#include "game/game_files.h"

namespace tangloom::game {

class Game {
 public:
  explicit Game(Door& door) : door_(door) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  /// The whole call. Never returns: it ends in the door's exit (ProgramEnd
  /// with status 0), or with status 1 when a game file fails.
  [[noreturn]] void GameMain(const DoorOptions& options);

  // Steps of the start of a call.
  void MonthlyTest();
  void MonthlyReset(const std::string& date, int month, std::optional<int> resetYear);
  /// Finds or enrols the caller; a caller who played today goes to
  /// `AlreadyPlayedScreen`.
  void LookUpCaller();
  void DailyListCheck();
  void ShowAnnouncements();

  // The puzzle.
  void DrawPuzzle();
  void EvaluateBonus();
  void ShuffleWord();

  // Play.
  [[noreturn]] void GameMenu();
  void PlayPuzzle();
  void OutOfTime();

  // The close of a call.
  [[noreturn]] void EndOfGame();
  [[noreturn]] void AlreadyPlayedScreen();
  /// Stores the final score in the caller's record, sorts and saves the table;
  /// false when the table holds no record of the caller.
  bool RecordGameScore(const std::string& userName, float score);
  /// True (and "tangloom.sco" rewritten) when the score beats `leader`; the
  /// caller announces it once the node lock is free.
  bool UpdateMonthLeader(const std::string& userName, float score, const MonthLeader& leader);

  /// --hangup-score: a caller who hangs up mid-game keeps the points so far.
  bool storeOnHangup = false;
  /// The end of the game's store, sort and leader test for a game the
  /// caller left by hanging up; nothing is shown, a file that fails is a
  /// note for the sysop and the call still ends as a hang-up.
  void StoreCutShortGame();

  // Call state.
  GameConfig config;
  MonthLeader lastMonthLeader;
  MonthLeader monthLeader;
  float GameScore = 0;
  float PuzzlesLeft = 0;
  float WordBonus = 0;
  std::string CurrentWord;
  std::string CurrentCategory;
  std::string ShuffledWord;
  int TournamentIndex = 0;
  std::vector<std::string> BonusCategories;
  Random random;

  /// The failure's text when a game file stopped the program (main repeats it
  /// on standard error once the terminal is given back).
  std::string stopText;

 private:
  struct LetterPlace {
    char letter = 0;
    bool taken = false;
  };

  void Print(const std::string& text, const PrintStyle& style);
  /// Centred on its row, whatever the style's column says.
  void PrintCentred(const std::string& text, PrintStyle style);
  void ClearLetters();
  /// The word lists this call draws from, as one name for a message.
  std::string DrawnListsName() const;
  /// Seeds the generator from the time of day. A reading equal to the last
  /// seed would only replay the numbers already drawn, so it is skipped.
  void Reseed();
  /// A whole number from 1 to n: the integer part of r * n, plus 1.
  int DrawNumber(float n);
  /// The look at the table made when the call began, if it was for the name,
  /// brought up to date with no lock held; else a new one.
  std::unique_ptr<FinalScore> TakeFinalScore(const std::string& userName);
  /// The caller's score stored under the node lock; true for a new leader.
  bool StoreFinalScore();
  bool TournamentPlay() const { return UpperCased(config.TournamentFlag) == "Y"; }
  std::string TodayText() const { return door_.clock().Now().DateText(); }

  // While the node lock is waited for, the call's timers, sysop keys and
  // hang-up go on, and the bound is measured on the door's clock.
  class PumpLockWaiter final : public LockWaiter {
   public:
    explicit PumpLockWaiter(Door& door) : door_(door) {}
    double Now() override { return door_.clock().Monotonic(); }
    // The pause is a sleep, not a wait of the pump: the door's clock may be a
    // test's, which would jump the time ahead instead. The step after it
    // runs what fell due, a hang-up first.
    void Pause(double seconds) override {
      SleepSeconds(seconds);
      door_.input().WaitStep(door_.clock().Monotonic());
    }

   private:
    Door& door_;
  };

  Door& door_;
  PumpLockWaiter lockWaiter_{door_};
  std::array<LetterPlace, 12> letters_{};
  double lastSeed_ = -1;
  /// The caller's lookup, kept for the end of the game.
  std::unique_ptr<FinalScore> finalScore_;
  bool puzzleTimeUp_ = false;
};

}  // namespace tangloom::game
