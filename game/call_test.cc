// SPDX-License-Identifier: MIT
// Whole calls on the fake line, the fake console and the virtual clock: from
// DOOR.SYS to the goodbye, with the files each call leaves behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/numbers.h"
#include "game/testing/fixture.h"

namespace tangloom::game::testing {
namespace {

using namespace std::string_literals;

// The colour sequences of the game's texts.
const std::string kWhite = "1;37;40";
// Foreground 30 and background 40 are both black, so text written in this colour cannot be read on
// the screen.
const std::string kBlankInk = "0;30;40";

// The column comes from integer division, so an odd remainder leans left: a text of 33 characters
// gives (80 - 33) / 2 = 23. The text must not exceed 80 characters, because the subtraction is
// unsigned and would wrap.
std::string Centred(int row, const std::string& colour, const std::string& text) {
  return Placed(row, static_cast<int>((80 - text.size()) / 2), colour, text);
}

bool Holds(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The search resumes one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa". The needle must not be empty, or every position would count.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// The opening screens of a call: the title and the announcements.
void PassOpeningScreens(Call& call) {
  // Both screens end in the same prompt, so the same step is queued twice, one Enter for each.
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("to Continue", "\r");
}

// The bonus a bonus line in `output` announced (the last one).
int AnnouncedBonus(const std::string& output) {
  // The search runs from the end because a game of several puzzles can announce several bonuses.
  // std::stoi skips the blank after the marker and stops at the next non-digit, so "worth an extra
  // 60 points!" gives 60. Without an announcement the result is -1, which falls outside the range
  // the caller expects.
  const std::string marker = "worth an extra";
  const size_t at = output.rfind(marker);
  if (at == std::string::npos) return -1;
  return std::stoi(output.substr(at + marker.size()));
}

TEST(WholeCallTest, RemoteCallSolvesAWordAndSeesTheTopTen) {
  Call call;
  Installation inst;
  // A list with a single record makes the draw predictable: whichever record is picked, the word
  // is OCARINA.
  inst.lists["word1.txt"] = Crlf("\"OCARINA\",\"MUSICAL INSTRUMENT\"\n");
  call.Install(inst);
  PassOpeningScreens(call);
  call.TypeAfter("GAME SCREEN", "N");
  // The cursor move to row 15, column 56 marks the start of the answer field. Waiting for it keeps
  // the answer from being typed into the menu. The lower-case answer must still count as correct.
  call.TypeAfter("\x1b[15;56f", "ocarina\r");
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("TOP TEN LIST?", "y");
  call.TypeAfter("to Continue", "\r");

  ASSERT_EQ(call.Run(), 0);
  const std::string& out = call.Output();
  const Game& game = call.game;

  // The opening: title, announcements with last month's 1250 and this month's 0.
  EXPECT_TRUE(Holds(out, "TITLE SCREEN"));
  // Two blanks stand before 1250 because numbers on these screens bring a leading blank of their
  // own, as " 1" and " 100" do in the menu below.
  EXPECT_TRUE(
      Holds(out, Centred(9, "1;31;40", "Last months high scorer was Old Champ with  1250!!!")));
  EXPECT_TRUE(Holds(out, Centred(11, kWhite, "The current high scorer for this month is Sysop!!")));
  EXPECT_TRUE(Holds(out, Centred(13, "1;31;40", "Sysop has the following score:  0")));
  EXPECT_FALSE(Holds(out, "TOURNAMENT PLAY"));

  // The menu: puzzles left and score of a caller enrolled at 100.
  EXPECT_TRUE(Holds(out, Placed(8, 53, kWhite, " 1") + Placed(9, 53, kWhite, " 100")));

  // The puzzle: the shuffle of the word and its clue, then the verdict.
  ASSERT_EQ(game.ShuffledWord.size(), 7u);
  // The order of the shuffle is not fixed, so a sorted copy is compared: any arrangement of
  // OCARINA sorts to AACINOR.
  std::string letters = game.ShuffledWord;
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(letters, "AACINOR");
  // Joining the pieces before the search checks that they follow each other directly, with nothing
  // sent in between. Separate searches would accept them in any order.
  EXPECT_TRUE(Holds(out, Placed(12, 56, kWhite, game.ShuffledWord) +
                             Placed(13, 56, kWhite, "MUSICAL INSTRUMENT") +
                             Placed(15, 56, kBlankInk, "")));
  // Twelve blanks first wipe the typed answer from the field, then the verdict blinks in its
  // place, followed by a bell and a colour reset.
  EXPECT_TRUE(Holds(out, Placed(15, 56, kBlankInk, std::string(12, ' ')) +
                             Placed(15, 56, "5;37;40", "CORRECT!\x07\x1b[0m")));

  // 35 points for 7 letters plus the bonus of the category.
  const int bonus = AnnouncedBonus(out);
  EXPECT_GE(bonus, 50);
  EXPECT_LE(bonus, 89);
  // The bonus varies from run to run, so the total is built from the announced one: with 60 it
  // would be 100 + 35 + 60 = 195.
  const int final = 100 + 35 + bonus;
  EXPECT_EQ(game.GameScore, final);
  EXPECT_EQ(game.WordBonus, 0);
  EXPECT_EQ(game.PuzzlesLeft, 0);

  // The end: the new leader, the score, the bulletins, the list, the goodbye.
  const std::string finalText = SpacedNumber(final);
  EXPECT_TRUE(Holds(out, Centred(10, kWhite, "You are the current top player! Congratulations!") +
                             "\x07" + Centred(11, "1;31;40", "Updating high score file.....")));
  EXPECT_TRUE(Holds(
      out, Centred(13, kWhite, "Test Caller, you finish with the following score: " + finalText)));
  EXPECT_TRUE(
      Holds(out, Centred(20, "1;31;40", "Generating Mono and Color High Score Bulletins......")));
  EXPECT_TRUE(Holds(out, Centred(21, "0;32;40", "Would you like to see the TOP TEN LIST?")));
  EXPECT_TRUE(Holds(out, "TOP TEN SCREEN"));
  EXPECT_TRUE(Holds(out, "Thank you for using "));
  EXPECT_EQ(call.h.children.utilityRuns, std::vector<std::string>{"bull"});

  EXPECT_EQ(call.File("tangloom.log"),
            "Test Caller entered the game at 16:20:05 on 12-21-2026\r\n");
  // The table starts with its record count. The caller is new to it and any possible total beats
  // Nobody's 0, so the new record comes first.
  EXPECT_EQ(call.File("score.dat"), "2\r\n\"Test Caller\",\"12-21-2026\"," + std::to_string(final) +
                                        "\r\n\"Nobody\",\"12-01-2026\",0\r\n");
  EXPECT_EQ(call.File("tangloom.sco"), std::to_string(final) + ",\"Test Caller\"\r\n");
  // Taking this month's lead must leave last month's leader alone.
  EXPECT_EQ(call.File("tangloom.mon"), "1250,\"Old Champ\"\r\n");
  EXPECT_EQ(call.File("sysop.cfg"), inst.ConfigText());
  // The drop file went back to the BBS.
  EXPECT_NE(call.File("DOOR.SYS"), inst.DoorSysText());
}

TEST(WholeCallTest, LocalCallWithAWrongAnswer) {
  Call call;
  Installation inst;
  inst.remote = false;
  call.Install(inst);
  call.PressAt(1, "\r");         // title
  call.PressAt(2, "\r");         // announcements
  call.PressAt(3, "n");          // menu
  // The last two letters are swapped: the right letters in the wrong order must not pass.
  call.PressAt(5, "OCARIAN\r");  // the wrong order
  // The verdict as the sysop sees it, taken when it shows.
  std::string verdictRow, wordRow;
  Cell verdictCell, wordCell;
  // The condition doubles as a snapshot. It stays false until the verdict shows, then copies the
  // rows and cells before the Enter it releases lets later screens overwrite them. It writes to
  // the locals by reference, so they must live until the call has run.
  call.h.console.Press(Trigger::When([&] {
                         if (!call.h.console.Shows("WRONG!")) return false;
                         verdictRow = call.h.Row(15).substr(55, 12);
                         wordRow = call.h.Row(16).substr(55, 21);
                         verdictCell = call.h.CellAt(15, 56);
                         wordCell = call.h.CellAt(16, 56);
                         return true;
                       }),
                       Key{KeyCode::kEnter, 0});
  call.PressAt(20, "x");  // no top ten
  call.PressAt(21, "\r");

  ASSERT_EQ(call.Run(), 0);
  // A local call must neither open the line nor send anything to it.
  EXPECT_EQ(call.h.line.opens(), 0);
  EXPECT_EQ(call.Output(), "");
  EXPECT_EQ(call.game.GameScore, 100);
  EXPECT_EQ(call.File("score.dat"),
            Crlf("2\n\"Test Caller\",\"12-21-2026\",100\n\"Nobody\",\"12-01-2026\",0\n"));
  EXPECT_EQ(call.File("tangloom.sco"), Crlf("100,\"Test Caller\"\n"));  // 100 beats 0
  EXPECT_EQ(verdictRow, "WRONG!      ");
  // Cells use the PC colour numbers, not the ANSI ones: red is 4 here but 31 in a sequence, and
  // light magenta is 13 where the sequence says 1;35.
  EXPECT_EQ(verdictCell.fg, 4);  // red, blinking
  EXPECT_TRUE(verdictCell.blink);
  EXPECT_EQ(verdictCell.bg, 7);
  EXPECT_EQ(wordRow, "OCARINA" + std::string(14, ' '));
  EXPECT_EQ(wordCell.fg, 13);  // light magenta
  EXPECT_EQ(wordCell.bg, 0);
  EXPECT_FALSE(call.h.console.Shows("TOP TEN SCREEN"));
  EXPECT_TRUE(call.h.console.Shows("Thank you for using Tangloom!"));
  EXPECT_EQ(call.h.children.utilityRuns, std::vector<std::string>{"bull"});
  // The stamp is one second later than in the remote test, since the title waits here for the key
  // pressed at second 1.
  EXPECT_EQ(call.File("tangloom.log"),
            "Test Caller entered the game at 16:20:06 on 12-21-2026\r\n");
}

TEST(TimedPlayTest, TimeLimitByWordLength) {
  struct Case {
    const char* word;
    const char* typed;  // part of an answer, abandoned at the time-out
    double seconds;
  };
  for (const Case& c : std::vector<Case>{{"OCARINA", "OCA", 20}, {"DULCIMER", "", 25}}) {
    SCOPED_TRACE(c.word);
    Call call;
    Installation inst;
    inst.lists["word1.txt"] = Crlf("\"" + std::string(c.word) + "\",\"WIND\"\n");
    call.Install(inst);
    PassOpeningScreens(call);
    const auto shown = call.TypeAfter("GAME SCREEN", "N");
    // The partial answer has no Enter, so it must neither be judged nor extend the time limit.
    call.TypeAfter("\x1b[15;56f", c.typed);
    const auto outOfTime = call.TypeAfter("OUT OF TIME!", "\r");
    call.TypeAfter("TOP TEN LIST?", "n");
    call.TypeAfter("to Continue", "\r");

    ASSERT_EQ(call.Run(), 0);
    // The times can be read only after the run, when the awaited texts have been seen. Seven
    // letters allow 20 seconds, eight allow 25.
    EXPECT_NEAR(*outOfTime - *shown, c.seconds, 0.05);
    const std::string& out = call.Output();
    // After a time-out the word appears in light blue (1;34), while a wrong answer shows it in
    // light magenta (1;35).
    EXPECT_TRUE(Holds(out, Placed(15, 56, kBlankInk, std::string(12, ' ')) +
                               Placed(15, 56, "5;31;47", "OUT OF TIME!\x07\x1b[0m") +
                               Placed(16, 56, "1;34;40", c.word)));
    EXPECT_FALSE(Holds(out, "WRONG!"));
    EXPECT_EQ(call.game.GameScore, 100);
    EXPECT_EQ(call.game.PuzzlesLeft, 0);
  }
}

TEST(TimedPlayTest, BonusLostWithATimeOut) {
  Call call;
  Installation inst;
  inst.puzzlesPerGame = 2;
  // With one record in the list, both puzzles draw the same word and therefore announce the same
  // bonus.
  inst.lists["word1.txt"] = Crlf("\"BASKETBALL\",\"GAME\"\n");
  call.Install(inst);
  PassOpeningScreens(call);
  call.TypeAfter("GAME SCREEN", "N");
  // The Enter leaves the verdict and the N starts the second puzzle from the menu.
  call.TypeAfter("OUT OF TIME!", "\rN");
  call.TypeAfter("\x1b[1;35;40mBONUS POINTS!", "Basketball\r");
  call.TypeAfter("CORRECT!", "\r");
  call.TypeAfter("TOP TEN LIST?", "n");
  call.TypeAfter("to Continue", "\r");

  ASSERT_EQ(call.Run(), 0);
  // Each draw of the 10 letters announces 60; only the second is paid.
  EXPECT_EQ(Count(call.Output(), "worth an extra 60 points!"), 2u);
  // Ten letters earn 50 points. Had the bonus of the missed puzzle carried over, the total would
  // be 270 instead of 210.
  EXPECT_EQ(call.game.GameScore, 100 + 50 + 60);
  // The menu between the puzzles: one left, the score unchanged.
  EXPECT_TRUE(Holds(call.Output(), Placed(8, 53, kWhite, " 1") + Placed(9, 53, kWhite, " 100")));
}

TEST(TimedPlayTest, AnswersAreFoldedButNotTrimmed) {
  struct Case {
    const char* answer;
    bool correct;
  };
  for (const Case& c : std::vector<Case>{{"dulcimer\r", true},
                                         {"DULCIMER \r", false},
                                         {"-1\r", false},  // taken as a time-out
                                         {"\r", false}}) {
    SCOPED_TRACE(c.answer);
    Call call;
    Installation inst;
    inst.lists["word1.txt"] = Crlf("\"DULCIMER\",\"STRINGS\"\n");
    call.Install(inst);
    PassOpeningScreens(call);
    call.TypeAfter("GAME SCREEN", "N");
    call.TypeAfter("\x1b[15;56f", c.answer);
    // The verdict differs from case to case, so the script waits for the prompt that follows each
    // of them.
    call.TypeAfter("to Continue", "\r");
    call.TypeAfter("TOP TEN LIST?", "n");
    call.TypeAfter("to Continue", "\r");
    ASSERT_EQ(call.Run(), 0);
    EXPECT_EQ(call.game.GameScore, c.correct ? 140 : 100);  // 40 for 8 letters
    const bool timedOut = std::string(c.answer) == "-1\r";
    EXPECT_EQ(Holds(call.Output(), "OUT OF TIME!"), timedOut);
    // Each case must end in exactly one verdict, so an answer of -1 may not show WRONG! as well.
    EXPECT_EQ(Holds(call.Output(), Placed(15, 56, "5;31;47", "WRONG!\x07\x1b[0m") +
                                       Placed(16, 56, "1;35;40", "DULCIMER")),
              !c.correct && !timedOut);
  }
}

TEST(GameMenuTest, QuitBeforeAnyPuzzleKeepsTheScore) {
  Call call;
  Installation inst;
  inst.scoreFile = Crlf(
      "3\n\"Ann\",\"12-20-2026\",900\n\"Test Caller\",\"12-02-2026\",500\n"
      "\"Nobody\",\"12-01-2026\",0\n");
  inst.leaderFile = Crlf("900,\"Ann\"\n");
  call.Install(inst);
  PassOpeningScreens(call);
  call.TypeAfter("GAME SCREEN", "q");
  call.TypeAfter("TOP TEN LIST?", "n");
  call.TypeAfter("to Continue", "\r");

  ASSERT_EQ(call.Run(), 0);
  EXPECT_TRUE(Holds(call.Output(), Placed(8, 53, kWhite, " 1") + Placed(9, 53, kWhite, " 500")));
  EXPECT_FALSE(Holds(call.Output(), "Congratulations"));
  EXPECT_EQ(call.game.GameScore, 500);
  // Quitting keeps the 500 points but still renews the date of the caller's record, from 12-02 to
  // 12-21.
  EXPECT_EQ(call.File("score.dat"),
            Crlf("3\n\"Ann\",\"12-20-2026\",900\n\"Test Caller\",\"12-21-2026\",500\n"
                 "\"Nobody\",\"12-01-2026\",0\n"));
  EXPECT_EQ(call.File("tangloom.sco"), inst.leaderFile);
  EXPECT_EQ(call.h.children.utilityRuns, std::vector<std::string>{"bull"});
}

TEST(GameMenuTest, NoPuzzlesPerGameMeansTen) {
  for (float puzzles : {0.0f, -3.0f}) {
    SCOPED_TRACE(puzzles);
    Call call;
    Installation inst;
    inst.puzzlesPerGame = puzzles;
    call.Install(inst);
    PassOpeningScreens(call);
    // One string carries a whole puzzle: N starts it, x is the wrong answer and Enter sends it.
    // The loop adds nine more, which makes ten.
    call.TypeAfter("GAME SCREEN", "Nx\r");
    for (int i = 0; i < 9; ++i) call.TypeAfter("to Continue", "\rNx\r");
    call.TypeAfter("to Continue", "\r");
    call.TypeAfter("TOP TEN LIST?", "n");
    call.TypeAfter("to Continue", "\r");

    ASSERT_EQ(call.Run(), 0);
    EXPECT_TRUE(Holds(call.Output(), Placed(8, 53, kWhite, " 10")));
    EXPECT_EQ(Count(call.Output(), "WRONG!"), 10u);
    EXPECT_EQ(call.game.PuzzlesLeft, 0);
    // The default of ten applies to the game alone and is not written back to the file.
    EXPECT_EQ(call.File("sysop.cfg"), inst.ConfigText());
  }
}

TEST(GameMenuTest, SilentCallerSeesTheScreenRedrawnAndIsNotDropped) {
  Call call;
  call.Install(Installation{});
  PassOpeningScreens(call);
  // An empty answer types nothing and just records when the screen appeared. Each step waits for
  // the next drawing of the menu, so the differences measure the silence before a redraw.
  const auto first = call.TypeAfter("GAME SCREEN", "");
  const auto second = call.TypeAfter("GAME SCREEN", "");
  const auto third = call.TypeAfter("GAME SCREEN", "Q");
  call.TypeAfter("TOP TEN LIST?", "n");
  call.TypeAfter("to Continue", "\r");

  ASSERT_EQ(call.Run(), 0);
  EXPECT_NEAR(*second - *first, 180, 0.05);
  EXPECT_NEAR(*third - *second, 180, 0.05);
  EXPECT_FALSE(Holds(call.Output(), "Keyboard timeout"));
  EXPECT_TRUE(Holds(call.Output(), "Thank you for using "));
}

TEST(GameMenuTest, HelpRedrawAndOtherKeys) {
  Call call;
  call.Install(Installation{});
  PassOpeningScreens(call);
  call.TypeAfter("GAME SCREEN", "h");
  call.TypeAfter("to Continue", "\r");
  call.TypeAfter("GAME SCREEN", "R");
  call.TypeAfter("GAME SCREEN", "?");
  call.TypeAfter("GAME SCREEN", "Q");
  call.TypeAfter("TOP TEN LIST?", "n");
  call.TypeAfter("to Continue", "\r");

  ASSERT_EQ(call.Run(), 0);
  const std::string& out = call.Output();
  // The s suffix is needed because the text holds NUL characters: a plain literal would end at the
  // first one.
  EXPECT_TRUE(Holds(out, "HELP LINE ONE\0\r\nHELP LINE TWO\0\r\n"s));
  // The four drawings are the first one and those after the help, after R and after the unknown
  // key.
  EXPECT_EQ(Count(out, "GAME SCREEN"), 4u);
  EXPECT_EQ(call.game.PuzzlesLeft, 1);
}

TEST(EndOfGameTest, TopTenQuestion) {
  struct Case {
    const char* answer;  // nothing: the question times out
    bool list;
    bool prompt;
  };
  for (const Case& c : std::vector<Case>{{"y", true, true},
                                         {"Y", true, true},
                                         {"n", false, true},
                                         {"x", false, true},
                                         {"", false, false}}) {
    SCOPED_TRACE(c.answer);
    Call call;
    call.Install(Installation{});
    PassOpeningScreens(call);
    call.TypeAfter("GAME SCREEN", "Q");
    const auto asked = call.TypeAfter("TOP TEN LIST?", c.answer);
    // When the question times out, the goodbye follows without a prompt, so no Enter is queued for
    // it.
    if (c.prompt) call.TypeAfter("to Continue", "\r");

    ASSERT_EQ(call.Run(), 0);
    const std::string& out = call.Output();
    // The opening screens already hold "to Continue", so only the output from the question onwards
    // can show whether a prompt followed it.
    const std::string afterQuestion = out.substr(out.rfind("TOP TEN LIST?"));
    EXPECT_EQ(Holds(afterQuestion, "TOP TEN SCREEN"), c.list);
    EXPECT_EQ(Holds(afterQuestion, "to Continue"), c.prompt);
    EXPECT_TRUE(Holds(afterQuestion, "Thank you for using "));
    if (!c.prompt) {
      // The clock still stands where the call ended, so this also shows that nothing waited after
      // the 60 seconds of the question.
      EXPECT_NEAR(call.h.clock.Monotonic() - *asked, 60, 0.05);
    }
  }
}

}  // namespace
}  // namespace tangloom::game::testing
