// SPDX-License-Identifier: MIT
// Call supervision as whole calls on the fakes: the time limit, the sysop's
// keys, chat, the shell, the display switch and the lost carrier.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "door/testing/harness.h"

namespace tangloom {
namespace {

using testing::DefaultStart;
using testing::DoorHarness;
using testing::Trigger;
using testing::Visible;

// Colour 15 on black, erase the whole display, cursor to the top left: these bytes open a chat and
// follow the return from the shell.
constexpr const char* kClear = "\x1b[1;37;40m\x1b[2J\x1b[H";
// Colour 12 reaches the caller as bold red, and the beep as a BEL byte between the text and its
// CRLF.
constexpr const char* kExpired = "\x1b[1;31;40mSorry, but your time has expired!\x07\r\n";
// Start of the exit's parting text. A time-out and F8 both exit with "Y" and send it; a lost
// carrier exits with "N" and must not.
constexpr const char* kGoodbye = "Thank you for using ";

Key Pressed(KeyCode code) {
  return Key{code, 0};
}

// Collects what stands before each CRLF, so text after the last one is dropped: "a\r\n\r\nb" gives
// "a" and an empty line. The line counts checked below are therefore counts of terminated lines.
std::vector<std::string> SplitCrlf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// A remote DOOR.SYS call started at 16:20:05 (unless told otherwise) for
// "Night Owl BBS", so that the exit writes a DOOR.SYS back.
struct DoorSysCall {
  // Fills the call by hand, as if a drop file had been read. fromDoorSys and dropFilePath have to
  // be set before the exit runs, since the tests read the file back from the harness directory.
  explicit DoorSysCall(int minutes, const ClockReading& start = DefaultStart()) : h(start) {
    h.RemoteCall();
    call.bbsName = "Night Owl BBS";
    call.fromDoorSys = 1;
    call.dropFilePath = h.dir.path() + "/DOOR.SYS";
    call.entryMinutesLeft = static_cast<int16_t>(minutes);
    // Works out minutesLeft before the first tick, which comes 30 seconds in; a test that reads it
    // as soon as the body starts already finds the full allowance.
    door.supervisor().UpdateTimeLeft();
  }

  // A caller who answers every 30 seconds, so that neither the idle limit
  // nor the line refresh comes into play.
  void KeepTyping(double from, double until) {
    // Times are seconds from the start of the call, and the end is included: 15 to 165 types at
    // 15, 45, 75, 105, 135 and 165. Starting at 15 puts each line midway between two supervision
    // ticks.
    for (double t = from; t <= until; t += 30) h.line.Type(Trigger::At(t), "x\r");
  }
  // The sysop typing into a chat every 40 seconds.
  void SysopKeepsTyping(double from, double until) {
    // The end is included here too: 40 to 80 gives two keys, 50 to 290 gives seven. The dots go
    // into the chat's input line and hold no ESC, so they keep the chat open.
    for (double t = from; t <= until; t += 40) h.console.Press(Trigger::At(t), Key::Char('.'));
  }

  // The loop has no way out of its own, so a returned status means the door itself ended the call:
  // by the time limit, F8 or the lost carrier.
  int InputForever() {
    return h.Run([this] {
      for (;;) door.input().InputLine(20, 0, 10, 0);
    });
  }

  // The DOOR.SYS the exit wrote, line by line (line n at index n - 1).
  std::vector<std::string> WrittenBack() const { return SplitCrlf(h.dir.Read("DOOR.SYS")); }

  // Rows and columns count from 1 as on the screen, while the row's text counts from 0: column 71
  // with count 3 reads characters 70 to 72.
  std::string StatusField(int row, int col, int count) const {
    return h.Row(row).substr(col - 1, count);
  }

  // The harness must stay the first member: the two references below bind to objects inside it,
  // and members are initialised in the order of their declaration.
  DoorHarness h;
  Door& door = h.door;
  CallInfo& call = h.door.call;
};

// The message goes out centred (column 23) on the caller's current row,
// after a line break.
void ExpectExpiryMessage(const std::string& sent) {
  // Finds the message and then looks backwards from it. The ASSERT stops the check here when it is
  // missing, because the offsets below are taken from its position.
  const size_t at = sent.find(kExpired);
  ASSERT_NE(at, std::string::npos) << Visible(sent);
  // The tick that prints the message also ends the call, so a second copy would mean that
  // supervision went on after the exit.
  EXPECT_EQ(sent.find(kExpired, at + 1), std::string::npos);
  // The message begins with an escape sequence of its own, so the search starts one byte earlier
  // and finds the cursor position sent before it. The two bytes ahead of that are the CRLF of
  // LineBreaks(1).
  const size_t position = sent.rfind("\x1b[", at - 1);
  ASSERT_NE(position, std::string::npos);
  EXPECT_EQ(sent.substr(position - 2, 2), "\r\n");
  // The text has 33 characters, and (80 - 33) / 2 gives column 23. The row is left open because it
  // depends on how much was printed before.
  EXPECT_EQ(sent.substr(at - 4, 4), ";23f");
  EXPECT_GT(sent.find(kGoodbye), at);
}

// With 10 minutes allowed, the tick at 540 seconds finds 9 whole minutes gone: 10 - 9 = 1, which
// is below the limit of 2 in SupervisionTick. The puzzle case shows that arming and dropping
// another timer over and over doesn't disturb the tick.
TEST(SupervisionTick, TimeRunsOutAtTheFirstTickNineMinutesIn) {
  struct Case {
    const char* name;
    bool puzzle;  // each answer read with the puzzle timer armed
  };
  for (const Case& c : {Case{"plain input", false}, Case{"puzzle", true}}) {
    SCOPED_TRACE(c.name);
    DoorSysCall s(10);
    // Typing goes on well past the expected end at 540 seconds, so idleness can't be what ends the
    // call.
    s.KeepTyping(15, 900);
    int puzzlesTimedOut = 0;
    const int status = s.h.Run([&] {
      for (;;) {
        if (c.puzzle) {
          // Both outcomes occur. Armed at 0, the puzzle is answered at 15; armed again at 15, it
          // expires at 35; armed at 35, it is answered at 45, and so on.
          s.door.supervisor().ArmPuzzleTimer(20, [&] {
            ++puzzlesTimedOut;
            // Makes the waiting InputLine return, so that the loop can go on to the next puzzle.
            s.door.input().AbandonInput();
          });
        }
        s.door.input().InputLine(20, c.puzzle ? 25 : 0, 10, 0);
        // After an answer this cancels the running countdown. After an expiry the timer has
        // already cleared itself and the call changes nothing.
        if (c.puzzle) s.door.supervisor().DisarmPuzzleTimer();
      }
    });

    // 0 is the status of the door's exit; a body that runs to its end gives -1 instead.
    EXPECT_EQ(status, 0);
    // 16:28:35 still leaves 2 minutes; 16:29:05 leaves 1.
    EXPECT_EQ(s.h.clock.Now().TimeText(), "16:29:05");
    ExpectExpiryMessage(s.h.line.output());
    EXPECT_TRUE(s.h.console.Shows("Sorry, but your time has expired!"));
    EXPECT_GE(s.h.console.beeps(), 1);
    const std::vector<std::string> dropFile = s.WrittenBack();
    ASSERT_EQ(dropFile.size(), 52u);
    EXPECT_EQ(dropFile[18], "1");
    if (c.puzzle) {
      EXPECT_GT(puzzlesTimedOut, 0);
    }
  }
}

// The two Up keys arrive while the input that begins at 35 seconds is open. HandleSysopKey doesn't
// take them; the input does, and each is worth 5 minutes.
TEST(SupervisionTick, RedrawShowsTheTimeTheSysopAdded) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(40), Pressed(KeyCode::kUp));
  s.h.console.Press(Trigger::At(41), Pressed(KeyCode::kUp));
  s.h.line.Type(Trigger::At(45), "x\r");
  const int status = s.h.Run([&] {
    s.door.WaitSeconds(35);  // the tick at 16:20:35
    EXPECT_EQ(s.StatusField(25, 71, 3), " 60");
    s.door.input().InputLine(20, 0, 10, 0);
    // The adjustment is subtracted from the time left, so added time is stored as a negative
    // number.
    EXPECT_EQ(s.door.supervisor().TimeAdjustMinutes(), -10);
    s.door.WaitSeconds(20);  // the tick at 16:21:05, one minute in
  });

