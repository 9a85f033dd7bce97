// SPDX-License-Identifier: MIT
// Line input, the inactivity watch and the continue prompts, on the fake
// line and console with the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "door/testing/harness.h"

namespace tangloom {
namespace {

using testing::DoorHarness;
using testing::Trigger;
using testing::Visible;

// Keeps the date of the harness's default start and replaces the time of day, so a case can begin
// seconds before midnight.
ClockReading At(int hour, int minute, int second) {
  ClockReading r = testing::DefaultStart();
  r.hour = hour;
  r.minute = minute;
  r.second = second;
  return r;
}

Key K(KeyCode code) {
  return Key{code, 0};
}

// An echoed character as an ANSI caller receives it.
std::string Echo(int row, int col, const std::string& sequence, char ch) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f" + sequence +
         std::string(1, ch);
}

// Foreground 10 on background 0 in ANSI terms: 10 is 8 + 2, so bright (1) and green (32), on black
// (40).
const std::string kGreen = "\x1b[1;32;40m";
// The text fills columns 1 to 52 of row 23: 27 blanks, then 25 characters. The answer is echoed at
// column 55, so wiping 55 columns clears both.
const std::string kPrompt = "\x1b[23;1f\x1b[1;31;40m" + std::string(27, ' ') +
                            "Press <\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m> to Continue\x1b[0m";

// Starts each test on a remote call, so echoes can be checked on the line and on the sysop's
// screen. Tests that need another start time or a local call build their own harness instead.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { h.RemoteCall(); }

  // Returns what went to the caller since the previous call and moves the mark past it. A call
  // whose result is dropped discards the output so far, so that a later comparison covers just the
  // step under test.
  std::string Sent() {
    std::string sent = h.line.output().substr(mark_);
    mark_ = h.line.output().size();
    return sent;
  }

  DoorHarness h;
  // Must stay below `h`: members are initialised in the order of declaration, and this reference
  // binds to a member of the harness.
  Door& door = h.door;

 private:
  size_t mark_ = 0;
};

// The start cursor is away from the corner, so a wrong row or column shows up. "a" lands at 12,30
// and "b" at 12,31, and ENTER moves the cursor to 13,1. The keys arrive one second after the start
// at 16:20:05, which makes the last activity 16:20:06.
TEST_F(InputTest, EchoesEachCharacterAtItsPlace) {
  door.printer().SetCursor(12, 30);
  h.line.Type(Trigger::At(1), "ab\r");
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "ab");
  EXPECT_EQ(Visible(Sent()),
            Visible(Echo(12, 30, kGreen, 'a') + Echo(12, 31, kGreen, 'b') + "\r\n"));
  EXPECT_EQ(h.CellAt(12, 30), (Cell{'a', 10, 0, false}));
  EXPECT_EQ(h.CellAt(12, 31), (Cell{'b', 10, 0, false}));
  EXPECT_EQ(door.printer().CursorRow(), 13);
  EXPECT_EQ(door.printer().CursorCol(), 1);
  EXPECT_DOUBLE_EQ(door.input().LastActivity(), 16 * 3600 + 20 * 60 + 6);
}

TEST_F(InputTest, BackspaceFromCallerAndSysop) {
  // BS and DEL (what most terminals send for Backspace) alike.
  double at = 0;
  // The first round uses seconds 1 to 4 and the second 5 to 8, because the clock runs on between
  // them and `at` grows by 4. The caller's bytes leave "b", then the sysop adds "c" and erases it.
  // Of the four erasures by the caller and one by the sysop, those on an empty text send nothing,
  // so "\b \b" appears twice.
  for (const char erase : {'\b', '\x7f'}) {
    SCOPED_TRACE(static_cast<int>(erase));
    door.printer().SetCursor(4, 30);
    // On an empty input nothing happens; otherwise one character goes.
    h.line.Type(Trigger::At(at + 1), std::string{erase, 'a', erase, erase, 'b'});
    h.console.Press(Trigger::At(at + 2), Key::Char('c'));
    h.console.Press(Trigger::At(at + 3), K(KeyCode::kBackspace));
    h.console.Press(Trigger::At(at + 4), K(KeyCode::kEnter));
    door.input().InputLine(0, 0, 10, 0);
    EXPECT_EQ(door.input().InputText(), "b");
    EXPECT_EQ(Visible(Sent()),
              Visible(Echo(4, 30, kGreen, 'a') + "\b \b" + Echo(4, 30, kGreen, 'b') +
                      Echo(4, 31, kGreen, 'c') + "\b \b\r\n"));
    EXPECT_EQ(h.Row(4).substr(29, 3), "b  ");
    at += 4;
  }
}

