// SPDX-License-Identifier: MIT
#include "e2e/scripted_game.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/text.h"

namespace tangloom::e2e {

namespace {

// Compared with the whole of row 23, so the 27 leading blanks also pin the text to column 28.
constexpr const char* kPressEnter = "                           Press <ENTER> to Continue";
// Ends in a blank, so that cutting this many characters off the line leaves the number in front.
constexpr const char* kBonusLead = "BONUS POINTS! This word is worth an extra ";

// Takes a string because a box-drawing character is several bytes in UTF-8. A count of zero or
// less gives an empty text.
std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The field of `width` cells at (`row`, `col`), trailing blanks dropped.
std::string Field(const CallerScreen& s, int row, int col, int width = 21) {
  // Leading blanks stay, so a number field compares equal to NumberText() with its blank in front.
  // An empty result means a blank field.
  return RightTrimmed(s.Text(row, col, width));
}

// A text the door centres on its row: it starts at column (80 - length) / 2,
// with a blank on either side.
void ExpectCentred(const CallerScreen& s, int row, const std::string& text) {
  // The length is in bytes, so `text` must be plain ASCII, and at most 76 characters for the blank
  // on its left to fall on the screen. The 39 characters of the TOP TEN LIST question give (80 -
  // 39) / 2 = 20, and the read covers columns 19 to 59.
  const int length = static_cast<int>(text.size());
  const int col = (80 - length) / 2;
  EXPECT_EQ(s.Text(row, col - 1, length + 2), " " + text + " ") << "row " << row;
}

// The first row showing `text`, 0 when none does.
int RowShowing(const CallerScreen& s, const std::string& text) {
  // Rows count from 1, which leaves 0 free to mean "not found".
  for (int row = 1; row <= 25; ++row) {
    if (s.Row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// The bonus the draw announced on row 20, 0 without a bonus line.
int AnnouncedBonus(const CallerScreen& s) {
  const std::string line = Field(s, 20, 20, 58);
  // rfind() from position 0 can match only at the start of the line. Any other text on the row is
  // a failure, but the game goes on with a bonus of 0.
  if (line.rfind(kBonusLead, 0) != 0) {
    EXPECT_EQ(line, "") << "row 20";
    return 0;
  }
  const std::string rest = line.substr(std::string(kBonusLead).size());
  EXPECT_TRUE(rest.ends_with(" points!")) << line;
  // atoi() stops at the blank after the digits: "25 points!" gives 25.
  return std::atoi(rest.c_str());
}

// Plays one call from the title screen to the closed line, checking the screens on the way. Each
// stage sends the key that leaves the screen before it, so the stages work only in the order
// Play() runs them. A stage returns false when an awaited text or picture does not come or a word
// cannot be solved, which ends the game there; a wrong cell or colour is only recorded, and play
// goes on. The score is worked out here from the words and bonuses and then compared with what the
// door shows.
class Game {
 public:
  // Caller, words and script are held by reference and must outlive the object. `screen_` refers
  // to the caller's own screen, so it shows new output without being fetched again.
  Game(Caller& caller, const WordLists& words, const GameScript& script)
      : caller_(caller),
        screen_(caller.screen()),
        words_(words),
        script_(script),
        score_(script.startScore) {}

  GameOutcome Play() {
    GameOutcome outcome;
    // The first stage to fail stops the chain. The score reached so far is still reported, and
    // `endedAt` stays 0 unless End() saw the game end.
    outcome.finished = Opening() && GameScreen() && Puzzles() && End() && League() && Goodbye();
    outcome.score = score_;
    outcome.endedAt = endedAt_;
    return outcome;
  }

  bool ToFirstPuzzle() { return Opening() && GameScreen() && ShowPuzzle(); }

 private:
  // Sends `bytes` and waits for `expected` among the bytes that follow.
  bool Step(const std::string& bytes, const std::string& expected, const char* what) {
    // The mark is taken before sending: a quick reply could otherwise land ahead of it and be
    // missed. It also keeps an earlier screen's "to Continue" from counting as the answer.
    const size_t mark = caller_.Mark();
    caller_.Send(bytes);
    return Arrived(mark, expected, what);
  }

  bool Arrived(size_t mark, const std::string& expected, const char* what) {
    if (caller_.WaitForBytes(mark, expected)) return true;
    ADD_FAILURE() << script_.callerName << ": no " << what << "; the caller sees:\n"
                  << screen_.Text();
    return false;
  }

  // Waits on the painted picture, not on bytes, for states that depend on where a text stands or
  // on a field having gone blank.
  bool Until(const std::function<bool(const CallerScreen&)>& holds, const char* what) {
    if (caller_.WaitUntil(holds)) return true;
    ADD_FAILURE() << script_.callerName << ": no " << what << "; the caller sees:\n"
                  << screen_.Text();
    return false;
  }

  bool Opening() {
    // Searches from the first byte received, since the title may have arrived before the game
    // object was made.
    if (!Arrived(0, "to Continue", "title screen")) return false;
    EXPECT_EQ(screen_.Row(1), "╔" + Repeat("═", 78) + "╗");
    EXPECT_EQ(screen_.Text(11, 26, 29), "A timed word-unshuffling game");
    EXPECT_EQ(screen_.Row(22), "╚" + Repeat("═", 78) + "╝");
    EXPECT_EQ(screen_.Row(23), kPressEnter);
    // A blinking text reaches the caller as ESC[5;3x;4xm, which leaves the
    // bright half as the text before set it: ENTER follows light red and
    // shows white, CORRECT! follows black blanks and shows light grey.
    EXPECT_EQ(screen_.CellAt(23, 35).fg, 15);
    EXPECT_TRUE(screen_.CellAt(23, 35).blink);
    EXPECT_EQ(screen_.CellAt(23, 28).fg, 12);

    if (!Step("\r", "to Continue", "announcements")) return false;
    // The script's score texts carry their own leading blank, so " 777" shows as "with  777!!!"
    // with two blanks.
    ExpectCentred(screen_, 9,
                  "Last months high scorer was " + script_.lastMonthName + " with " +
                      script_.lastMonthScore + "!!!");
    EXPECT_EQ(screen_.CellAt(9, 40).fg, 12);
    ExpectCentred(screen_, 11,
                  "The current high scorer for this month is " + script_.thisMonthName + "!!");
    ExpectCentred(screen_, 13,
                  script_.thisMonthName + " has the following score: " + script_.thisMonthScore);
    EXPECT_EQ(screen_.Row(23), kPressEnter);
    return true;
  }

  bool GameScreen() {
    if (!Step("\r", "Scrambled word", "game screen")) return false;
    // The awaited label may arrive before the numbers do, so the score field is waited for before
    // the cells are checked.
    if (!Until([&](const CallerScreen& s) { return Field(s, 9, 53) == NumberText(score_); },
               "score field")) {
      return false;
    }
    EXPECT_EQ(screen_.Text(8, 34, 18), "Puzzles left ....:");
    EXPECT_EQ(screen_.Text(9, 34, 18), "Score ...........:");
    EXPECT_EQ(screen_.Text(12, 37, 18), "Scrambled word ..:");
    EXPECT_EQ(screen_.Text(13, 37, 18), "Clue ............:");
    EXPECT_EQ(screen_.Text(15, 37, 18), "Your answer .....:");
    EXPECT_EQ(screen_.Text(16, 37, 18), "The word was ....:");
    EXPECT_EQ(Field(screen_, 8, 53), NumberText(script_.puzzles));
    // Column 53 holds the blank that NumberText() puts before the number; the first digit is in
    // column 54.
    EXPECT_EQ(screen_.CellAt(8, 54).fg, 15);
    EXPECT_EQ(Field(screen_, 12, 56), "");
    return true;
  }

  bool Puzzles() {
    for (int puzzle = 1; puzzle <= script_.puzzles; ++puzzle) {
      if (!Puzzle(puzzle)) return false;
    }
    return true;
  }

  // The puzzle is up when the cursor waits where the answer is typed.
  bool ShowPuzzle() {
    caller_.Send("N");
    return Until(
        [](const CallerScreen& s) {
          // Word and clue must be there as well as the cursor, because Puzzle() reads both as soon
          // as this holds.
          return s.cursorRow() == 15 && s.cursorCol() == 56 && Field(s, 12, 56) != "" &&
                 Field(s, 13, 56) != "";
        },
        "puzzle");
  }

  bool Puzzle(int puzzle) {
    if (!ShowPuzzle()) return false;
    const std::string shuffled = Field(screen_, 12, 56);
    const std::string clue = Field(screen_, 13, 56);
    EXPECT_EQ(screen_.CellAt(12, 56).fg, 15);
    // Read while the puzzle is still up, but added to the score only for a right answer.
    const int bonus = AnnouncedBonus(screen_);
    const std::string word = words_.Solve(shuffled, clue);
    if (word.empty()) {
      ADD_FAILURE() << "no listed word for " << shuffled << " (" << clue << ")";
      return false;
    }

    // Recorded before the answer goes out, so the word answered wrongly is in the list too.
    if (script_.wordsPlayed != nullptr) script_.wordsPlayed->push_back(word);
    // Puzzles count from 1; a `wrongAt` that matches none of them leaves every answer right.
    const bool wrong = puzzle == script_.wrongAt;
    const std::string answer = wrong ? word + "X" : word;
    if (!Step(answer + "\r", "to Continue", "verdict")) return false;
    const CallerCell verdict = screen_.CellAt(15, 56);
    EXPECT_TRUE(verdict.blink);
    if (wrong) {
      EXPECT_EQ(Field(screen_, 15, 56, 12), "WRONG!");
      EXPECT_EQ(verdict.fg, 4);
      EXPECT_EQ(verdict.bg, 7);
      EXPECT_EQ(Field(screen_, 16, 56), word);
      EXPECT_EQ(screen_.CellAt(16, 56).fg, 13);
    } else {
      EXPECT_EQ(Field(screen_, 15, 56, 12), "CORRECT!");
      EXPECT_EQ(verdict.fg, 7);
      EXPECT_EQ(verdict.bg, 0);
      // A six-letter word with a bonus of 25 adds 5 * 6 + 25 = 55. A wrong answer leaves the score
      // as it was.
      score_ += 5 * static_cast<int>(word.size()) + bonus;  // a blank at the end reads as nothing
    }
    EXPECT_EQ(screen_.Row(23), kPressEnter);

    // The last verdict is left standing: End() sends its ENTER, so the hook runs just before the
    // key that ends the game. A test can hold several callers there and release them together.
    if (puzzle == script_.puzzles) {
      if (script_.beforeGameEnds) script_.beforeGameEnds();
      return true;
    }
    caller_.Send("\r");
    const std::string left = NumberText(script_.puzzles - puzzle);
    return Until(
        [&](const CallerScreen& s) {
          // The word field must be blank again before the next "N", or ShowPuzzle() could take the
          // old word for the new one. After puzzle 3 of 10 the count reads " 7".
          return Field(s, 8, 53) == left && Field(s, 9, 53) == NumberText(score_) &&
                 Field(s, 12, 56) == "" && Field(s, 15, 56) == "";
        },
        "menu with the new score");
  }

  bool End() {
    // One mark serves both waits below, since the question may arrive together with the bulletin
    // line.
    const size_t mark = caller_.Mark();
    caller_.Send("\r");
    // The score is stored by then; the bulletins are being made.
    if (!Arrived(mark, "Generating Mono and Color", "end of the game")) return false;
    endedAt_ = Now();
    if (!Arrived(mark, "TOP TEN LIST?", "top-ten question")) return false;
    // Without a value neither outcome is checked, for games where other callers may take or lose
    // the lead meanwhile.
    if (script_.becomesLeader.has_value()) {
      if (*script_.becomesLeader) {
        ExpectCentred(screen_, 10, "You are the current top player! Congratulations!");
        ExpectCentred(screen_, 11, "Updating high score file.....");
      } else {
        EXPECT_EQ(Field(screen_, 10, 2, 78), "");
      }
    }
    ExpectCentred(
        screen_, 13,
        script_.callerName + ", you finish with the following score: " + NumberText(score_));
    ExpectCentred(screen_, 20, "Generating Mono and Color High Score Bulletins......");
    ExpectCentred(screen_, 21, "Would you like to see the TOP TEN LIST?");
    EXPECT_EQ(screen_.CellAt(21, 25).fg, 2);
    if (!script_.seeTopTen) return Step("n", "to Continue", "prompt after the question");

    if (!Step("y", "to Continue", "top ten")) return false;
    EXPECT_EQ(screen_.Text(3, 22, 34), "┌" + Repeat("─", 32) + "┐");
    EXPECT_EQ(screen_.Text(4, 22, 34), "│     T A N G L O O M  ' S !!    │");
    EXPECT_EQ(screen_.Text(5, 22, 34), "└─────┬" + Repeat("─", 20) + "┬─────┘");
    EXPECT_EQ(screen_.Text(6, 28, 22), "│  TOP TEN PLAYERS!  │");
    EXPECT_EQ(screen_.Text(7, 28, 22), "└" + Repeat("─", 20) + "┘");
    EXPECT_EQ(RightTrimmed(screen_.Text(9, 1, 80)), Repeat(" ", 14) + "Player Name" +
                                                        Repeat(" ", 11) + "Score" +
                                                        Repeat(" ", 12) + "Date Last Played");
    for (int place = 1; place <= 10; ++place) {
      const int row = place + 9;
      // Padded to three cells, so the arrows of places 1 to 9 line up with that of place 10.
      const std::string label = place < 10 ? std::to_string(place) + "  " : "10 ";
      EXPECT_EQ(screen_.Text(row, 1, 14), "   " + label + "──►     ") << "place " << place;
      // With other players in the table only the place labels can be foretold. Otherwise the
      // caller stands first, above placeholders with a score of 0.
      if (!script_.topTenOfOne) continue;
      const bool first = place == 1;
      EXPECT_EQ(Field(screen_, row, 15), first ? script_.callerName : "Nobody");
      EXPECT_EQ(Field(screen_, row, 36, 20), NumberText(first ? score_ : 0));
      EXPECT_EQ(screen_.Text(row, 56, 11), (first ? Today() : "12-01-2026") + " ");
    }
    EXPECT_EQ(screen_.Row(23), kPressEnter);
    return true;
  }

  bool League() {
    // Without a check for the league list the question is not expected, and the ENTER that leaves
    // the last screen is sent by Goodbye().
    if (!script_.leagueTopTen) return true;
    if (!Step("\r", "LEAGUE TOP TEN?", "league question")) return false;
    ExpectCentred(screen_, 21, "Would you like to see the LEAGUE TOP TEN?");
    if (!Step("y", "to Continue", "league top ten")) return false;
    script_.leagueTopTen(screen_);
    EXPECT_EQ(screen_.Row(23), kPressEnter);
    return true;
  }

  bool Goodbye() {
    // Waits for the last word of the closing line, so the thanks two rows above it are painted by
    // then.
    if (!Step("\r", "reloads.", "goodbye")) return false;
    const int thanksRow = RowShowing(screen_, "Thank you for using");
    EXPECT_GT(thanksRow, 0);
    EXPECT_EQ(screen_.Row(thanksRow), Repeat(" ", 26) + "Thank you for using Tangloom!");
    EXPECT_EQ(screen_.CellAt(thanksRow, 27).fg, 14);
    EXPECT_EQ(screen_.CellAt(thanksRow, 47).fg, 12);  // the door's name in light red
    const std::string wait = "Please wait while " + script_.bbsName + " reloads.";
    // For "The Word Works BBS" the line is 45 characters and gets (80 - 45) / 2 = 17 blanks. It
    // therefore starts in column 18, one further right than ExpectCentred() would look for it.
    EXPECT_EQ(screen_.Row(thanksRow + 2),
              Repeat(" ", (80 - static_cast<int>(wait.size())) / 2) + wait);
    // The door has to hang up by itself; no further key is sent.
    if (caller_.WaitClosed()) return true;
    ADD_FAILURE() << script_.callerName << ": the door kept the line after the goodbye";
    return false;
  }

  Caller& caller_;
  const CallerScreen& screen_;
  const WordLists& words_;
  const GameScript& script_;
  int score_ = 0;
  double endedAt_ = 0;
};

}  // namespace

// Zero and positive numbers get a blank where the minus sign would stand: 100 gives " 100", -5
// gives "-5".
std::string NumberText(int value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

// Needs a caller still at the title screen or about to get it, as play begins by waiting for that.
GameOutcome PlayWholeGame(Caller& caller, const WordLists& words, const GameScript& script) {
  return Game(caller, words, script).Play();
}

bool PlayToFirstPuzzle(Caller& caller, const WordLists& words, const GameScript& script) {
  return Game(caller, words, script).ToFirstPuzzle();
}

// Checks nothing on the two screens and records no failure, so the result must be tested. It
// returns right after the second ENTER; waiting for the game screen is left to the test.
bool PastTheOpeningScreens(Caller& caller) {
  for (int screen = 0; screen < 2; ++screen) {
    if (!caller.WaitFor("to Continue")) return false;
    caller.Send("\r");
  }
  return true;
}

}  // namespace tangloom::e2e
