// SPDX-License-Identifier: MIT
// The close of a call: the score stored, the leader, the bulletins, the top
// ten; and the short goodbye for a caller who has played today.
#include "game/game.h"

#include "common/failure.h"
#include "common/files.h"
#include "common/league_config.h"
#include "common/numbers.h"

namespace tangloom::game {

void Game::EndOfGame() {
  door_.supervisor().DisarmPuzzleTimer();
  door_.printer().ClearScreen();
  door_.ShowFile("scr003.dat", 0);
  const std::string& name = door_.call.userName;
  door_.onCarrierLost = nullptr;  // the store below is the game's own
  const bool newLeader = StoreFinalScore();
  if (newLeader) {
    PrintCentred("You are the current top player! Congratulations!",
                 {.fg = 15, .beep = true, .row = 10});
    PrintCentred("Updating high score file.....", {.fg = 12, .row = 11});
  }
  PrintCentred(name + ", you finish with the following score: " + NumberText(GameScore),
               {.fg = 15, .row = 13});
  PrintCentred("Generating Mono and Color High Score Bulletins......", {.fg = 12, .row = 20});
  door_.RunUtility("bull");
  const bool league = FileExists(league::kLeagueConfigFile);
  if (league) door_.RunUtility("league send");
  PrintCentred("Would you like to see the TOP TEN LIST?", {.fg = 2, .row = 21});
  door_.input().InputLine(1, 60, 0, 0);
  if (UpperCased(door_.input().InputText()) == "Y") door_.ShowFile(kHighBulletinFile, 0);
  // A caller who let the question time out has gone away: no prompt.
  if (door_.input().InputText() == "-1") door_.DoorExit("Y");
  door_.input().PressEnter();
  if (league) {
    door_.printer().ClearScreen();
    PrintCentred("Would you like to see the LEAGUE TOP TEN?", {.fg = 2, .row = 21});
    door_.input().InputLine(1, 60, 0, 0);
    if (UpperCased(door_.input().InputText()) == "Y")
      door_.ShowFile(league::kLeagueBulletinFile, 0);
    if (door_.input().InputText() == "-1") door_.DoorExit("Y");
    door_.input().PressEnter();
  }
  door_.printer().ClearScreen();
  door_.DoorExit("Y");
}

bool Game::StoreFinalScore() {
  const std::string& name = door_.call.userName;
  const std::unique_ptr<FinalScore> finalScore = TakeFinalScore(name);
  // Store, sort and the leader test as one step against the files as they
  // stand, so that a game ending on another node at the same moment is
  // neither lost nor overwritten by a lower score. A score the table no
  // longer holds (a reset during the call) cannot lead the month. Nothing
  // goes to the caller while other nodes wait for the lock.
  NodeLock lock(".", lockWaiter_);
  return finalScore->Store(TodayText(), RoundToInt32(GameScore)) &&
         UpdateMonthLeader(name, GameScore, ReadMonthLeader(kLeaderFile));
}

void Game::StoreCutShortGame() {
  try {
    StoreFinalScore();
  } catch (const FileError& failure) {
    door_.console().SysopNote(GameFileLine("tangl30", failure));
  }
}

void Game::AlreadyPlayedScreen() {
  door_.printer().ClearScreen();
  door_.ShowFile("scr006.dat", 0);
  door_.input().PressEnter();
  door_.printer().ClearScreen();
  door_.DoorExit("Y");
}

bool Game::RecordGameScore(const std::string& userName, float score) {
  // A record gone with a reset during the call takes no score.
  return TakeFinalScore(userName)->Store(TodayText(), RoundToInt32(score));
}

// Another node's game, a reset or the caller's own enrolment may have
// replaced the table since the look: the look is made again before the lock
// is taken, so that the lock is held only for the writes.
std::unique_ptr<FinalScore> Game::TakeFinalScore(const std::string& userName) {
  std::unique_ptr<FinalScore> kept = std::move(finalScore_);
  if (kept == nullptr || !kept->For(userName)) {
    return std::make_unique<FinalScore>(userName, TodayText());
  }
  kept->LookAgainIfReplaced();
  return kept;
}

bool Game::UpdateMonthLeader(const std::string& userName, float score, const MonthLeader& leader) {
  if (!(score > leader.score)) return false;
  monthLeader = {score, userName};
  WriteMonthLeader(kLeaderFile, monthLeader);
  return true;
}

}  // namespace tangloom::game