TEST_F(InputTest, DeleteCorrectsATypedAnswer) {
  // The literal is split after \x7f because "c" and "a" are hex digits too and would be read as
  // part of the escape. The erasure removes the "x", and "car" completes the word.
  h.line.Type(Trigger::At(1),
              "madagasx\x7f"
              "car\r");
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "madagascar");
}

TEST_F(InputTest, EnterAloneAndSingleKeyAnswers) {
  h.line.Type(Trigger::At(1), "\r");
  door.input().InputLine(0, 0, 7, 0);
  EXPECT_EQ(door.input().InputText(), "");
  EXPECT_EQ(Sent(), "\r\n");

  // One accepted character ends a one-key input; the next key waits its turn.
  h.line.Type(Trigger::At(2), "xy");
  door.input().InputLine(1, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "x");
  door.input().InputLine(1, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "y");
  // The length limit ends the input with a line break just as ENTER does, so "x" is echoed on row
  // 2 and "y" on row 3.
  EXPECT_EQ(Visible(Sent()),
            Visible(Echo(2, 1, kGreen, 'x') + "\r\n" + Echo(3, 1, kGreen, 'y') + "\r\n"));
}

TEST_F(InputTest, WhichCallerBytesAreText) {
  // ESC, line feed and other control bytes are dropped, so a cursor key
  // arrives as its ordinary characters; 31 to 126 are text.
  h.line.Type(Trigger::At(1), "\x1b[A@\n\x01\x1f~\r");
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "[A@\x1f~");
  const std::string sent = Sent();
  // A dropped byte takes up no column: "[" stands in column 1, "A" in 2 and "@" in 3, although ESC
  // came first.
  EXPECT_NE(sent.find(Echo(1, 3, kGreen, '@')), std::string::npos) << Visible(sent);
  EXPECT_EQ(h.CellAt(1, 3).ch, '@');
}

// From column 70 the ten characters reach column 79, where the wrap happens. The word after the
// blank began at column 75: its five cells are blanked and it is written again at the start of row
// 11. The text returned still holds the whole line, and the input ends without ENTER, with the
// cursor right behind the moved word.
TEST_F(InputTest, WordWrapMovesTheLastWordAndEndsTheInput) {
  door.printer().SetCursor(10, 70);
  h.line.Type(Trigger::At(1), "abcd e@f@gmore\r");
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "abcd e@f@g");
  std::string expected;
  const std::string typed = "abcd e@f@g";
  for (size_t i = 0; i < typed.size(); ++i)
    expected += Echo(10, 70 + static_cast<int>(i), kGreen, typed[i]);
  expected += "\x1b[10;75f" + kGreen + "     " + "\r\n" + "\x1b[11;1f" + kGreen + "e@f@g";
  EXPECT_EQ(Visible(Sent()), Visible(expected));
  EXPECT_EQ(h.Row(10).substr(69, 11), "abcd       ");
  EXPECT_EQ(h.Row(11).substr(0, 6), "e@f@g ");
  EXPECT_EQ(door.printer().CursorRow(), 11);
  EXPECT_EQ(door.printer().CursorCol(), 6);

  // The rest stays for the next input.
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "more");
}

// With no blank in the text there is no word to move, so the input goes on past column 79. "f",
// "g" and "h" all land in column 80, each over the one before. The screen ends in "abcdeh" while
// the text keeps all eight characters.
TEST_F(InputTest, NoBlankNoWrap) {
  door.printer().SetCursor(3, 75);
  h.line.Type(Trigger::At(1), "abcdefgh\r");
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "abcdefgh");
  EXPECT_EQ(h.Row(3).substr(74, 6), "abcdeh");
  const std::string sent = Sent();
  EXPECT_NE(sent.find(Echo(3, 80, kGreen, 'g') + Echo(3, 80, kGreen, 'h') + "\r\n"),
            std::string::npos)
      << Visible(sent);
}

