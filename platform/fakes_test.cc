// SPDX-License-Identifier: MIT
#include "platform/testing/fakes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/pump.h"

namespace tangloom::testing {
namespace {

// Runs the scripted line and console fakes under the real event pump, with a virtual clock in
// place of real waiting. The clock is declared first because the line, the console and the pump
// are all built on it. SetUp registers both sources and opens the line; a test then queues steps,
// and ReadUntil alternates between taking the bytes that are due and letting the pump move time
// on. Steps are released strictly in order, by time or by what has been sent or shown. The child
// runner and Crlf tests at the end use none of this.
class Fakes : public ::testing::Test {
 protected:
  VirtualClock clock{ClockReading{}};
  FakeLine line{clock};
  FakeConsole console{clock};
  EventPump pump{clock};

  void SetUp() override {
    pump.AddSource(&line);
    pump.AddSource(&console);
    line.Open(LineSettings{});
  }

  // What the door does while it waits for the caller: every byte that comes.
  std::string ReadUntil(double deadline) {
    std::string got;
    while (clock.Monotonic() < deadline) {
      for (int b = line.ReadByte(); b >= 0; b = line.ReadByte()) got += static_cast<char>(b);
      // Leaving here keeps the clock at the moment of the hang-up instead of running on to the
      // deadline.
      if (line.CarrierGone()) break;
      pump.Wait(deadline);
    }
    // Bytes due exactly at the deadline arrive as the loop ends, so they are taken here.
    for (int b = line.ReadByte(); b >= 0; b = line.ReadByte()) got += static_cast<char>(b);
    return got;
  }
};

TEST_F(Fakes, TimedStepsArriveAtTheirTime) {
  line.Type(Trigger::At(2), "ab");
  line.Type(Trigger::At(7), "c");
  EXPECT_EQ(line.Deadline(), 2);
  EXPECT_FALSE(line.HasInput());
  EXPECT_EQ(ReadUntil(5), "ab");
  // The wait stops at its own deadline, 5, although the next step is due only at 7.
  EXPECT_EQ(clock.Monotonic(), 5);
  EXPECT_EQ(line.Deadline(), 7);
  EXPECT_EQ(ReadUntil(10), "c");
  EXPECT_EQ(line.Deadline(), kNever);
}

TEST_F(Fakes, StepWaitsForThePreviousOne) {
  line.TypeAfter("Name?", "bob\r");
  line.Type(Trigger::At(1), "x");      // due long before, but second in line
  EXPECT_EQ(line.Deadline(), kNever);  // a condition names no time
  EXPECT_EQ(ReadUntil(3), "");
  line.Send("What is your Name? ");
  EXPECT_TRUE(line.HasInput());
  // Sending the prompt frees the first step, and the x, overdue since 1, follows at once.
  EXPECT_EQ(ReadUntil(4), "bob\rx");
  EXPECT_EQ(clock.Monotonic(), 4);
}

TEST_F(Fakes, TypeAfterLooksOnlyAtOutputSinceThePreviousStep) {
  line.Send("Menu> ");
  line.TypeAfter("Menu>", "1");
  line.TypeAfter("Menu>", "2");
  EXPECT_EQ(line.ReadByte(), '1');
  EXPECT_EQ(line.ReadByte(), -1);  // the old prompt does not count again
  // Releasing a step empties this record, while output() goes on holding everything sent.
  EXPECT_EQ(line.outputSinceLastStep(), "");
  line.Send("Menu> ");
  EXPECT_EQ(line.outputSinceLastStep(), "Menu> ");
  EXPECT_EQ(line.ReadByte(), '2');
  EXPECT_EQ(line.output(), "Menu> Menu> ");
}

TEST_F(Fakes, HangUpDropsCarrierAndLaterSends) {
  line.Type(Trigger::At(1), "q");
  line.HangUp(Trigger::At(3));
  EXPECT_TRUE(line.Send("hello"));
  EXPECT_EQ(ReadUntil(10), "q");
  EXPECT_EQ(clock.Monotonic(), 3);  // woken by the hang-up
  EXPECT_TRUE(line.CarrierGone());
  EXPECT_FALSE(line.Send("bye"));
  EXPECT_EQ(line.output(), "hello");
}

TEST_F(Fakes, ClosedLineReadsNothingAndSendsNothing) {
  line.Type(Trigger::At(0), "z");
  line.Close();
  EXPECT_FALSE(line.HasInput());
  EXPECT_EQ(line.ReadByte(), -1);
  // Send reports false for a lost carrier, not for a closed line, though the text is dropped here
  // too.
  EXPECT_TRUE(line.Send("lost"));
  EXPECT_FALSE(line.CarrierGone());
  LineSettings settings;
  settings.port = 2;
  line.Open(settings);
  EXPECT_EQ(line.ReadByte(), 'z');  // kept while detached
  EXPECT_EQ(line.output(), "");
  // SetUp's own Open is the first of the two.
  EXPECT_EQ(line.opens(), 2);
  EXPECT_EQ(line.closes(), 1);
  EXPECT_EQ(line.lastSettings().port, 2);
}

TEST_F(Fakes, ConsoleKeysByTimeAndByScreen) {
  console.Press(Trigger::At(4), Key{KeyCode::kF10, 0});
  console.PressAfter("Chat ended", Key::Char('n'));
  // Even without a limit the wait ends, because the F10 step gives the console a deadline of 4.
  pump.Wait(kNever);
  EXPECT_EQ(clock.Monotonic(), 4);
  EXPECT_EQ(console.ReadKey(), (Key{KeyCode::kF10, 0}));
  // The second key waits for text on the screen, so time alone does not release it.
  EXPECT_EQ(console.ReadKey(), std::nullopt);
  EXPECT_EQ(console.Deadline(), kNever);
  console.screen().MoveCursor(12, 30);
  console.screen().Write("Chat ended at 10:00");
  EXPECT_TRUE(console.Shows("ended at 10"));
  EXPECT_TRUE(console.HasInput());
  EXPECT_EQ(console.ReadKey(), Key::Char('n'));
}

TEST_F(Fakes, ConsoleKeepsMessagesAndCounts) {
  console.LocalMessage("Input past end of file");
  console.Beep();
  console.Suspend();
  EXPECT_EQ(console.messages(), std::vector<std::string>{"Input past end of file"});
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(console.suspends(), 1);
  EXPECT_EQ(console.TerminalFd(), -1);
}

TEST(FakeChildRunner, RecordsAndRunsTheStandIn) {
  FakeChildRunner runner;
  std::string seen;
  runner.onUtility = [&](const std::string& mode) { seen = mode; };
  runner.RunUtility("tourny");
  runner.RunUtility("bull");
  runner.RunShell();
  EXPECT_EQ(runner.utilityRuns, (std::vector<std::string>{"tourny", "bull"}));
  EXPECT_EQ(seen, "bull");
  EXPECT_EQ(runner.shellRuns, 1);
}

TEST(Crlf, TurnsEachLineFeedIntoCrLf) {
  // The empty line keeps its own CR LF, and text without a line feed gains nothing.
  EXPECT_EQ(Crlf("a\nb\n\n"), "a\r\nb\r\n\r\n");
  EXPECT_EQ(Crlf("none"), "none");
}

}  // namespace
}  // namespace tangloom::testing