  EXPECT_EQ(status, -1);
  // 60 minutes, less 1 in the door, plus the 10 added.
  EXPECT_EQ(s.call.minutesLeft, 69);
  EXPECT_EQ(s.StatusField(25, 71, 3), " 69");
  EXPECT_EQ(s.StatusField(25, 75, 5), "16:21");
}

// The call starts at 23:58:50 and its last tick falls after midnight, where the minute of the day
// has started again from 0.
TEST(SupervisionTick, MidnightKeepsTheMinutesRight) {
  ClockReading lateEvening = DefaultStart();
  lateEvening.hour = 23;
  lateEvening.minute = 58;
  lateEvening.second = 50;
  DoorSysCall s(60, lateEvening);
  // This is minute 1430 of the day. At 00:01 a plain subtraction would give 1 - 1430 = -1429; a
  // day of 1440 minutes has to be added to reach 11.
  s.call.logonMinute = 23 * 60 + 50;  // logged on to the BBS at 23:50
  s.call.logonTime = "23:50";
  s.KeepTyping(15, 165);
  s.h.line.Type(Trigger::At(195), "q\r");
  const int status = s.h.Run([&] {
    // The "q" at 195 seconds comes after the tick at 180 and before the one at 210, so the values
    // checked below are those of the tick at 180.
    do {
      s.door.input().InputLine(20, 0, 10, 0);
    } while (s.door.input().InputText() != "q");
  });

  // The last tick ran at 00:01:50.
  EXPECT_EQ(status, -1);
  // 180 seconds make 3 minutes in the door. The 8 minutes from 23:50 to 23:58 come on top for the
  // 11 used, and 60 - 3 leaves 57.
  EXPECT_EQ(s.call.minutesInDoor, 3);
  EXPECT_EQ(s.call.minutesUsed, 11);
  EXPECT_EQ(s.call.minutesLeft, 57);
  EXPECT_EQ(s.StatusField(24, 71, 3), " 11");
  EXPECT_EQ(s.StatusField(25, 71, 3), " 57");
  EXPECT_EQ(s.StatusField(25, 75, 5), "00:01");
}

// Runs a whole chat inside an input. F10 opens it from within InputLine, SysopChat then reads
// lines through the same DoorInput, and after the ESC the first input begins again and takes the
// "z" at 70 seconds.
TEST(SupervisionChat, BytesBothWaysUntilEscape) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF10));
  s.h.line.Type(Trigger::At(20), "hi\r");
  s.h.console.Press(Trigger::At(25), Pressed(KeyCode::kF10));  // no second chat
  s.h.console.Press(Trigger::At(30), Key::Char('y'));
  s.h.console.Press(Trigger::At(31), Key::Char('o'));
  s.h.console.Press(Trigger::At(32), Pressed(KeyCode::kEnter));
  s.h.console.Press(Trigger::At(60), Pressed(KeyCode::kEsc));
  s.h.line.Type(Trigger::At(70), "z\r");
  const int status = s.h.Run([&] { s.door.input().InputLine(20, 0, 14, 0); });

  EXPECT_EQ(status, -1);
  // The echo of both sides goes out in colour 10, each character behind its own cursor position
  // and colour. After "yo" the cursor is on row 5, and two line breaks put the closing line on row
  // 7. The ticks at 30 and 60 seconds add nothing: the status line is drawn on the local screen
  // and isn't sent.
  EXPECT_EQ(Visible(s.h.line.output()),
            Visible(std::string(kClear) + "\x1b[1;1f\x1b[1;37;40mSysop CHAT active at 16:20\r\n"
                                          "\x1b[3;1f\x1b[1;32;40mh\x1b[3;2f\x1b[1;32;40mi\r\n"
                                          "\x1b[4;1f\x1b[1;32;40my\x1b[4;2f\x1b[1;32;40mo\r\n"
                                          "\r\n\r\n"
                                          "\x1b[7;1f\x1b[1;37;40mSysop CHAT ended at 16:21\r\n"
                                          "\x1b[8;1f\x1b[1;33;40mz\r\n"));
  // The interrupted input started again with an empty text.
  EXPECT_EQ(s.door.input().InputText(), "z");

  // The blanks after the text are compared as well, so leftovers of an earlier screen would show
  // up here.
  EXPECT_EQ(s.h.Row(1).substr(0, 29), "Sysop CHAT active at 16:20   ");
  EXPECT_EQ(s.h.CellAt(1, 1), (Cell{'S', 15, 0, false}));
  EXPECT_EQ(s.h.Row(3).substr(0, 3), "hi ");
  EXPECT_EQ(s.h.CellAt(3, 2), (Cell{'i', 10, 0, false}));
  EXPECT_EQ(s.h.CellAt(4, 1), (Cell{'y', 10, 0, false}));
  EXPECT_EQ(s.h.Row(7).substr(0, 28), "Sysop CHAT ended at 16:21   ");
  EXPECT_EQ(s.h.CellAt(8, 1), (Cell{'z', 14, 0, false}));

  EXPECT_FALSE(s.door.supervisor().ChatOpen());
  // SysopChat turns this on for its own loop. Left on, it would let an ESC end the ordinary inputs
  // that follow.
  EXPECT_EQ(s.door.input().EscapeEndsInput(), 0);
  // One restart for one finished chat: the F10 pressed while it was open was taken as a sysop key
  // but started nothing.
  EXPECT_EQ(s.door.input().Restarts(), 1);
  EXPECT_EQ(s.door.supervisor().TimeAdjustMinutes(), -1);  // 16:20 to 16:21 given back
}