// The seconds of the day fall back to 0 at midnight, so a plain difference of two readings would
// go wrong in the first and third case. The third also shows that a negative time-out counts by
// its size: -5 ends the input after five seconds, with midnight passed after two.
TEST(InputTimeoutTest, OwnTimeOutCountsAcrossMidnight) {
  struct Case {
    ClockReading start;
    double timeout;
  };
  const Case cases[] = {{At(23, 59, 30), 60}, {At(12, 0, 0), 60}, {At(23, 59, 58), -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.TimeText());
    DoorHarness h(c.start);
    h.RemoteCall();
    h.door.input().InputLine(1, c.timeout, 7, 0);
    EXPECT_EQ(h.door.input().InputText(), "-1");
    EXPECT_GT(h.clock.Monotonic(), std::abs(c.timeout));
    EXPECT_LT(h.clock.Monotonic(), std::abs(c.timeout) + 1);
    EXPECT_EQ(h.line.output(), "");  // no line break
  }
}

// The message is centred on 80 columns: 40 characters start at (80 - 40) / 2 = 20, and the 41 of
// the 1.50 minutes at 19, rounded down. A limit of 30 is replaced by 300, and the new value is
// stored, while 90 is kept.
TEST(InputTimeoutTest, KeyboardTimeoutEndsTheCall) {
  struct Case {
    int limit;
    std::string message;
    int col;
    int usedLimit;
  };
  const Case cases[] = {
      {240, "Keyboard timeout after 4.0 minutes . . .", 20, 240},
      {30, "Keyboard timeout after 5.0 minutes . . .", 20, 300},
      {90, "Keyboard timeout after 1.50 minutes . . .", 19, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    DoorHarness h;
    h.RemoteCall();
    h.door.input().SetIdleLimitSeconds(static_cast<int16_t>(c.limit));
    // `Run` yields 0 here because the call ends inside the input. The tests whose input returns
    // normally expect -1.
    const int status = h.Run([&] { h.door.input().InputLine(0, 0, 7, 0); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(h.door.input().IdleLimitSeconds(), c.usedLimit);
    const std::string expected =
        "\r\n\r\n\x1b[3;" + std::to_string(c.col) + "f\x1b[1;31;40m" + c.message + "\x07\r\n";
    // Just the start of the output is compared, since the end of the call may send more after the
    // message. Two line breaks from row 1 explain row 3.
    EXPECT_EQ(Visible(h.line.output().substr(0, expected.size())), Visible(expected));
    // The message stays three seconds before the exit.
    EXPECT_GT(h.clock.Monotonic(), c.usedLimit + 3);
    EXPECT_LT(h.clock.Monotonic(), c.usedLimit + 4);
  }
}

// A key that adds nothing to the text still restarts the idle count: 200 seconds, then the limit
// of 240, then three seconds of message make 443.
TEST_F(InputTest, AnyLocalKeyCountsAsActivity) {
  h.console.Press(Trigger::At(200), K(KeyCode::kOther));
  EXPECT_EQ(h.Run([&] { door.input().InputLine(0, 0, 7, 0); }), 0);
  EXPECT_GT(h.clock.Monotonic(), 443);
  EXPECT_LT(h.clock.Monotonic(), 444);
}

TEST_F(InputTest, LineRefreshKeepsTheCallerConnected) {
  // Port and IRQ are set before the line is opened so that the settings of the last reopening can
  // be compared with them below.
  door.SetIrqNumber(3);
  door.call.comPort = 2;
  door.OpenLine();
  // Read after the line is open, so the difference counts the reopenings by refreshes and nothing
  // else.
  const int opensBefore = h.line.opens();
  // Idle for 57 seconds: three refreshes in the 50-55 window.
  h.line.Type(Trigger::At(57), "x");
  door.input().InputLine(1, 0, 7, 0);
  EXPECT_EQ(door.input().InputText(), "x");
  EXPECT_EQ(h.line.closes(), 3);
  EXPECT_EQ(h.line.opens(), opensBefore + 3);

  // Idle for 120 seconds: three more in each window.
  h.line.Type(Trigger::At(57 + 120), "y");
  const int status = h.Run([&] { door.input().InputLine(1, 0, 7, 0); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(door.input().InputText(), "y");
  // The earlier 3 plus two windows of 3 make 9. Closes and opens must grow together, otherwise a
  // refresh has left the line shut.
  EXPECT_EQ(h.line.closes(), 9);
  EXPECT_EQ(h.line.opens(), opensBefore + 9);
  EXPECT_TRUE(h.line.IsOpen());
  // After a reopening the watch on the carrier must be armed again, or a caller who hangs up later
  // would go unnoticed.
  EXPECT_TRUE(door.printer().CarrierEventArmed());
  const LineSettings& s = h.line.lastSettings();
  EXPECT_EQ(s.port, 2);
  EXPECT_EQ(s.irq, 3);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.speed, 0);
  EXPECT_TRUE(s.hardwareFlow);

  // A caller who types within 50 seconds sees no refresh.
  h.line.Type(Trigger::At(177 + 49.5), "z");
  door.input().InputLine(1, 0, 7, 0);
  EXPECT_EQ(h.line.closes(), 9);
}

TEST(InputRefreshTest, OnlyASerialDeviceIsRefreshed) {
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial device" : "socket or standard I/O");
    DoorHarness h;
    h.RemoteCall();
    h.line.SetSerialDevice(serial);
    // Idle through both windows: three refreshes of two seconds in each, or
    // nothing at all.
    h.line.Type(Trigger::At(120), "x");
    h.door.input().InputLine(1, 0, 7, 0);
    EXPECT_EQ(h.door.input().InputText(), "x");
    EXPECT_EQ(h.line.closes(), serial ? 6 : 0);
    // The first opening counts as well: 1 + 6 on a serial device, and 1 alone where no refresh
    // happens.
    EXPECT_EQ(h.line.opens(), serial ? 7 : 1);
    EXPECT_TRUE(h.line.IsOpen());
    // The key is taken as it comes, not at the end of a pause.
    if (!serial) {
      EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 120);
    }
  }
}

TEST(InputRefreshTest, TimeExpiringInARefreshStillReachesTheCaller) {
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial device" : "socket or standard I/O");
    DoorHarness h;
    h.RemoteCall();
    h.line.SetSerialDevice(serial);
    // The minute runs out at the tick of 60 seconds, 54 seconds into the
    // idleness: on a serial device in the pause of the second refresh.
    h.door.call.entryMinutesLeft = 2;
    // Moves the start of the idleness to second 6, so the 50-55 window covers seconds 56 to 61 and
    // the minute's tick at 60 falls inside it.
    h.clock.Advance(6);
    EXPECT_EQ(h.Run([&] { h.door.input().InputLine(0, 0, 7, 0); }), 0);
    EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 60);
    const std::string& sent = h.line.output();
    const size_t expired = sent.find("Sorry, but your time has expired!");
    EXPECT_NE(expired, std::string::npos) << Visible(sent);
    // The search starts where the expiry message was found, so the farewell must come after it.
    // Both have to reach the caller although the line was closed for a refresh when the time ran
    // out.
    EXPECT_NE(sent.find("Thank you for using ", expired), std::string::npos) << Visible(sent);
    EXPECT_EQ(h.line.closes(), serial ? 3 : 1);  // the refreshes and the end
  }
}

