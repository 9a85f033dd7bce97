// SPDX-License-Identifier: MIT
// The start of a call: the monthly reset, the caller's record, the daily
// tournament list, and the files of the game that stop the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "game/testing/fixture.h"

namespace tangloom::game::testing {
namespace {

// Plays whole calls against an installation on disk and checks what they leave in the files and on
// the caller's screen. A test fills in an Installation, has Call.Install write it, then overwrites
// or removes single files, queues the caller's keys and runs the call; the exit status is 0 for a
// normal end and 1 for a stop on a failure. Files must be changed after Install and before Run.
// Some tests also look at the files in the middle of a run, from a callback, because the end of
// the call changes them again.
bool Holds(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The expected column is half of what is left of 80: a text of 34 characters goes to column 23.
// The text must not be longer than 80, as the subtraction is unsigned.
std::string Centred(int row, const std::string& colour, const std::string& text) {
  return Placed(row, static_cast<int>((80 - text.size()) / 2), colour, text);
}

// A call that quits at the menu and declines the list.
void QuitAtOnce(Call& call) {
  // The keys follow the order of the prompts: two pauses before the menu, Q, the offer of the
  // list, and the closing pause.
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("GAME SCREEN", "Q");
  call.TypeAfter("TOP TEN LIST?", "n");
  call.TypeAfter("to Continue", "\r");
}

// The ten placeholder records of an emptied table, without the count line; the tests put "10" or
// "11" in front, depending on whether a caller has been added.
std::string Nobodies(const std::string& date) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "\"Nobody\",\"" + date + "\",0\r\n";
  return text;
}

TEST(MonthlyResetTest, ResetsOnTheFirstCallOfANewMonth) {
  struct Case {
    ClockReading today;
    float resetMonth;
    int storedMonth;  // 0: no reset
  };
  // The stored month is compared with today's, not the day: 12 against January resets even on the
  // 5th, while 1 against January 20 does not. The new value is the current month, so 3 in April
  // becomes 4.
  for (const Case& c : std::vector<Case>{{At(2027, 1, 5), 12, 1},
                                         {At(2027, 1, 20), 1, 0},
                                         {At(2027, 3, 10), 3, 0},
                                         {At(2027, 4, 1), 3, 4}}) {
    const std::string date = c.today.DateText();
    SCOPED_TRACE(date);
    Call call(c.today);
    Installation inst;
    inst.resetMonth = c.resetMonth;
    inst.scoreFile = Crlf("2\n\"Ann\",\"12-20-2026\",730\n\"Nobody\",\"12-01-2026\",0\n");
    inst.leaderFile = Crlf("730,\"Ann\"\n");
    // With today's date in the file, the daily check has no list to build and its screen stays out
    // of the output.
    inst.listDateFile = "\"" + date + "\"\r\n";
    call.Install(inst);
    std::string enrolled;
    // Reads the table at the first pause, when the caller is already enrolled but the sort at the
    // end of the call has not yet been made.
    call.TypeAfter("to Continue", "\r", [&] { enrolled = call.File("score.dat"); });
    call.TypeAfter("to Continue", "\r");
    call.TypeAfter("GAME SCREEN", "Q");
    call.TypeAfter("TOP TEN LIST?", "n");
    call.TypeAfter("to Continue", "\r");
    ASSERT_EQ(call.Run(), 0);

    const std::string& out = call.Output();
    const std::string notice = "NEW MONTH! -- Resetting door -- please wait....";
    if (c.storedMonth == 0) {
      EXPECT_FALSE(Holds(out, notice));
      EXPECT_EQ(call.File("sysop.cfg"), inst.ConfigText());
      EXPECT_EQ(call.File("tangloom.mon"), inst.lastMonthFile);
      // Enrolment appends: the caller stands after Nobody although 100 beats 0, and the first
      // record's date and score stay as they were.
      EXPECT_EQ(enrolled,
                "3\r\n\"Ann\",\"12-20-2026\",730\r\n\"Nobody\",\"12-01-2026\",0\r\n"
                "\"Test Caller\",\"" +
                    date + "\",100\r\n");
      continue;
    }
    EXPECT_TRUE(Holds(out, Centred(1, "5;31;40", notice) + "\x07\x1b[0m"));
    Installation after = inst;
    after.resetMonth = static_cast<float>(c.storedMonth);
    // Only the month may differ in the configuration; every other setting has to come through the
    // rewrite.
    EXPECT_EQ(call.File("sysop.cfg"), after.ConfigText());
    // The leader of the closing month moves to the file of last month's best before a fresh leader
    // takes its place.
    EXPECT_EQ(call.File("tangloom.mon"), "730,\"Ann\"\r\n");
    // The ten placeholders, then the caller as the eleventh record.
    EXPECT_EQ(enrolled, "11\r\n" + Nobodies(date) + "\"Test Caller\",\"" + date + "\",100\r\n");
    // 100 does not beat Sysop's 100: the leader stays.
    EXPECT_EQ(call.File("tangloom.sco"), "100,\"Sysop\"\r\n");
    // The two spaces are right: one belongs to the sentence, the other is the number's own leading
    // space.
    EXPECT_TRUE(Holds(out, "Last months high scorer was Ann with  730!!!"));
    EXPECT_TRUE(Holds(out, "The current high scorer for this month is Sysop!!"));
    EXPECT_TRUE(Holds(out, "Sysop has the following score:  100"));
    // At the end the caller sorts above the placeholders.
    EXPECT_EQ(call.File("score.dat"),
              "11\r\n\"Test Caller\",\"" + date + "\",100\r\n" + Nobodies(date));
  }
}

// A reset that a failure (or a kill) cut short is not taken for done: the next
// call makes it again, and last month's best survives the second try.
TEST(MonthlyResetTest, ResetCutShortIsMadeAgainByTheNextCall) {
  const ClockReading today = At(2027, 1, 5);
  const std::string date = today.DateText();
  Installation inst;
  inst.resetMonth = 12;
  inst.scoreFile = Crlf("2\n\"Ann\",\"12-20-2026\",730\n\"Nobody\",\"12-01-2026\",0\n");
  inst.leaderFile = Crlf("730,\"Ann\"\n");
  inst.listDateFile = "\"" + date + "\"\r\n";
  // The configuration as it must look once the reset has been completed: the same, with month 1.
  Installation reset = inst;
  reset.resetMonth = 1;
  {
    Call cut(today);
    cut.Install(inst);
    std::remove("score.dat");
    // A directory in place of the table makes the reset fail at that step, after it has begun.
    std::filesystem::create_directory("score.dat");  // cannot be replaced
    ASSERT_EQ(cut.Run(), 1);
    EXPECT_EQ(cut.game.stopText, "Path/File access error");
    // The old month is still stored, and that is what makes the next call see the reset as due. It
    // must therefore be written after the table.
    EXPECT_EQ(cut.File("sysop.cfg"), inst.ConfigText());
    EXPECT_EQ(cut.File("tangloom.sco"), inst.leaderFile);
  }
  // Cut after the score table: this month's best had been copied already.
  Call again(today);
  again.Install(inst);
  // Puts the count line in front of ten placeholders, which gives the table as a finished emptying
  // leaves it.
  again.Write("score.dat", Nobodies(date).insert(0, "10\r\n"));
  // Together with the fresh leader below, this is the state in which copying the leader once more
  // would replace Ann's 730 by Sysop's 100.
  again.Write("tangloom.mon", inst.leaderFile);
  again.Write("tangloom.sco", "100,\"Sysop\"\r\n");
  QuitAtOnce(again);
  ASSERT_EQ(again.Run(), 0);
  EXPECT_EQ(again.File("sysop.cfg"), reset.ConfigText());
  // Ann is still last month's best, so the second try did not copy the fresh leader over her.
  EXPECT_EQ(again.File("tangloom.mon"), "730,\"Ann\"\r\n");
  EXPECT_EQ(again.File("score.dat"),
            "11\r\n\"Test Caller\",\"" + date + "\",100\r\n" + Nobodies(date));
}

// A reset cut after "tangloom.sco" (a full disk at "sysop.cfg") left the
// fresh table and the fresh leader; the call that makes it again comes on a
// later day, so the table is not today's fresh one, and yet it is no month's
// scores to copy from.
TEST(MonthlyResetTest, ResetCutShortIsMadeAgainOnALaterDay) {
  Installation inst;
  inst.resetMonth = 12;
  inst.listDateFile = "\"01-06-2027\"\r\n";
  Installation reset = inst;
  reset.resetMonth = 1;
  Call again(At(2027, 1, 6));
  again.Install(inst);
  // Dated the 5th while the call comes on the 6th, so a comparison with today's fresh table would
  // not recognise it.
  again.Write("score.dat", Nobodies("01-05-2027").insert(0, "10\r\n"));
  again.Write("tangloom.mon", "730,\"Ann\"\r\n");
  again.Write("tangloom.sco", "100,\"Sysop\"\r\n");
  QuitAtOnce(again);
  ASSERT_EQ(again.Run(), 0);
  EXPECT_EQ(again.File("sysop.cfg"), reset.ConfigText());
  EXPECT_EQ(again.File("tangloom.mon"), "730,\"Ann\"\r\n");
  EXPECT_TRUE(Holds(again.Output(), "Last months high scorer was Ann with  730!!!"));
  // The placeholders keep the date of the 5th: the second try leaves the emptied table standing
  // and only the caller is added.
  EXPECT_EQ(again.File("score.dat"),
            "11\r\n\"Test Caller\",\"01-06-2027\",100\r\n" + Nobodies("01-05-2027"));
  // The empty table is no one's December.
  EXPECT_FALSE(again.Exists("history/2026-12.dat"));
}

// The closing month's table is kept before it is emptied, once.
TEST(MonthlyResetTest, KeepsTheClosingMonthsTable) {
  const std::string december = Crlf("2\n\"Ann\",\"12-20-2026\",730\n\"Nobody\",\"12-01-2026\",0\n");
  // Runs once without a kept table for December and once with one already there.
  for (const bool keptAlready : {false, true}) {
    SCOPED_TRACE(keptAlready);
    Call call(At(2027, 1, 5));
    Installation inst;
    inst.resetMonth = 12;
    inst.scoreFile = december;
    inst.leaderFile = Crlf("730,\"Ann\"\n");
    inst.listDateFile = "\"01-05-2027\"\r\n";
    call.Install(inst);
    if (keptAlready) call.Write("history/2026-12.dat", "kept by hand\r\n");
    QuitAtOnce(call);
    ASSERT_EQ(call.Run(), 0);
    // A table that was kept before is left alone; otherwise the copy equals the old score file
    // byte for byte.
    EXPECT_EQ(call.File("history/2026-12.dat"), keptAlready ? "kept by hand\r\n" : december);
    EXPECT_EQ(call.File("tangloom.mon"), "730,\"Ann\"\r\n");
    // The file is named after the month that closes, with its own year: month 12 closed in January
    // 2027 gives 2026-12.
    EXPECT_FALSE(call.Exists("history/2027-01.dat"));
  }
}

// "NEW MONTH!" goes out once the reset is made and the node lock is free: a
// caller slow to take it holds no other node.
TEST(MonthlyResetTest, NewMonthToldOnceTheLockIsFree) {
  const ClockReading today = At(2027, 1, 5);
  Installation inst;
  inst.resetMonth = 12;
  inst.listDateFile = "\"" + today.DateText() + "\"\r\n";
  Call call(today);
  call.Install(inst);
  bool told = false, lockFree = false;
  // The condition looks at the output while the call is running, so the lock is tried at the
  // moment the notice has gone out, not after the end.
  call.h.line.Type(Trigger::When([&] {
                     if (!Holds(call.Output(), "NEW MONTH!")) return false;
                     told = true;
                     // A separate open is needed: flock belongs to the open file, so this
                     // descriptor conflicts with a lock the game holds, even within one process.
                     const int fd = open("tangloom.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                     // LOCK_NB makes a held lock a plain failure; waiting for it here would hang
                     // the test.
                     lockFree = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
                     // Closing gives the lock back, so that the game can take it again later in
                     // the call.
                     if (fd >= 0) close(fd);
                     return true;
                   }),
                   "");
  QuitAtOnce(call);
  ASSERT_EQ(call.Run(), 0);
  // Without this, a notice that never came could not be told from a lock that was still held.
  EXPECT_TRUE(told);
  EXPECT_TRUE(lockFree);
}

TEST(DailyListCheckTest, FirstCallOfADayBuildsTheTournamentList) {
  struct Case {
    ClockReading today;
    const char* listDate;
    const char* flag;
    bool builds;
  };
  // Any date other than today's builds the list, whether it is in the short form or only half a
  // minute past midnight at New Year. The flag counts as well: "n" lets the check run, "N"
  // switches it off.
  for (const Case& c : std::vector<Case>{{At(2026, 12, 21), "01-01-90", "n", true},
                                         {At(2026, 12, 21), "12-20-2026", "n", true},
                                         {At(2027, 1, 1, 0, 0, 30), "12-31-2026", "n", true},
                                         {At(2026, 12, 21), "12-21-2026", "n", false},
                                         {At(2026, 12, 21), "01-01-90", "N", false}}) {
    SCOPED_TRACE(std::string(c.listDate) + " " + c.flag);
    Call call(c.today);
    Installation inst;
    inst.tournamentFlag = c.flag;
    inst.listDateFile = "\"" + std::string(c.listDate) + "\"\r\n";
    call.Install(inst);
    std::string listDateDuringRun;
    // Called while the list is being generated, to see which date is stored at that moment.
    call.h.children.onUtility = [&](const std::string& mode) {
      if (mode == "tourny") listDateDuringRun = call.File("tdate.dat");
    };
    QuitAtOnce(call);
    ASSERT_EQ(call.Run(), 0);

    const std::string today = c.today.DateText();
    const std::string& out = call.Output();
    EXPECT_FALSE(Holds(out, "TOURNAMENT PLAY"));  // "n" is not tournament play
    if (c.builds) {
      EXPECT_EQ(call.h.children.utilityRuns, (std::vector<std::string>{"tourny", "bull"}));
      // The new date is in the file before the generator has finished, so it is stored first and
      // the list built afterwards.
      EXPECT_EQ(listDateDuringRun, "\"" + today + "\"\r\n");
      EXPECT_TRUE(Holds(
          out, Centred(1, "1;37;40", "Ahhh, the first player of the day!") +
                   Centred(3, "1;32;40", "Generating today's TOURNAMENT WORD LIST! Please wait.")));
    } else {
      // The bulletin run is made in any case; only the list run depends on the day.
      EXPECT_EQ(call.h.children.utilityRuns, std::vector<std::string>{"bull"});
      EXPECT_EQ(call.File("tdate.dat"), inst.listDateFile);
      EXPECT_FALSE(Holds(out, "first player of the day"));
    }
  }
}

TEST(DailyListCheckTest, TournamentPlayTakesTheDaysListInOrder) {
  Call call;
  Installation inst;
  inst.tournamentFlag = "y";
  // After the second puzzle none is left and the game ends by itself, which is why no Q is typed
  // below.
  inst.puzzlesPerGame = 2;
  inst.lists.clear();  // no normal list is read
  call.Install(inst);
  // Stands in for the generator: it writes the list at the time the daily check asks for it, so
  // the draws read what was made in this call.
  call.h.children.onUtility = [&](const std::string& mode) {
    if (mode == "tourny") {
      call.Write("tourny.txt", Crlf("\"CAT\",\"ANIMAL\"\n\"HORSES\",\"ANIMAL\"\n"
                                    "\"ABCDEFGHIJKLM\",\"CLUE\"\n\"DONKEY\",\"CLUE\"\n"));
    }
  };
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("GAME SCREEN", "N");
  call.TypeAfter("\x1b[15;56f", "horses\r");
  // Enter ends the pause after the verdict and N follows at once: the menu does not redraw the
  // screen after a puzzle, so "GAME SCREEN" would not come a second time.
  call.TypeAfter("to Continue", "\rN");
  // Waits for the clue of the second puzzle in bright white. The answers are typed in lower case,
  // as the game folds them before comparing.
  call.TypeAfter("\x1b[1;37;40mCLUE", "donkey\r");
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("TOP TEN LIST?", "n");
  call.TypeAfter("to Continue", "\r");
  ASSERT_EQ(call.Run(), 0);

  EXPECT_TRUE(Holds(call.Output(), Centred(19, "1;32;40", "TOURNAMENT PLAY is selected!!!")));
  // Two puzzles used up four records, because CAT and the 13-letter word were passed over.
  EXPECT_EQ(call.game.TournamentIndex, 4);
  // HORSES carries the skipped CAT's category bonus besides its own, DONKEY
  // the 78 of the skipped 13 letters.
  const float animalBonus = call.game.GameScore - 100 - 30 - 30 - 78;
  // Two ANIMAL clues, each paying 50 to 89, leave 100 to 178.
  EXPECT_GE(animalBonus, 2 * 50);
  EXPECT_LE(animalBonus, 2 * 89);
}

TEST(CallerLookupTest, CallerWhoPlayedTodayIsTurnedAway) {
  struct Case {
    const char* name;
    const char* stored;
  };
  // The table holds double quotes in a name as single ones, so the second caller is only
  // recognised if the name is converted before the lookup.
  for (const auto& [name, stored] : std::vector<Case>{{"Test Caller", "Test Caller"},
                                                      {"Joe \"Ace\" Smith", "Joe 'Ace' Smith"}}) {
    SCOPED_TRACE(name);
    Call call;
    Installation inst;
    inst.userName = name;
    inst.tournamentFlag = "n";  // the daily check would run for a caller who plays
    inst.scoreFile =
        Crlf("2\n\"Ann\",\"12-21-2026\",300\n\"" + std::string(stored) + "\",\"12-21-2026\",250\n");
    call.Install(inst);
    // One pause is all this caller meets; there is no title screen, menu or list to answer.
    call.TypeAfter("to Continue", "\r");
    ASSERT_EQ(call.Run(), 0);

    const std::string& out = call.Output();
    EXPECT_TRUE(Holds(out, "PLAYED TODAY SCREEN"));
    EXPECT_TRUE(Holds(out, "Thank you for using "));
    EXPECT_FALSE(Holds(out, "TITLE SCREEN"));
    // Nothing is logged, generated or stored: the caller is turned away before the call leaves a
    // trace in the files checked here.
    EXPECT_FALSE(call.Exists("tangloom.log"));
    EXPECT_TRUE(call.h.children.utilityRuns.empty());
    EXPECT_EQ(call.File("score.dat"), inst.scoreFile);
    EXPECT_EQ(call.File("tdate.dat"), inst.listDateFile);
  }
}

TEST(CallerLookupTest, ReturningCallerWithAQuoteInTheNameIsFound) {
  Call call;
  Installation inst;
  inst.userName = "Joe \"Ace\" Smith";
  // Last played on the 2nd, so this caller may play today and keeps the record he has.
  inst.scoreFile = Crlf("2\n\"Ann\",\"12-21-2026\",300\n\"Joe 'Ace' Smith\",\"12-02-2026\",250\n");
  inst.leaderFile = Crlf("300,\"Ann\"\n");
  call.Install(inst);
  QuitAtOnce(call);
  ASSERT_EQ(call.Run(), 0);
  // The game goes on from the stored 250; a caller who was not found would start at 100.
  EXPECT_EQ(call.game.GameScore, 250);
  // The count stays at 2 and only the date changes, which shows that no second record was added.
  EXPECT_EQ(call.File("score.dat"),
            Crlf("2\n\"Ann\",\"12-21-2026\",300\n\"Joe 'Ace' Smith\",\"12-21-2026\",250\n"));
  // The log keeps the name with its double quotes, unlike the table.
  EXPECT_EQ(call.File("tangloom.log"),
            "Joe \"Ace\" Smith entered the game at 16:20:05 on 12-21-2026\r\n");
}

TEST(CallerLookupTest, EnrolmentBeyondTwoHundredPlayers) {
  Call call;
  Installation inst;
  std::string table = "200\r\n";
  // Scores run from 300 for P200 down to 101 for P1, so the table is already in its final order.
  for (int i = 200; i >= 1; --i) {
    table += "\"P" + std::to_string(i) + "\",\"12-20-2026\"," + std::to_string(i + 100) + "\r\n";
  }
  inst.scoreFile = table;
  inst.leaderFile = Crlf("300,\"P200\"\n");
  call.Install(inst);
  QuitAtOnce(call);
  ASSERT_EQ(call.Run(), 0);
  const std::string stored = call.File("score.dat");
  // The count line is five characters, both as 200 and as 201, so the offsets of the old table
  // also fit the stored one.
  EXPECT_EQ(stored.substr(0, 5), "201\r\n");
  // 100 sorts below P1's 101 and above nothing: the last place.
  EXPECT_EQ(stored.substr(table.size()), "\"Test Caller\",\"12-21-2026\",100\r\n");
  // All 200 earlier records are unchanged and in the same places.
  EXPECT_EQ(stored.substr(5, table.size() - 5), table.substr(5));
}

TEST(GameFileFailureTest, StopsWithTheFailureAndWritesNothingBack) {
  struct Case {
    const char* file;
    const char* content;  // nullptr: the file is missing
    const char* message;
  };
  // Each short file ends where another value is still expected: the score table announces 3
  // records and holds 1, and last month's file has a score but no name.
  const std::vector<Case> cases = {
      {"sysop.cfg", nullptr, "File not found"},
      {"sysop.cfg", "1\r\n1\r\n1\r\n12\r\nn\r\nbullcol.ans\r\n", "Input past end of file"},
      {"score.dat", nullptr, "File not found"},
      {"score.dat", "3\r\n\"Ann\",\"12-20-2026\",5\r\n", "Input past end of file"},
      {"tangloom.mon", nullptr, "File not found"},
      {"tangloom.mon", "100\r\n", "Input past end of file"},
      {"tangloom.cat", nullptr, "File not found"},
      {"tangloom.cat", "\"ANIMAL\",\"BIRD\"\r\n", "Input past end of file"},
      {"tangloom.sco", nullptr, "File not found"},
      {"tangloom.sco", "", "Input past end of file"},
      {"tdate.dat", nullptr, "File not found"},
      {"tdate.dat", "", "Input past end of file"},
      {"word1.txt", nullptr, "File not found"},
      {"word1.txt", "\"OCARINA\"\r\n", "Input past end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.content ? " short" : " missing"));
    Call call;
    Installation inst;
    // The daily check must be on, or the two tdate.dat cases would not stop the call.
    inst.tournamentFlag = "n";
    call.Install(inst);
    if (c.content) {
      // Replaces the good file that Install has just written, so exactly one file is wrong in each
      // case.
      call.Write(c.file, c.content);
    } else {
      std::remove(c.file);
    }
    call.TypeAfter("to Continue", "\r");
    call.TypeAfter("to Continue", "\r");
    // Only a draw reads the word list, so the word1.txt cases need the N; the others stop before
    // it and leave the remaining keys unused.
    call.TypeAfter("GAME SCREEN", "N");
    ASSERT_EQ(call.Run(), 1);
    EXPECT_EQ(call.game.stopText, c.message);
    // The failure is the last thing the sysop's console is told, with the same text that the game
    // keeps.
    EXPECT_EQ(call.h.console.messages().back(), c.message);
    EXPECT_TRUE(call.h.console.Shows(c.message));
    // The drop file must be as it was, byte for byte, after a stop.
    EXPECT_EQ(call.File("DOOR.SYS"), inst.DoorSysText());
    // A stop on a failure skips the closing screen that a normal end shows.
    EXPECT_FALSE(Holds(call.Output(), "Thank you for using "));
    EXPECT_FALSE(call.Exists("JAMBLN.ERR"));
  }
}

TEST(GameFileFailureTest, MissingTournamentList) {
  Call call;
  Installation inst;
  inst.tournamentFlag = "Y";
  // With today's date stored no list is generated, so tourny.txt is still missing when N asks for
  // the first draw.
  inst.listDateFile = Crlf("\"12-21-2026\"\n");
  call.Install(inst);
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("GAME SCREEN", "N");
  ASSERT_EQ(call.Run(), 1);
  EXPECT_EQ(call.game.stopText, "File not found");
  // The call had begun: its log line stands, its score was never stored.
  EXPECT_TRUE(call.Exists("tangloom.log"));
  EXPECT_EQ(call.File("DOOR.SYS"), inst.DoorSysText());
}

}  // namespace
}  // namespace tangloom::game::testing