// The time in the door keeps counting during a chat; what makes up for it is the adjustment at the
// end. From 16:20 to 16:25 is 5 minutes, so 60 - 5 + 5 is 60 again.
TEST(SupervisionChat, FiveMinuteChatLeavesTheTimeAsBefore) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(10), Pressed(KeyCode::kF10));  // 16:20:15
  s.SysopKeepsTyping(50, 290);
  s.h.console.Press(Trigger::At(310), Pressed(KeyCode::kEsc));  // 16:25:15
  s.h.line.Type(Trigger::At(320), "x\r");
  int16_t before = 0;
  const int status = s.h.Run([&] {
    before = s.call.minutesLeft;
    s.door.input().InputLine(20, 0, 10, 0);
  });

  EXPECT_EQ(status, -1);
  EXPECT_EQ(before, 60);
  EXPECT_EQ(s.door.supervisor().TimeAdjustMinutes(), -5);
  EXPECT_EQ(s.call.minutesInDoor, 5);
  EXPECT_EQ(s.call.minutesLeft, 60);
  EXPECT_EQ(s.StatusField(25, 71, 3), " 60");
  EXPECT_EQ(s.door.input().InputText(), "x");
}

// The chat's minutes are given back after its loop ends, not while it runs. Until then the ticks
// count them in full, so the tick at 540 seconds finds 1 minute left and exits from inside the
// chat.
TEST(SupervisionChat, ChatThatOutlastsTheCallersTimeEndsTheCall) {
  DoorSysCall s(10);
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF10));
  s.SysopKeepsTyping(40, 900);
  const int status = s.InputForever();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(s.h.clock.Now().TimeText(), "16:29:05");
  const std::string& sent = s.h.line.output();
  EXPECT_NE(sent.find("Sysop CHAT active at 16:20\r\n"), std::string::npos);
  // The exit leaves SysopChat from within its loop, so the closing line and the adjustment after
  // it are not reached.
  EXPECT_EQ(sent.find("Sysop CHAT ended"), std::string::npos);
  ExpectExpiryMessage(sent);
  EXPECT_EQ(s.door.supervisor().TimeAdjustMinutes(), 0);  // nothing given back
  EXPECT_EQ(s.WrittenBack().at(18), "1");
}

TEST(SupervisionChat, PuzzleTimerStandsStillAndStartsAgainInFull) {
  DoorSysCall s(60);
  // 5 of the puzzle's 20 seconds are left when the chat opens. Without the hold the timer would
  // run out at 20, in the middle of the chat; had it merely been paused, it would expire at 105
  // instead of 120.
  s.h.console.Press(Trigger::At(15), Pressed(KeyCode::kF10));
  s.SysopKeepsTyping(40, 80);
  s.h.console.Press(Trigger::At(100), Pressed(KeyCode::kEsc));
  // Stays negative when the timer doesn't run, so a missing expiry can't pass for an early one.
  double expiredAt = -1;
  const int status = s.h.Run([&] {
    s.door.supervisor().ArmPuzzleTimer(20, [&] {
      expiredAt = s.h.clock.Monotonic();
      s.door.input().AbandonInput();
    });
    s.door.input().InputLine(20, 25, 10, 0);
  });

  EXPECT_EQ(status, -1);
  EXPECT_DOUBLE_EQ(expiredAt, 120);  // 20 seconds from the end of the chat
  EXPECT_EQ(s.door.input().InputText(), "");
}

// Outside an input nothing clears the ESC that ended a chat; the next chat
// must still run.
TEST(SupervisionChat, SecondChatDuringAWaitRunsInFull) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF10));
  s.h.console.Press(Trigger::At(10), Pressed(KeyCode::kEsc));
  // The ESC of the first chat is still the input text at this point. If SysopChat didn't empty it,
  // the loop would end on its first pass and the "ok" typed at 17 seconds would not be echoed as
  // chat.
  s.h.console.Press(Trigger::At(15), Pressed(KeyCode::kF10));
  s.h.line.Type(Trigger::At(17), "ok\r");
  s.h.console.Press(Trigger::At(20), Pressed(KeyCode::kEsc));
  // Starts as true so that the false checked below can only have come from WaitSeconds.
  bool keyEndedTheWait = true;
  const int status = s.h.Run([&] { keyEndedTheWait = s.door.WaitSeconds(25); });

  EXPECT_EQ(status, -1);
  EXPECT_FALSE(keyEndedTheWait);
  // Each chat restarts the input when it ends, even though no input was open here.
  EXPECT_EQ(s.door.input().Restarts(), 2);
  const std::string& sent = s.h.line.output();
  // Takes the last opening line and searches for the echo from there, so text of the first chat
  // can't satisfy the check.
  const size_t second = sent.rfind("Sysop CHAT active at");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(sent.find("\x1b[3;1f\x1b[1;32;40mo\x1b[3;2f\x1b[1;32;40mk\r\n", second),
            std::string::npos)
      << Visible(sent);
}

