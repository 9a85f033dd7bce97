// SPDX-License-Identifier: MIT
// A scripted caller who plays a whole game on the sample installation and
// checks what a caller sees at each step: the opening announcements, the game
// screen with its labels and fields, each verdict, the top ten, the goodbye.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/caller.h"
#include "e2e/caller_screen.h"
#include "e2e/game_dir.h"

namespace tangloom::e2e {

struct GameScript {
  std::string callerName = "Sample Caller";
  std::string bbsName = "Tangloom Sample BBS";
  int puzzles = 10;
  int startScore = 100;  // a caller enrolled on this call
  int wrongAt = 0;       // the puzzle (from 1) answered wrongly; 0 for none
  /// The leaders the announcements name ("Sysop" with 0 in the sample).
  std::string lastMonthName = "Sysop";
  std::string lastMonthScore = " 0";
  std::string thisMonthName = "Sysop";
  std::string thisMonthScore = " 0";
  /// Whether the caller is told of becoming this month's leader (unknown
  /// when other nodes finish at the same moment).
  std::optional<bool> becomesLeader = true;
  /// Runs just before the ENTER that closes the last puzzle.
  std::function<void()> beforeGameEnds;
  bool seeTopTen = true;
  /// The top ten as a fresh sample gives it: the caller, then nine "Nobody".
  bool topTenOfOne = true;
  /// With a league: the question after the top ten is answered "Y" and the
  /// league's top ten handed to this check.
  std::function<void(const CallerScreen&)> leagueTopTen;
  /// When given, each puzzle's word is added to it in the order played.
  std::vector<std::string>* wordsPlayed = nullptr;
};

struct GameOutcome {
  bool finished = false;  // every step went as expected, the door closed the line
  int score = 0;          // the final score as the caller added it up
  double endedAt = 0;     // when the game's end had stored the score (Now())
};

/// Plays the game on `caller` from the title screen to the goodbye, with
/// gtest expectations on every screen.
GameOutcome PlayWholeGame(Caller& caller, const WordLists& words, const GameScript& script);

/// Plays from the title screen until the first puzzle waits for its answer;
/// false (with a test failure) when a step did not come.
bool PlayToFirstPuzzle(Caller& caller, const WordLists& words, const GameScript& script);
/// Past the title and the announcements: ENTER at each "to Continue".
bool PastTheOpeningScreens(Caller& caller);

/// The number as the game shows it: a blank before a number not negative.
std::string NumberText(int value);

}  // namespace tangloom::e2e