TEST_F(InputTest, CarrierLostDuringInputEndsTheCall) {
  h.line.HangUp(Trigger::At(5));
  EXPECT_EQ(h.Run([&] { door.input().InputLine(0, 0, 7, 0); }), 0);
  EXPECT_GE(h.clock.Monotonic(), 5);
  EXPECT_LT(h.clock.Monotonic(), 6);
}

TEST_F(InputTest, ArrowKeysChangeTimeAndLevel) {
  door.call.securityLevel = 10;
  door.printer().ClearScreen();
  // Drops the output of the cleared screen, so the last check can demand that the caller receives
  // a line break and nothing else.
  Sent();
  const KeyCode keys[] = {KeyCode::kUp,    KeyCode::kUp,    KeyCode::kDown,
                          KeyCode::kRight, KeyCode::kRight, KeyCode::kLeft};
  for (int i = 0; i < 6; ++i) h.console.Press(Trigger::At(i + 1), K(keys[i]));
  h.console.Press(Trigger::At(8), K(KeyCode::kEnter));
  door.input().InputLine(0, 0, 7, 0);
  // Up, Up, Down leave one step up, which reads as -5 here. Right, Right, Left take the level from
  // 10 to 12 and back to 11.
  EXPECT_EQ(door.supervisor().TimeAdjustMinutes(), -5);
  EXPECT_EQ(door.call.securityLevel, 11);
  EXPECT_EQ(door.call.minutesLeft, 65);
  EXPECT_EQ(h.Row(25).substr(14, 9), "Sec(0)=11");
  EXPECT_EQ(h.Row(25).substr(70, 3), " 65");
  EXPECT_EQ(door.input().InputText(), "");
  EXPECT_EQ(Sent(), "\r\n");  // the caller sees none of it
}