// HandleSysopKey still reports F10 as taken, so the key reaches neither the chat nor the input,
// and the caller's line comes through unchanged.
TEST(SupervisionChat, F10WithTheDisplayOffDoesNothing) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF9));
  s.h.console.Press(Trigger::At(10), Pressed(KeyCode::kF10));
  s.h.line.Type(Trigger::At(20), "x\r");
  const int status = s.h.Run([&] { s.door.input().InputLine(20, 0, 10, 0); });

  EXPECT_EQ(status, -1);
  EXPECT_EQ(s.door.input().Restarts(), 0);
  EXPECT_FALSE(s.door.supervisor().ChatOpen());
  EXPECT_EQ(s.h.line.output().find("Sysop CHAT"), std::string::npos);
  EXPECT_EQ(s.door.input().InputText(), "x");
}

// F3, F4 and F7 switch a flag and show the key help with the new marks.
TEST(SupervisionKeys, SwitchKeysShowTheirMarksInTheHelp) {
  struct Case {
    KeyCode key;
    // A pointer to member lets one loop check a different switch for each key; it is read as
    // s.call.*c.flag.
    Switch CallInfo::*flag;
    const char* helpOn;
  };
  const Case cases[] = {
      {KeyCode::kF3, &CallInfo::printerOn,
       "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"},
      {KeyCode::kF4, &CallInfo::pageBell,
       "  F3=Print[N]  F4=Page[Y]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"},
      {KeyCode::kF7, &CallInfo::callerAlarm,
       "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat"},
  };
  const std::string helpOff =
      "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helpOn);
    // Every case gets a new call, so the marks of one key can't carry over into the line expected
    // for the next.
    DoorSysCall s(60);
    s.h.console.Press(Trigger::At(5), Pressed(c.key));
    s.h.console.Press(Trigger::At(10), Pressed(c.key));
    const int status = s.h.Run([&] {
      // Stops at 6 seconds, between the presses at 5 and 10. The second wait ends at 12, after the
      // switch has gone back.
      s.door.WaitSeconds(6);
      EXPECT_EQ(s.call.*c.flag, -1);
      EXPECT_EQ(s.door.supervisor().StatusHelpShown(), 1);
      // The help text is 79 characters long; the added blank fills the 80 columns of the row.
      EXPECT_EQ(s.h.Row(25), std::string(c.helpOn) + " ");
      s.door.WaitSeconds(6);
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(s.call.*c.flag, 0);
    // The second press leaves the help up: HandleSysopKey sets the state to 0 before each call of
    // ShowStatusHelp, so every press draws it again with the new marks.
    EXPECT_EQ(s.door.supervisor().StatusHelpShown(), 1);
    EXPECT_EQ(s.h.Row(25), helpOff + " ");
  }
}

TEST(SupervisionKeys, F8DropsTheCallerWithGoodbyeAndWriteBack) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF3));
  s.h.console.Press(Trigger::At(6), Pressed(KeyCode::kF4));
  s.h.console.Press(Trigger::At(70), Pressed(KeyCode::kF8));
  s.KeepTyping(15, 45);
  const int status = s.InputForever();

  EXPECT_EQ(status, 0);
  // The exit follows the key at once and uses up no time on the virtual clock.
  EXPECT_EQ(s.h.clock.Monotonic(), 70);
  EXPECT_NE(s.h.line.output().find("Thank you for using \x1b[1;31;40mTangloom!"), std::string::npos)
      << Visible(s.h.line.output());
  // F8 has to take the same way out as any normal end, with the switches the sysop changed during
  // the call: -1 is written as "Y". At 70 seconds one whole minute has gone, hence 60 - 1 = 59.
  const std::vector<std::string> dropFile = s.WrittenBack();
  ASSERT_EQ(dropFile.size(), 52u);
  EXPECT_EQ(dropFile[5], "Y");    // local display
  EXPECT_EQ(dropFile[6], "Y");    // printer
  EXPECT_EQ(dropFile[7], "Y");    // page bell
  EXPECT_EQ(dropFile[18], "59");  // one minute in the door
}

// Asks HandleSysopKey directly, without a running call. False means that the supervisor did
// nothing with the key and the input has to deal with it; a true here would swallow a key used for
// editing. The plain letter X is in the list because ALT-X is a sysop key.
TEST(SupervisionKeys, InputKeysAreLeftToTheInput) {
  DoorSysCall s(60);
  for (const Key& key :
       {Pressed(KeyCode::kUp), Pressed(KeyCode::kDown), Pressed(KeyCode::kLeft),
        Pressed(KeyCode::kRight), Pressed(KeyCode::kHome), Pressed(KeyCode::kEnter),
        Pressed(KeyCode::kEsc), Pressed(KeyCode::kBackspace), Pressed(KeyCode::kF6),
        Pressed(KeyCode::kOther), Key::Char('a'), Key::Char('X')}) {
    EXPECT_FALSE(s.door.supervisor().HandleSysopKey(key)) << static_cast<int>(key.code);
  }
}

// Terminal sequences for function keys and ALT letters from the caller are
// typed text, never sysop keys.
TEST(SupervisionKeys, CallerBytesNeverActAsSysopKeys) {
  DoorSysCall s(60);
  // Without this the sysop flag couldn't change at all, and the check that it stayed empty would
  // prove nothing.
  s.call.fromPcboardSys = 1;
  s.h.line.Type(Trigger::At(5), "\x1bx\x1bX\x1bOY\x1b[21~\x1b[19~\r");
  const int status = s.h.Run([&] { s.door.input().InputLine(0, 0, 10, 0); });

  EXPECT_EQ(status, -1);
  // The ESC bytes are dropped and everything after them is kept as text: ESC "[21~" leaves "[21~".
  // The ESC doesn't end the input either, since that holds only during a chat.
  EXPECT_EQ(s.door.input().InputText(), "xXOY[21~[19~");
  EXPECT_EQ(s.call.sysopFlagText, "");
  EXPECT_EQ(s.door.input().Restarts(), 0);
  EXPECT_EQ(s.call.localDisplay, -1);
}

