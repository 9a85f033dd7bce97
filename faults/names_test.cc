// SPDX-License-Identifier: MIT
// Caller names a BBS may hand over in its drop file that a quoted field
// cannot hold as they are: "score.dat" stays readable, every other player's
// record stays as it was, and the caller is known again on the next call.
#include <gtest/gtest.h>

#include "faults/data_files.h"
#include "faults/programs.h"

namespace tangloom::faults {
namespace {

// A long name full of what a record's reader splits on.
std::string LongName() {
  std::string name;
  while (name.size() < 255) name += "Ab,\"c d";
  return name.substr(0, 255);
}

std::string Stored(std::string name) {
  for (char& c : name) {
    if (c == '"') c = '\'';
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return name;
}

TEST(HostileNamesTest, ScoreFileStaysReadableAndOthersKeepTheirRecords) {
  struct Case {
    std::string name;    // DOOR.SYS line 10
    std::string stored;  // as "score.dat" holds it, written by hand
  };
  const std::vector<Case> cases = {
      {"Jim \"The Hammer\" Smith", "Jim 'The Hammer' Smith"},
      {"Smith, John", "Smith, John"},
      {"Eve\",\"01-01-2020\",99999", "Eve','01-01-2020',99999"},
      {"\",\"", "','"},
      // (Not 26: a drop file ends at the DOS end-of-file character.)
      {"Ctl\x01\x07\x08\x1b[2J\x7f\tEnd", "Ctl????[2J??End"},
      {"Jos\x82 M\x81ller", "Jos\x82 M\x81ller"},
      {LongName(), Stored(LongName())},
  };
  const std::string today = Today();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(Stored(c.name), c.stored);
    GameDir dir;
    dir.Write("tangloom.sco", "50,\"Ann\"\r\n");  // the caller's 100 leads
    dir.Caller(c.name);
    const Outcome call = RunDoor(dir, kQuitAtOnce);
    ASSERT_EQ(call.status, 0) << call.err;
    EXPECT_NE(call.out.find("Thank you for using "), std::string::npos);

    std::string why;
    const std::optional<std::vector<ScoreLine>> table = ParseScores(dir.Read("score.dat"), &why);
    ASSERT_TRUE(table.has_value()) << why;
    std::vector<ScoreLine> expected = {
        {"Ann", "12-20-2020", "730"}, {"Bob", "12-19-2020", "410"}, {c.stored, today, "100"}};
    expected.resize(11, {"Nobody", "12-01-2020", "0"});
    EXPECT_EQ(*table, expected);
    EXPECT_EQ(dir.Read("tangloom.sco"), "100,\"" + c.stored + "\"\r\n");
    EXPECT_EQ(CheckDataFiles(dir), std::vector<std::string>{});

    // Known again: the same day's second call is turned away, nothing written.
    const std::string scores = dir.Read("score.dat");
    const std::string log = dir.Read("tangloom.log");
    const Outcome again = RunDoor(dir, kQuitAtOnce);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(dir.Read("score.dat"), scores);
    EXPECT_EQ(dir.Read("tangloom.log"), log);

    // The utility reads the table, and the next caller's game goes on it.
    const Outcome bull = RunUtility(dir, "bull");
    EXPECT_EQ(bull.status, 0) << bull.err;
    EXPECT_NE(dir.Read("highbull.dat").find(c.stored), std::string::npos);
    dir.Caller("Dee");
    const Outcome next = RunDoor(dir, kQuitAtOnce);
    EXPECT_EQ(next.status, 0) << next.err;
    const std::optional<std::vector<ScoreLine>> after = ParseScores(dir.Read("score.dat"), &why);
    ASSERT_TRUE(after.has_value()) << why;
    // Dee at 100 comes after the caller and before the places still empty.
    expected.insert(expected.begin() + 3, {"Dee", today, "100"});
    EXPECT_EQ(*after, expected);
    EXPECT_EQ(CheckDataFiles(dir), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tangloom::faults
