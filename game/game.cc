// SPDX-License-Identifier: MIT
// The start of a call: identity, door start-up, the monthly reset, the
// caller's record, the daily tournament list, the log line, the announcements.
#include "game/game.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>

#include "common/access.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/month_history.h"
#include "common/numbers.h"
#include "common/textrec.h"

namespace tangloom::game {

namespace {

constexpr float kStartingScore = 100;
constexpr float kDefaultPuzzles = 10;

// The files a call replaces or appends to in the game directory.
constexpr const char* kChangedFiles[] = {kConfigFile,   kScoreFile, kLeaderFile,   kLastMonthFile,
                                         kListDateFile, kLogFile,   "tangloom.lck"};

// A call that cannot write the game directory would enrol the caller and
// then fail on the log: it stops before the first change instead, with the
// file named. Replacing needs the directory, appending the file itself.
void CheckGameDirectoryWritable() {
  if (!WritableByUs(".")) {
    const int err = errno;  // EROFS: a read-only mount, no permission problem
    std::error_code ignored;
    throw FileError(ErrorCode::kPermissionDenied, std::filesystem::current_path(ignored).string(),
                    err);
  }
  for (const char* name : kChangedFiles) {
    const std::string path = ResolvePath(name);
    if (FileExists(path) && !WritableByUs(path)) {
      throw FileError(ErrorCode::kPermissionDenied, path, errno);
    }
  }
}

}  // namespace

void Game::Print(const std::string& text, const PrintStyle& style) {
  door_.printer().DoorPrint(text, style);
}

void Game::PrintCentred(const std::string& text, PrintStyle style) {
  style.col = 1;
  style.centre = true;
  door_.printer().DoorPrint(text, style);
}

void Game::GameMain(const DoorOptions& options) {
  try {
    door_.call.doorName = "Tangloom!";
    door_.call.doorVersion = " v3.0";
    door_.input().SetIdleLimitSeconds(240);
    door_.DoorStart(options);
    // The game always sends colour and cursor positions.
    door_.call.colourOn = -1;
    door_.call.ansiOn = -1;
    config = ReadGameConfig(kConfigFile);
    CheckGameDirectoryWritable();
    Reseed();
    door_.printer().ClearScreen();
    MonthlyTest();
    LookUpCaller();
    lastMonthLeader = ReadMonthLeader(kLastMonthFile);
    BonusCategories = ReadBonusCategories();
    if (config.TournamentFlag != "N") DailyListCheck();
    door_.printer().ClearScreen();
    door_.ShowFile("scr001.dat", 0);
    door_.input().PressEnter();
    monthLeader = ReadMonthLeader(kLeaderFile);
    const ClockReading now = door_.clock().Now();
    try {
      AppendToFile(kLogFile, WriteLine(door_.call.userName + " entered the game at " +
                                       now.TimeText() + " on " + now.DateText()));
    } catch (const NotAFileError& refused) {
      // A FIFO or another user's link in the log's place: the line is not
      // worth the caller's game.
      door_.console().SysopNote(GameFileLine("tangl30", refused));
    }
    PuzzlesLeft = config.PuzzlesPerGame <= 0 ? kDefaultPuzzles : config.PuzzlesPerGame;
    ShowAnnouncements();
    if (storeOnHangup) door_.onCarrierLost = [this] { StoreCutShortGame(); };
    GameMenu();
  } catch (const FileError& failure) {
    // The game's own files: the program stops, nothing is written back.
    stopText = StopText(failure);
    door_.printer().LocalLine(stopText, 12, 0);
    door_.console().SysopNote(GameFileLine("tangl30", failure));
    throw ProgramEnd{1};
  }
}

void Game::MonthlyTest() {
  std::optional<NodeLock> lock(std::in_place, ".", lockWaiter_);
  // Another node may have reset the month since the first reading.
  config = ReadGameConfig(kConfigFile);
  const ClockReading now = door_.clock().Now();
  const std::string date = now.DateText();
  if (!IsNewMonth(date, config.ResetMonth)) return;
  // A clock behind the last reset (set back across a month's end) starts
  // nothing: the month it shows has been played and closed.
  const std::optional<int> resetYear = LastResetYear(config.ResetMonth, kScoreFile);
  if (!NotBeforeLastReset(date, config.ResetMonth, resetYear)) return;
  MonthlyReset(date, now.month, resetYear);
  // Told once the lock is free: a caller slow to take it holds no other node.
  lock.reset();
  PrintCentred("NEW MONTH! -- Resetting door -- please wait....",
               {.fg = 12, .blink = true, .beep = true, .row = 1});
}

// "sysop.cfg" comes last: a reset cut short by a full disk or a kill is not
// taken for done, and the next call, on whatever day, makes it again. A score
// table that is the fresh one of a month after the last reset shows that
// this month's best was copied before the cut: the retry must not copy the
// fresh leader over it.
void Game::MonthlyReset(const std::string& date, int month, std::optional<int> resetYear) {
  const std::optional<std::string> freshOn = FreshScoreTableDateOf(kScoreFile);
  if (!freshOn || !IsNewMonth(*freshOn, config.ResetMonth)) {
    KeepMonthScores(".", kScoreFile, ClosingMonth(config.ResetMonth, date, resetYear));
    WriteMonthLeader(kLastMonthFile, ReadMonthLeader(kLeaderFile));
    ReplaceFile(kScoreFile, FreshScoreTableText(date));
  }
  WriteMonthLeader(kLeaderFile, FreshMonthLeader(kStartingScore));
  ReplaceFile(kConfigFile, ResetConfigText(config, month));
  config.ResetMonth = static_cast<float>(month);
}

// The table is only ever replaced whole, so a look that writes nothing needs
// no lock; an enrolment looks again under it if the table was replaced. The
// look is kept: it is the first step of the end of the game.
void Game::LookUpCaller() {
  const std::string& name = door_.call.userName;
  finalScore_ = std::make_unique<FinalScore>(name, TodayText());
  PlayerLookup found = finalScore_->Found();
  if (!found.playedToday && !found.found) {
    NodeLock lock(".", lockWaiter_);
    finalScore_->LookAgainIfReplaced();
    found = finalScore_->Found();
    if (!found.playedToday && !found.found) {
      finalScore_->Enrol(RoundToInt32(kStartingScore));
      found.score = RoundToInt32(kStartingScore);
    }
  }
  // The lock is never held while the caller is waited for.
  if (found.playedToday) AlreadyPlayedScreen();
  GameScore = static_cast<float>(found.score);
}

void Game::DailyListCheck() {
  bool firstOfDay = false;
  {
    NodeLock lock(".", lockWaiter_);
    const std::string today = TodayText();
    const std::string listDate = ReadListDate(kListDateFile);
    firstOfDay = IsLaterDate(today, listDate);
    if (firstOfDay) ReplaceFile(kListDateFile, ListDateText(today));
  }
  if (!firstOfDay) return;
  PrintCentred("Ahhh, the first player of the day!", {.fg = 15, .row = 1});
  PrintCentred("Generating today's TOURNAMENT WORD LIST! Please wait.", {.fg = 10, .row = 3});
  door_.RunUtility("tourny");
}

void Game::ShowAnnouncements() {
  door_.printer().ClearScreen();
  door_.ShowFile("scr003.dat", 0);
  PrintCentred("Last months high scorer was " + lastMonthLeader.name + " with " +
                   NumberText(lastMonthLeader.score) + "!!!",
               {.fg = 12, .row = 9});
  PrintCentred("The current high scorer for this month is " + monthLeader.name + "!!",
               {.fg = 15, .row = 11});
  PrintCentred(monthLeader.name + " has the following score: " + NumberText(monthLeader.score),
               {.fg = 12, .row = 13});
  if (TournamentPlay()) PrintCentred("TOURNAMENT PLAY is selected!!!", {.fg = 10, .row = 19});
  door_.input().PressEnter();
}

void Game::Reseed() {
  const double now = door_.clock().Now().SecondsOfDay();
  if (now == lastSeed_) return;
  lastSeed_ = now;
  random.Seed(now);
}

int Game::DrawNumber(float n) {
  const double whole = std::trunc(random.Next() * static_cast<double>(n)) + 1;
  // A setting beyond any file's size still names a number, not an overflow.
  return static_cast<int>(std::clamp<double>(whole, INT_MIN, INT_MAX));
}

}  // namespace tangloom::game