TEST(SupervisionKeys, SysopFlagIgnoredOutsidePcboardCalls) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kAltX));
  s.h.console.Press(Trigger::At(6), Pressed(KeyCode::kAltN));
  s.h.line.Type(Trigger::At(10), "a\r");
  // Column 74 of row 24 is where a PCBOARD.SYS call shows its flag. The cell is compared as a
  // whole, with its colours, so a redraw in the other layout would be noticed.
  const Cell before = s.h.CellAt(24, 74);
  const int status = s.h.Run([&] { s.door.input().InputLine(20, 0, 10, 0); });

  EXPECT_EQ(status, -1);
  // The two ALT keys count as handled although they change nothing, so they leave no mark in the
  // caller's text.
  EXPECT_EQ(s.door.input().InputText(), "a");
  EXPECT_EQ(s.call.sysopFlagText, "");
  EXPECT_EQ(s.h.CellAt(24, 74), before);
}

// A PCBOARD.SYS call at 16:20:05: the exit writes PCBOARD.SYS back in place.
struct PcboardCall : DoorSysCall {
  // The base constructor has already set up a DOOR.SYS call, so its origin and path are replaced
  // here.
  PcboardCall() : DoorSysCall(60) {
    call.fromDoorSys = 0;
    call.fromPcboardSys = 1;
    call.dropFilePath = h.dir.path() + "/PCBOARD.SYS";
    // Four switches of two characters each, in the order display, printer, page bell and alarm,
    // and then one character for the sysop flag. That makes 9, and the 119 dots fill the record up
    // to 128.
    call.pcboardSysRecord = "-1 0 0 0 " + std::string(119, '.');
    call.graphicsText = "Y";
    call.nodeChatText = ".";
    h.dir.Write("PCBOARD.SYS", call.pcboardSysRecord);
  }
};

// There is one flag, not one for each key: the same key again clears it to a blank, while the
// other key replaces it. That is why ALT-N followed by ALT-X ends as "X".
TEST(SupervisionKeys, SysopFlagOnThePcboardStatusLine) {
  struct Case {
    KeyCode first, second;
    const char* afterFirst;
    const char* afterSecond;
  };
  const Case cases[] = {
      {KeyCode::kAltX, KeyCode::kAltX, "X", " "},
      {KeyCode::kAltN, KeyCode::kAltN, "N", " "},
      {KeyCode::kAltN, KeyCode::kAltX, "N", "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.afterFirst) + c.afterSecond);
    PcboardCall s;
    s.h.console.Press(Trigger::At(5), Pressed(c.first));
    s.h.console.Press(Trigger::At(10), Pressed(c.second));
    const int status = s.h.Run([&] {
      s.door.WaitSeconds(6);
      EXPECT_EQ(s.call.sysopFlagText, c.afterFirst);
      EXPECT_EQ(s.h.CellAt(24, 74), (Cell{static_cast<uint8_t>(c.afterFirst[0]), 0, 7, true}));
      s.door.WaitSeconds(6);
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(s.call.sysopFlagText, c.afterSecond);
    EXPECT_EQ(s.h.CellAt(24, 74), (Cell{static_cast<uint8_t>(c.afterSecond[0]), 0, 7, true}));
  }
}

TEST(SupervisionKeys, PcboardSwitchesAndFlagGoBackWithTheDropFile) {
  PcboardCall s;
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF3));
  s.h.console.Press(Trigger::At(6), Pressed(KeyCode::kF7));
  s.h.console.Press(Trigger::At(7), Pressed(KeyCode::kAltX));
  s.h.console.Press(Trigger::At(8), Pressed(KeyCode::kF8));
  const int status = s.InputForever();

  EXPECT_EQ(status, 0);
  const std::string record = s.h.dir.Read("PCBOARD.SYS");
  ASSERT_GE(record.size(), 9u);
  // Read in pairs: display on, printer on by F3, page bell still off, alarm on by F7, and the flag
  // set by ALT-X.
  EXPECT_EQ(record.substr(0, 9), "-1-1 0-1X");
}

// The caller's side must not notice the switch. Output goes on to the line and the cursor keeps
// moving while the local screen stays blank; switching back on doesn't bring back what was missed.
TEST(SupervisionDisplay, F9SwitchesTheLocalScreenOffAndOn) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF9));
  s.h.line.Type(Trigger::At(10), "ab\r");
  s.h.console.Press(Trigger::At(40), Pressed(KeyCode::kF9));
  s.h.line.Type(Trigger::At(45), "c\r");
  const std::string blankRow(80, ' ');
  const int status = s.h.Run([&] {
    s.door.printer().DoorPrint("Your move", {.fg = 14, .row = 5, .col = 1, .newline = true});
    s.door.input().InputLine(20, 0, 10, 0);
    // Off: all 25 rows blank, cursor hidden at the top; the caller still
    // gets the echo.
    EXPECT_EQ(s.call.localDisplay, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.h.Row(row), blankRow) << row;
    const Screen& local = s.h.console.screen();
    EXPECT_FALSE(local.cursorVisible());
    EXPECT_EQ(local.cursorRow(), 1);
    EXPECT_EQ(local.cursorCol(), 1);
    EXPECT_EQ(local.windowBottom(), 25);
    // "Your move" stood on row 5, so the caller's echo begins on row 6, although the local cursor
    // was sent to the top left.
    EXPECT_NE(s.h.line.output().find("\x1b[6;1f\x1b[1;32;40ma"), std::string::npos);
    s.door.WaitSeconds(25);  // the tick at 30 draws nothing either
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.h.Row(row), blankRow) << row;
    s.door.input().InputLine(20, 0, 10, 0);
  });

  EXPECT_EQ(status, -1);
  EXPECT_EQ(s.call.localDisplay, -1);
  const Screen& local = s.h.console.screen();
  EXPECT_TRUE(local.cursorVisible());
  EXPECT_EQ(local.windowTop(), 1);
  // The window ends at row 23 so that scrolling text can't push away the status line on rows 24
  // and 25.
  EXPECT_EQ(local.windowBottom(), 23);
  // Only what was printed after the switch shows in the text area.
  for (int row = 1; row <= 23; ++row) {
    // The "ab" of row 6 was typed while the display was off and stays missing; the "c" lands on
    // row 7 because the printer kept count of the rows.
    EXPECT_EQ(s.h.Row(row), row == 7 ? "c" + std::string(79, ' ') : blankRow) << row;
  }
  EXPECT_EQ(s.h.Row(24).substr(0, 17), "1 (38400) Test Ca");
  EXPECT_EQ(s.h.CellAt(24, 1), (Cell{'1', 14, 4, false}));
  EXPECT_EQ(s.h.CellAt(24, 80).bg, 7);
  EXPECT_EQ(s.h.CellAt(25, 1), (Cell{'G', 0, 7, false}));
  EXPECT_EQ(s.h.Row(25).substr(59, 9), "HOME=Help");
}