TEST_F(InputTest, HomeTogglesTheKeyHelp) {
  door.printer().ClearScreen();
  h.console.Press(Trigger::At(1), K(KeyCode::kHome));
  // This key and the next wait for a text on the console, not for a time, so each is pressed once
  // the status line has really changed.
  h.console.PressAfter("F3=Print", K(KeyCode::kHome));
  h.console.PressAfter("HOME=Help", K(KeyCode::kEnter));
  EXPECT_EQ(h.Run([&] { door.input().InputLine(0, 0, 7, 0); }), -1);
  EXPECT_EQ(door.supervisor().StatusHelpShown(), 0);
  EXPECT_EQ(h.Row(25).substr(59, 9), "HOME=Help");
}

TEST_F(InputTest, EscapeEndsTheInputOnlyWhenAsked) {
  h.line.Type(Trigger::At(1), "ab");
  h.console.Press(Trigger::At(2), K(KeyCode::kEsc));
  door.input().SetEscapeEndsInput(1);
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "\x1b");
  // ESC replaces the "ab" already typed and sends no line break. The cursor therefore stays in
  // column 3, where the next input echoes its "c".
  EXPECT_EQ(Visible(Sent()), Visible(Echo(1, 1, kGreen, 'a') + Echo(1, 2, kGreen, 'b')));

  door.input().SetEscapeEndsInput(0);
  h.console.Press(Trigger::At(3), K(KeyCode::kEsc));
  h.console.Press(Trigger::At(4), Key::Char('c'));
  h.console.Press(Trigger::At(5), K(KeyCode::kEnter));
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "c");
  EXPECT_EQ(Visible(Sent()), Visible(Echo(1, 3, kGreen, 'c') + "\r\n"));
}

TEST_F(InputTest, ChatStartsTheInputAgain) {
  // What a chat leaves behind: the count moved, the one-shot flag used up and
  // the ESC that ended it.
  h.pump.AddTimer(15, false, [&] {
    door.input().StartAgain();
    door.input().SetNoEnterEcho(0);
    door.input().SetInputText("\x1b");
  });
  h.line.Type(Trigger::At(1), "ab");
  h.line.Type(Trigger::At(30), "c\r");
  // The timer clears this flag while the input is open, yet the ENTER at second 30 must still send
  // no line break. The input has to remember the flag itself, and must not return the ESC that the
  // timer puts into the text.
  door.input().SetNoEnterEcho(1);
  door.input().InputLine(0, 0, 10, 0);
  EXPECT_EQ(door.input().InputText(), "c");
  EXPECT_EQ(door.input().NoEnterEcho(), 0);
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(sent.size() - 1), "c") << Visible(sent);

  // The own time-out runs in full from the restart.
  h.pump.AddTimer(15, false, [&] { door.input().StartAgain(); });
  const double start = h.clock.Monotonic();
  door.input().InputLine(0, 20, 10, 0);
  EXPECT_EQ(door.input().InputText(), "-1");
  // The restart at 15 seconds is followed by the full 20, which gives 35. Without the restart the
  // input would end at 20.
  EXPECT_GT(h.clock.Monotonic() - start, 35);
  EXPECT_LT(h.clock.Monotonic() - start, 36);
}

TEST_F(InputTest, PuzzleTimerAbandonsTheInput) {
  double firedAt = -1;
  // The timer's 20 seconds run out before the input's own 25, so the empty text can be told from
  // the "-1" of a time-out. The typed "ab" is thrown away.
  door.supervisor().ArmPuzzleTimer(20, [&] {
    firedAt = h.clock.Monotonic();
    door.input().AbandonInput();
  });
  EXPECT_TRUE(door.supervisor().PuzzleTimerArmed());
  h.line.Type(Trigger::At(1), "ab");
  door.input().InputLine(20, 25, 1, 7);
  EXPECT_DOUBLE_EQ(firedAt, 20);
  EXPECT_EQ(door.input().InputText(), "");
  EXPECT_FALSE(door.supervisor().PuzzleTimerArmed());
  EXPECT_EQ(Sent().find("\r\n"), std::string::npos);

  // A request left over from before does not end the next input.
  door.input().AbandonInput();
  h.line.Type(Trigger::At(22), "q\r");
  door.input().InputLine(20, 25, 1, 7);
  EXPECT_EQ(door.input().InputText(), "q");
}

