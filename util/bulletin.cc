// SPDX-License-Identifier: MIT
#include "util/bulletin.h"

#include <cstddef>
#include <string_view>

#include "common/files.h"
#include "common/game_config.h"
#include "common/numbers.h"
#include "common/textrec.h"
#include "util/html.h"
#include "util/league.h"

namespace tangloom::util {

namespace {

// Builds the colour and the plain high-score bulletins as strings and writes them to the files the
// configuration names. RunBull loads the ten records, the configuration and last month's leader
// before it writes anything, so a failed read leaves the old bulletins as they were.
// ColourBulletin places its text with cursor sequences, while PlainBulletin lines its columns up
// with blanks. Both finish their lines through WriteLine.
constexpr char kEsc = '\x1b';
// Code page 437 box and block characters.
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kTeeDown = '\xC2';
constexpr char kTriangleRight = '\x10';
constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';

// A control sequence: ESC, "[", the parameters and the final letter.
std::string Csi(std::string_view body) {
  return std::string(1, kEsc) + "[" + std::string(body);
}

std::string Row(int row) {
  // With the column left out, H goes to column 1, so a Csi("35C") after it lands on column 36
  // whatever was written on the row before.
  return Csi(PlainNumber(row) + "H");
}

std::string Repeat(char c, size_t count) {
  return std::string(count, c);
}

// An integer score as a Write line places it: sign position, digits, blank.
std::string ScoreInLine(int32_t score) {
  return SpacedNumber(score) + " ";
}

std::string PaddedTo(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Places 1 to 10 go on rows 10 to 19, and the label is three characters wide for one digit or two.
// The name starts at column 15. The score and the date each set the row again and move right from
// column 1, so a long name is written over from column 36 instead of pushing them along.
std::string ColourEntry(int place, const ScoreRecord& record) {
  const int row = place + 9;
  const std::string label = place < 10 ? PlainNumber(place) + "  " : PlainNumber(place) + " ";
  return Row(row) + "   " + Csi("0m") + label + Repeat(kHorizontal, 2) + Csi("1;34m") + " " +
         Csi("D") + kTriangleRight + "     " + record.name + Row(row) + Csi("35C") +
         ScoreInLine(record.score) + Row(row) + Csi("55C") + record.date;
}

std::string PlainEntry(const ScoreRecord& record) {
  // Names shorter than 30 take 31 places; longer ones none extra.
  const std::string name = record.name.size() < 30 ? PaddedTo(record.name, 31) : record.name;
  // The score takes 29 places, sign position included: " 1500" gets 24 blanks behind it.
  const std::string score = SpacedNumber(record.score);
  return "   " + name + record.date + Repeat(' ', 20) +
         (score.size() < 28 ? PaddedTo(score, 29) : score);
}

}  // namespace

TopTen ReadTopTen(const std::string& path) {
  ScoreFileReader in(path);
  in.ReadCount();  // the count; the ten best come first
  TopTen top;
  for (ScoreRecord& record : top) {
    const ScoreRecordView& view = in.Next();
    // The strings are copies, so the table stays valid after the reader is gone.
    record = {std::string(view.name), std::string(view.date), view.score};
  }
  return top;
}

std::string ColourBulletin(const TopTen& top, const MonthLeader& lastMonth) {
  std::string text;
  text += WriteLine(Csi("40m") + Csi("2J") + Csi("2H"));
  text +=
      WriteLine(Row(3) + Csi("21C") + Csi("0;1m") + kTopLeft + Repeat(kHorizontal, 32) + kTopRight);
  // Five skipped columns and 27 characters of text fill the 32 between the borders; a longer text
  // would push the right border out of line.
  text += WriteLine(Row(4) + Csi("21C") + kVertical + Csi("5C") + Csi("36m") +
                    "T A N G L O O M  ' S !!    " + Csi("37m") + kVertical);
  text += WriteLine(Row(5) + Csi("21C") + kBottomLeft + Repeat(kHorizontal, 5) + kTeeDown +
                    Repeat(kHorizontal, 20) + kTeeDown + Repeat(kHorizontal, 5) + kBottomRight);
  text += WriteLine(Row(6) + Csi("27C") + kVertical + "  " + Csi("33m") + "TOP TEN PLAYERS!  " +
                    Csi("37m") + kVertical);
  text += WriteLine(Row(7) + Csi("27C") + kBottomLeft + Repeat(kHorizontal, 20) + kBottomRight);
  text += WriteLine(Row(8));
  text += WriteLine(Row(9) + Csi("14C") + Csi("1;32m") + "Player Name" + Csi("11C") + "Score" +
                    Csi("12C") + "Date Last Played");
  for (int place = 1; place <= 10; place += 2) {
    // The place runs over 1, 3, 5, 7 and 9, so the last pair is top[8] and top[9].
    text += WriteLine(ColourEntry(place, top[place - 1]) + ColourEntry(place + 1, top[place]));
  }
  text += WriteLine(Row(20) + Row(21) + Csi("6C") + Csi("36m") +
                    "Last Months HIGH SCORER: " + lastMonth.name + Row(22) + Csi("12C") +
                    "With a SCORE of:" + LineNumber(lastMonth.score) + Csi("0m"));
  return text;
}

std::string PlainBulletin(const TopTen& top) {
  const std::string rule = WriteLine("  " + Repeat(kUpperHalf, 75));
  std::string text;
  text += WriteLine("");
  text += WriteLine("  Tangloom's Top 10 Players!" + Repeat(' ', 37) + "Version 3.00");
  text += rule;
  text += WriteLine("     NAME" + Repeat(' ', 23) + "DATE LAST PLAYED" + Repeat(' ', 16) + "SCORE");
  text += WriteLine("  " + Repeat(kLowerHalf, 75));
  text += WriteLine("");
  for (const ScoreRecord& record : top) text += WriteLine(PlainEntry(record));
  text += WriteLine("");
  text += rule;
  return text;
}

void RunBull(const GameDir& dir, const ClockSource& clock) {
  const TopTen top = ReadTopTen(dir.Path(kScoreFile));
  const GameConfig config = ReadGameConfig(dir.Path(kConfigFile));
  const MonthLeader lastMonth = ReadMonthLeader(dir.Path(kLastMonthFile));

  const std::string colour = ColourBulletin(top, lastMonth);
  // The plain file is written after both colour files, so when its path fails they are already
  // new.
  ReplaceFile(dir.Path(config.ColourBulletinFile), colour);
  ReplaceFile(dir.Path(kHighBulletinFile), colour);
  ReplaceFile(dir.Path(config.PlainBulletinFile), PlainBulletin(top));
  RebuildNamedPage(dir, clock);
  WriteLeagueBulletins(dir, config);
}

}  // namespace tangloom::util