TEST(SupervisionShell, F5RunsTheShellAndTheInputGoesOn) {
  DoorSysCall s(60);
  bool screenWasClear = false;
  // Called in place of the shell, so it sees the local screen as DosShell hands it over: window
  // open to all 25 rows and nothing left on it.
  s.h.children.onShell = [&] {
    Screen& local = s.h.console.screen();
    screenWasClear = local.windowTop() == 1 && local.windowBottom() == 25;
    for (int row = 1; row <= 25; ++row) {
      screenWasClear = screenWasClear && s.h.Row(row) == std::string(80, ' ');
    }
    local.Write("$ exit");   // the shell's own output
    // The clock jumps from 5 to 605 seconds. DosShell resets the last activity after the shell
    // returns; otherwise the input would find a caller silent for ten minutes.
    s.h.clock.Advance(600);  // ten minutes in the shell
  };
  // No CR follows, so the "a" is still an unfinished answer when the shell starts.
  s.h.line.Type(Trigger::At(3), "a");
  s.h.console.Press(Trigger::At(5), Pressed(KeyCode::kF5));
  s.h.line.Type(Trigger::At(620), "x\r");
  const int status = s.h.Run([&] {
    s.door.printer().DoorPrint("Your answer: ", {.fg = 14, .row = 5, .col = 1});
    s.door.input().InputLine(20, 0, 10, 0);
  });

  EXPECT_EQ(status, -1);
  EXPECT_EQ(s.h.children.shellRuns, 1);
  EXPECT_TRUE(screenWasClear);
  // DosShell doesn't wait for the ENTER it asks for; it returns to the open input, which goes on
  // below the text on row 6. Unlike a chat it doesn't restart the input, so the "a" isn't echoed
  // again yet still belongs to the answer.
  EXPECT_EQ(Visible(s.h.line.output()),
            Visible("\x1b[5;1f\x1b[1;33;40mYour answer: "
                    "\x1b[5;14f\x1b[1;32;40ma"
                    "\r\n\x1b[6;1f\x1b[1;31;40mSysop has exited to DOS ...\r\n\r\n" +
                    std::string(kClear) +
                    "\r\n\r\n\x1b[3;25f\x1b[1;36;40mI'm back. Thanks for waiting!\r\n"
                    "\r\n\x1b[5;28f\x1b[1;36;40mPress ENTER to continue\r\n"
                    "\x1b[6;1f\x1b[1;32;40mx\r\n"));
  // The wait in the shell is not the caller's inactivity; the input kept
  // what was typed before.
  EXPECT_EQ(s.door.input().InputText(), "ax");
  EXPECT_FALSE(s.h.console.Shows("$ exit"));
  EXPECT_EQ(s.h.Row(3).substr(24, 29), "I'm back. Thanks for waiting!");
  EXPECT_EQ(s.h.CellAt(3, 25), (Cell{'I', 11, 0, false}));
  EXPECT_EQ(s.h.CellAt(24, 1), (Cell{'1', 14, 4, false}));
}