TEST_F(InputTest, PuzzleTimerHeldAndArmedAgainInFull) {
  double firedAt = -1;
  door.supervisor().ArmPuzzleTimer(20, [&] { firedAt = h.clock.Monotonic(); });
  h.pump.AddTimer(5, false, [&] { door.supervisor().HoldPuzzleTimer(); });
  h.pump.AddTimer(10, false, [&] { door.supervisor().RearmPuzzleTimer(); });
  EXPECT_FALSE(door.WaitSeconds(40));
  // Held at 5 and armed again at 10, the timer runs its whole 20 seconds and fires at 30. Resuming
  // with the 15 seconds left would give 25.
  EXPECT_DOUBLE_EQ(firedAt, 30);

  firedAt = -1;
  door.supervisor().ArmPuzzleTimer(5, [&] { firedAt = h.clock.Monotonic(); });
  door.supervisor().DisarmPuzzleTimer();
  door.supervisor().RearmPuzzleTimer();  // nothing to arm again
  EXPECT_FALSE(door.WaitSeconds(10));
  EXPECT_EQ(firedAt, -1);
}

TEST_F(InputTest, WaitSecondsEndsEarlyOnALocalKeyOnly) {
  h.console.Press(Trigger::At(2), Key::Char('k'));
  EXPECT_TRUE(door.WaitSeconds(5));
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 2);

  // The caller's bytes wait for the next input.
  h.line.Type(Trigger::At(3), "z");
  // The false result also shows that the first wait used up its "k": a key still queued would have
  // ended this one at once.
  EXPECT_FALSE(door.WaitSeconds(5));
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 7);
  door.input().InputLine(1, 0, 7, 0);
  EXPECT_EQ(door.input().InputText(), "z");
  EXPECT_DOUBLE_EQ(h.clock.Monotonic(), 7);
}

TEST_F(InputTest, PressEnterAnsi) {
  door.printer().SetCursor(5, 10);
  h.line.Type(Trigger::At(1), "x");
  door.input().PressEnter();
  // The first line break is sent from row 5, and the cursor returns to 6,1 once the prompt is
  // wiped. No line break follows the "x", since the prompt uses the one-shot flag, which is back
  // at 0 afterwards.
  EXPECT_EQ(Visible(Sent()), Visible("\r\n" + kPrompt + Echo(23, 55, kGreen, 'x') +
                                     "\x1b[23;1f\x1b[1;31;40m" + std::string(55, ' ')));
  EXPECT_EQ(door.input().InputText(), "x");
  EXPECT_EQ(door.printer().CursorRow(), 6);
  EXPECT_EQ(door.printer().CursorCol(), 1);
  EXPECT_EQ(door.input().NoEnterEcho(), 0);
  EXPECT_EQ(h.Row(23).substr(0, 55), std::string(55, ' '));

  // ENTER is no echo.
  h.line.Type(Trigger::At(2), "\r");
  door.input().PressEnter();
  EXPECT_EQ(Visible(Sent()),
            Visible("\r\n" + kPrompt + "\x1b[23;1f\x1b[1;31;40m" + std::string(55, ' ')));
}

