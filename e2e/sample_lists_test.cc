// SPDX-License-Identifier: MIT
// A whole game on the sample installation's own word lists, the generated
// ones, with the scores page rebuilt by the bulletin run after the game.
#include <gtest/gtest.h>

#include <string>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

TEST(SampleLists, WholeGameOnTheGeneratedListsRebuildsTheScoresPage) {
  GameDir game(SampleDir());  // an exact copy: 50 generated lists
  const WordLists words(game.path());
  ASSERT_EQ(words.size(), 1450u);
  game.Write("tangloom.web", "web/scores.htm\r\n");
  game.Write("web/.keep", "");

  CallOptions options;
  options.channel = Channel::kStdioPty;
  DoorCall call(game, options);
  const GameOutcome outcome = PlayWholeGame(call.caller(), words, GameScript{});
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);

  const std::string page = game.Read("web/scores.htm");
  EXPECT_NE(page.find("<tr><td class=\"place\">1</td><td class=\"name\"><div title=\"Sample "
                      "Caller\">Sample Caller</div></td><td class=\"score\">" +
                      std::to_string(outcome.score) + "</td><td class=\"date\">" + Today() +
                      "</td></tr>"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace tangloom::e2e