// A failed send, a line that is gone during a wait and a signal must all end in CarrierLost, with
// the same local screen and the same file written back.
TEST(SupervisionCarrier, LostCarrierShowsLoadingAndWritesBack) {
  struct Case {
    const char* name;
    bool hangUp;      // the carrier drops at 5 seconds
    bool signal;      // the BBS sends SIGHUP
    bool printAfter;  // the door sends at 10 seconds instead of waiting
  };
  const Case cases[] = {
      {"during a send", true, false, true},
      {"during an input", true, false, false},
      {"by SIGHUP", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorSysCall s(60);
    if (c.hangUp) s.h.line.HangUp(Trigger::At(5));
    s.KeepTyping(15, 900);
    const int status = s.h.Run([&] {
      s.door.printer().DoorPrint("Welcome", {.fg = 14, .row = 3, .col = 1, .newline = true});
      if (c.printAfter) {
        s.door.WaitSeconds(10);
        // The carrier has been gone for 5 seconds by now. If this call returned, the body would
        // end and give -1 instead of the exit's 0.
        s.door.printer().DoorPrint("Still there?", {.fg = 14, .newline = true});
        return;
      }
      // By default SIGHUP ends the process, so this case passes only if the signal is caught and
      // turned into a lost carrier.
      if (c.signal) raise(SIGHUP);
      for (;;) s.door.input().InputLine(20, 0, 10, 0);
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.h.Row(10).substr(19, 38), "Carrier lost ... Loading Night Owl BBS");
    // The text starts in column 20. "Carrier lost ..." takes 16 columns up to 35, a blank follows,
    // "Loading" begins at 37 and the name at 45.
    EXPECT_EQ(s.h.CellAt(10, 20), (Cell{'C', 12, 0, false}));
    EXPECT_EQ(s.h.CellAt(10, 35), (Cell{'.', 12, 0, false}));
    EXPECT_EQ(s.h.CellAt(10, 37), (Cell{'L', 11, 0, false}));
    EXPECT_EQ(s.h.CellAt(10, 45), (Cell{'N', 11, 0, false}));
    EXPECT_EQ(s.h.Row(3), std::string(80, ' '));  // the screen was cleared
    EXPECT_EQ(s.h.console.screen().cursorRow(), 11);
    ASSERT_FALSE(s.h.console.messages().empty());
    EXPECT_EQ(s.h.console.messages().back(), "Carrier lost ... Loading Night Owl BBS");
    EXPECT_EQ(s.h.line.output().find(kGoodbye), std::string::npos);
    EXPECT_EQ(s.h.line.output().find("Still there?"), std::string::npos);
    const std::vector<std::string> dropFile = s.WrittenBack();
    ASSERT_EQ(dropFile.size(), 52u);
    // The call ended within its first minute, so the whole allowance goes back.
    EXPECT_EQ(dropFile[18], "60");
  }
}

// With the display off CarrierLost skips the drawing, but the console message and the write-back
// still have to happen.
TEST(SupervisionCarrier, DisplayOffLeavesTheLocalScreenAlone) {
  DoorSysCall s(60);
  s.h.console.Press(Trigger::At(2), Pressed(KeyCode::kF9));
  s.h.line.HangUp(Trigger::At(5));
  const int status = s.InputForever();

  EXPECT_EQ(status, 0);
  EXPECT_FALSE(s.h.console.Shows("Carrier lost"));
  EXPECT_EQ(s.h.console.messages().back(), "Carrier lost ... Loading Night Owl BBS");
  EXPECT_EQ(s.WrittenBack().at(5), "N");  // the display went back off
}

// The wall clock set back an hour (the end of daylight saving) or forward
// five minutes while the caller waits at a prompt: neither the time left nor
// the idleness moves with it.
TEST(SteadyTimeTest, AWallClockStepMovesNoElapsedTime) {
  // All cases last 200 seconds, which is 3 whole minutes, so 90 - 3 = 87 minutes remain. Reckoned
  // from the wall clock, the forward step would give 16:20 to 16:28, or 8 minutes, and the hour
  // back would look like nearly a whole day.
  struct Case {
    const char* name;
    ClockReading start;
    double stepAt, step;
    int inDoor, used, left;
  };
  const Case cases[] = {
      {"daylight saving ends", ClockReading::At(2026, 11, 1, 1, 59, 0), 45, -3600, 3, 3, 87},
      {"set 5 minutes forward", DefaultStart(), 50, 300, 3, 3, 87},
      {"set back past midnight", ClockReading::At(2026, 11, 1, 0, 0, 30), 20, -120, 3, 3, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h(c.start);
    h.RemoteCall();
    h.door.call.entryMinutesLeft = 90;
    // The step comes from a timer in the pump, so it falls in the middle of the wait in InputLine.
    h.pump.AddTimer(c.stepAt, false, [&] { h.clock.StepWall(c.step); });
    h.line.Type(Trigger::At(200), "x");
    ASSERT_EQ(h.Run([&] { h.door.input().InputLine(1, 0, 7, 0); }), -1);
    EXPECT_EQ(h.door.input().InputText(), "x");
    EXPECT_EQ(h.line.output().find("timeout"), std::string::npos);
    EXPECT_EQ(h.line.output().find("expired"), std::string::npos);
    // The last tick was at 180 seconds; this brings the figures up to the end of the input at 200.
    h.door.supervisor().UpdateTimeLeft();
    EXPECT_EQ(h.door.call.minutesInDoor, c.inDoor);
    EXPECT_EQ(h.door.call.minutesUsed, c.used);
    EXPECT_EQ(h.door.call.minutesLeft, c.left);
  }
}

// Stepped forward, the wall clock still shows its own time of day.
TEST(SteadyTimeTest, TheStatusLineShowsTheWallClock) {
  DoorHarness h;
  h.RemoteCall();
  h.clock.StepWall(5 * 60);
  h.door.supervisor().DrawStatusLine();
  EXPECT_EQ(h.Row(25).substr(74, 5), "16:25");
  // The clock moved by 5 minutes, but the minutes used next to it stay at 0.
  EXPECT_EQ(h.Row(24).substr(70, 3), "  0");
}

// A remote call on a real socket whose caller never reads, on the virtual
// clock: the door's sends wait through the pump.
class StalledCallerTest : public ::testing::Test {
 protected:
  StalledCallerTest() {
    // The ASSERT macros of GoogleTest can't be used in a constructor, so the failure is only
    // recorded here.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) ADD_FAILURE();
    const int small = 4096;
    // A small send buffer on the door's end makes the channel fill up after a few kilobytes.
    setsockopt(ends_[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    door.call.doorName = "Tangloom!";
    door.call.bbsName = "Night Owl BBS";
    door.call.localDisplay = -1;
    door.call.ansiOn = -1;
    door.call.colourOn = -1;
    door.call.baudText = "38400";
    door.call.localMode = 0;
    door.call.entryMinutesLeft = 60;
    // The same limit also decides how long a line may take nothing before it counts as lost.
    door.input().SetIdleLimitSeconds(240);
    const ClockReading now = clock.Now();
    // Both start minutes are set to now, so the minutes in the door and the minutes used begin at
    // 0.
    door.supervisor().SetDoorStartMinute(static_cast<int16_t>(now.MinuteOfDay()));
    door.call.logonMinute = static_cast<int16_t>(now.MinuteOfDay());
    options_.line.address = "fd:" + std::to_string(ends_[1]);
  }
  ~StalledCallerTest() override {
    close(ends_[0]);
    close(ends_[1]);
  }

  // Starts the call, fills the channel and waits at a prompt; the exit status.
  int CallThatFillsTheLine() {
    door.SetLineChoice(options_.line);
    door.OpenLine();
    // Sets up the 30-second tick and the hangup handler, the two ways in which a call with a
    // silent caller can still end.
    door.supervisor().Start();
    return Run([&] {
      // 200 lines of 70 characters and a CRLF are at least 14,400 bytes, far more than the small
      // buffer was asked to hold.
      for (int i = 0; i < 200; ++i)
        door.printer().DoorPrint(std::string(70, 'x'), {.newline = true});
      door.input().InputLine(1, 0, 7, 0);
    });
  }

  // The door's exit arrives here as a ProgramEnd exception and becomes its status; -1 means that
  // the body returned by itself.
  static int Run(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }

  VirtualClock clock{DefaultStart()};
  testing::TempWorkDir dir;
  testing::FakeConsole console{clock};
  EventPump pump{clock};
  testing::FakeChildRunner children;
  // Owns the line while the door works with the bare pointer. It is declared before the door, so
  // it is destroyed after it.
  std::unique_ptr<SerialLine> real_;
  Door door{DoorPlatform{clock, console, pump, children, [this](const LineChoice& choice) {
                           real_ = MakeLine(choice);
                           return real_.get();
                         }}};
  int ends_[2] = {-1, -1};
  DoorOptions options_;
};

// The real line, watched: whether a flush is under way.
class WatchedLine final : public SerialLine {
 public:
  explicit WatchedLine(std::unique_ptr<SerialLine> real) : real_(std::move(real)) {}
  void Open(const LineSettings& settings) override { real_->Open(settings); }
  void Close() override { real_->Close(); }
  bool IsOpen() const override { return real_->IsOpen(); }
  // Goes through this class's own Queue and Flush and not through the real line's Send; otherwise
  // a flush inside a Send would not be marked.
  bool Send(std::string_view bytes) override { return Queue(bytes) && Flush(kNever); }
  bool Queue(std::string_view bytes) override { return real_->Queue(bytes); }
  bool Flush(double stallSeconds) override {
    // Set for the whole of the real flush, so anything the pump runs from inside it can see that a
    // flush is under way.
    flushing = true;
    const bool kept = real_->Flush(stallSeconds);
    flushing = false;
    return kept;
  }
  void WaitThrough(EventPump* pump) override { real_->WaitThrough(pump); }
  int ReadByte() override { return real_->ReadByte(); }
  bool CarrierGone() override { return real_->CarrierGone(); }
  int WaitFd() const override { return real_->WaitFd(); }
  void OnReadable() override { real_->OnReadable(); }
  bool HasInput() const override { return real_->HasInput(); }
  int WriteFd() const override { return real_->WriteFd(); }
  void OnWritable() override { real_->OnWritable(); }
  double Deadline() const override { return real_->Deadline(); }
  void OnDeadline(double now) override { real_->OnDeadline(now); }
  bool flushing = false;

 private:
  std::unique_ptr<SerialLine> real_;
};

// The puzzle timer prints while the caller's channel is full: it runs at its
// time from the door's wait, not inside a flush, its text is queued behind
// what waits and reaches the caller once the caller reads again.
TEST_F(StalledCallerTest, ATimerThatPrintsOnAStuckLineQueuesItsBytesOutsideAnyFlush) {
  WatchedLine* watched = nullptr;
  // A second door on the fixture's clock and pump, because the watcher has to be put in when the
  // line is made. Its Start isn't called, so no supervision tick runs and the puzzle timer is the
  // only one set here.
  Door watchedDoor{DoorPlatform{clock, console, pump, children, [&](const LineChoice& choice) {
                                  auto line = std::make_unique<WatchedLine>(MakeLine(choice));
                                  // The pointer is taken before ownership moves to real_; after
                                  // the move the local variable is empty.
                                  watched = line.get();
                                  real_ = std::move(line);
                                  return real_.get();
                                }}};
  watchedDoor.call = door.call;
  watchedDoor.input().SetIdleLimitSeconds(240);
  watchedDoor.SetLineChoice(options_.line);
  watchedDoor.OpenLine();
  ASSERT_NE(watched, nullptr);
  std::vector<bool> ranInAFlush;
  std::vector<double> ranAt;
  watchedDoor.supervisor().ArmPuzzleTimer(20, [&] {
    ranInAFlush.push_back(watched->flushing);
    ranAt.push_back(clock.Monotonic());
    watchedDoor.printer().DoorPrint("OUT OF TIME!", {.fg = 4});
    // Without this InputLine would go on waiting for the silent caller after the timer had run.
    watchedDoor.input().AbandonInput();
  });
  for (int i = 0; i < 200; ++i) {
    watchedDoor.printer().DoorPrint(std::string(70, 'x'), {.newline = true});
  }
  watchedDoor.input().InputLine(20, 25, 1, 7);
  // One entry that is false: the timer ran once, and no flush was under way at that moment.
  EXPECT_EQ(ranInAFlush, std::vector<bool>{false});
  EXPECT_EQ(ranAt, std::vector<double>{20});
  EXPECT_FALSE(real_->CarrierGone());
  // A descriptor to watch for writing means that bytes are still queued.
  EXPECT_GE(real_->WriteFd(), 0);  // still waiting for the caller

  // The caller reads again: everything arrives, the timer's text last.
  std::string received;
  char buffer[65536];
  // The number of turns is bounded, so text that got lost makes the test fail instead of hang.
  for (int turn = 0; turn < 1000 && received.find("OUT OF TIME!") == std::string::npos; ++turn) {
    const ssize_t n = recv(ends_[0], buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
    // Reading has made room in the channel; the wait lets the pump write the next part of the
    // queue into it.
    pump.Wait(clock.Monotonic() + 1);
  }
  int lines = 0;
  const std::string row(70, 'x');
  // Each row is followed by a CRLF, so a run of exactly 70 characters matches once and the count
  // equals the number of lines.
  for (size_t at = received.find(row); at != std::string::npos; at = received.find(row, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 200);
  EXPECT_NE(received.find("OUT OF TIME!"), std::string::npos);
  EXPECT_GT(received.find("OUT OF TIME!"), received.rfind(std::string(70, 'x')));
  // The pump is destroyed after real_, so the line is taken out of it first.
  pump.RemoveSource(real_.get());
}

TEST_F(StalledCallerTest, TheTimeLimitStillEndsTheCallAtItsMinute) {
  door.call.entryMinutesLeft = 2;
  // 16:20:05: at the tick of 16:21:05 one minute is left.
  EXPECT_EQ(CallThatFillsTheLine(), 0);
  // The tick at 30 seconds still finds 2 minutes and lets the call go on; the one at 60 finds 1
  // and exits. The stuck line must not delay that exit.
  EXPECT_DOUBLE_EQ(clock.Monotonic(), 60);
  EXPECT_EQ(door.call.minutesLeft, 1);
}

// With 60 minutes allowed the time limit is far off, so the stalled line is what ends the call
// here.
TEST_F(StalledCallerTest, ALineThatTakesNothingForTheIdleLimitIsALostCarrier) {
  EXPECT_EQ(CallThatFillsTheLine(), 0);
  EXPECT_GE(clock.Monotonic(), 240);
  EXPECT_LT(clock.Monotonic(), 241);
  // The idle limit has the same length, so the time alone wouldn't tell the two endings apart; the
  // text on the local screen does.
  EXPECT_EQ(console.screen().RowText(10).substr(19, 16), "Carrier lost ...");
}

}  // namespace
}  // namespace tangloom