TEST_F(InputTest, PressEnterOrExitAnsi) {
  // Fills the row with dots to show which cells the prompt overwrites and which it leaves alone.
  door.printer().DoorPrint(std::string(80, '.'), {.fg = 7, .row = 23, .col = 1});
  door.printer().SetCursor(5, 10);
  Sent();
  std::string shown;
  // The condition doubles as a probe: it copies row 23 while the prompt is still up, because the
  // row is wiped before the method returns.
  h.console.Press(Trigger::When([&] {
                    if (!h.console.Shows("to Exit")) return false;
                    shown = h.Row(23);
                    return true;
                  }),
                  Key::Char('e'));
  door.input().PressEnterOrExit();
  EXPECT_EQ(door.input().InputText(), "e");
  EXPECT_EQ(Visible(Sent()),
            Visible("\r\n\x1b[23;1f\x1b[1;31;40m" + std::string(20, ' ') +
                    "Press <\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m> to Continue or\x1b[0m"
                    "\x1b[23;51f\x1b[1;31;40m<\x1b[5;37;40mE\x1b[0m\x1b[1;31;40m> to Exit\x1b[0m" +
                    Echo(23, 64, kGreen, 'e') + "\x1b[23;7f\x1b[1;31;40m" + std::string(65, ' ')));
  // Columns 49 and 50 keep their dots, as the second part is placed at column 51. The wipe covers
  // columns 7 to 71; the first six were already blanked by the prompt, and the nine dots from 72
  // on survive.
  EXPECT_EQ(shown, std::string(20, ' ') + "Press <ENTER> to Continue or" + ".." + "<E> to Exit" +
                       std::string(19, '.'));
  EXPECT_EQ(h.Row(23), std::string(71, ' ') + std::string(9, '.'));
  EXPECT_EQ(door.printer().CursorRow(), 6);
  EXPECT_EQ(door.printer().CursorCol(), 1);
}

TEST_F(InputTest, PromptsWithoutAnsi) {
  door.call.ansiOn = 0;
  // Both answers arrive together: the first prompt takes "x" and leaves "E" for the second.
  // Without ANSI there is no positioning and no wipe, so each prompt ends in a line break and the
  // answer stands below it.
  h.line.Type(Trigger::At(1), "xE");
  door.input().PressEnter();
  EXPECT_EQ(Sent(), "\r\n" + std::string(27, ' ') + "Press <ENTER> to Continue\r\nx");
  door.input().PressEnterOrExit();
  EXPECT_EQ(Sent(),
            "\r\n" + std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit\r\nE");
  EXPECT_EQ(door.input().InputText(), "E");
}

// Every look of the pump at the console checks a scripted condition; a
// waiting input looks only when something is due.
TEST(InputWaitTest, WaitingDoesNotSpin) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "remote");
    DoorHarness h;
    if (local) {
      h.LocalCall();
    } else {
      h.RemoteCall();
    }
    int looks = 0;
    // This key is never pressed, since the condition stays false; it is there to count how often
    // the console is looked at.
    h.console.Press(testing::Trigger::When([&] {
                      ++looks;
                      return false;
                    }),
                    Key::Char('x'));
    h.door.input().InputLine(0, 130, 7, 0);  // through both refresh windows
    EXPECT_EQ(h.door.input().InputText(), "-1");
    // Fewer than 100 looks in 130 seconds is less than one a second, which a polling loop would
    // soon exceed.
    EXPECT_LT(looks, 100);
  }
}

TEST(InputLocalTest, LocalCallNeverReadsOrWritesTheLine) {
  DoorHarness h;
  h.LocalCall();
  h.door.OpenLine();  // even a line that happens to be open stays untouched
  h.line.Type(Trigger::At(0), "zz\r");
  // The first key comes after 100 idle seconds, well past the 50-55 window, so the check for no
  // closes below has a refresh to rule out.
  h.console.Press(Trigger::At(100), Key::Char('h'));
  h.console.Press(Trigger::At(101), Key::Char('i'));
  h.console.Press(Trigger::At(102), K(KeyCode::kBackspace));
  h.console.Press(Trigger::At(103), K(KeyCode::kEnter));
  h.door.input().InputLine(0, 0, 14, 0);
  EXPECT_EQ(h.door.input().InputText(), "h");
  EXPECT_EQ(h.line.output(), "");
  EXPECT_EQ(h.line.closes(), 0);  // no line refresh
  // The first byte typed by the caller is still on the line, which proves that the input took none
  // of them.
  EXPECT_EQ(h.line.ReadByte(), 'z');
  EXPECT_EQ(h.CellAt(1, 1), (Cell{'h', 14, 0, false}));
  EXPECT_EQ(h.CellAt(1, 2).ch, ' ');

  h.console.Press(Trigger::At(104), Key::Char('k'));
  h.door.input().PressEnter();
  EXPECT_EQ(h.line.output(), "");
  EXPECT_EQ(h.Row(23).substr(0, 55), std::string(55, ' '));
}

}  // namespace
}  // namespace tangloom
