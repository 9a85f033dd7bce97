// SPDX-License-Identifier: MIT
#include "game/testing/fixture.h"

#include <cmath>

namespace tangloom::game::testing {

namespace {

// Rounds to the nearest whole number and drops the decimals: 12.0f becomes "12", where
// std::to_string on the float itself would give "12.000000".
std::string Whole(float value) {
  return std::to_string(static_cast<int>(std::lround(value)));
}

}  // namespace

ClockReading At(int year, int month, int day, int hour, int minute, int second) {
  return ClockReading::At(year, month, day, hour, minute, second);
}

std::string Installation::ConfigText() const {
  return Crlf(Whole(puzzlesPerGame) + "\n" + Whole(listCount) + "\n" + Whole(wordsPerList) + "\n" +
              Whole(resetMonth) + "\n" + tournamentFlag + "\nbullcol.ans\nbullmono.txt\n");
}

std::string Installation::DoorSysText() const {
  // Each entry stands for the DOOR.SYS line at its position, so adding or dropping one shifts all
  // that follow. Only the first line (the port) and the tenth (the user name) vary. With fewer
  // than 52 entries the array would still compile and end in blank lines.
  const std::string lines[52] = {
      remote ? "COM1:" : "COM0:",
      "38400",
      "8",
      "1",
      "38400",
      "Y",
      "N",
      "Y",
      "Y",
      userName,
      "Anytown, USA",
      "555-555-0100",
      "555-555-0199",
      "SECRET",
      "100",
      "12",
      "12/01/26",
      "3600",
      "60",
      "GR",
      "24",
      "N",
      "1,2,3",
      "1",
      "12/31/99",
      "1",
      "Z",
      "0",
      "0",
      "0",
      "9999",
      "01/01/70",
      "C:\\BBS\\MAIN\\",
      "C:\\BBS\\GEN\\",
      "Test Sysop",
      "Tester",
      "00:00",
      "Y",
      "Y",
      "Y",
      "7",
      "0",
      "12/01/26",
      "16:20",
      "11:30",
      "99",
      "0",
      "0",
      "0",
      "A caller",
      "0",
      "0",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string CategoryText() {
  std::string text = "\"ANIMAL\"\r\n\"MUSICAL INSTRUMENT\"\r\n";
  // Starts at 3 because the two named categories above are the first ones; CAT3 to CAT20 add 18
  // and make 20.
  for (int i = 3; i <= 20; ++i) text += "\"CAT" + std::to_string(i) + "\"\r\n";
  return text;
}

// The command tail names the same door.cfg that Install writes, whose first line in turn names
// DOOR.SYS.
Call::Call(const ClockReading& start) : h(start) {
  options.commandTail = "door.cfg";
}

// Call this before Run, with the Installation already adjusted: its texts are made here, and later
// changes to the struct don't reach the files.
void Call::Install(const Installation& installation) {
  Write("door.cfg", Crlf("DOOR.SYS\nTest BBS\nfree line\nfree line\n"));
  Write("DOOR.SYS", installation.DoorSysText());
  Write("sysop.cfg", installation.ConfigText());
  Write("tangloom.cat", CategoryText());
  Write("score.dat", installation.scoreFile);
  Write("tangloom.sco", installation.leaderFile);
  Write("tangloom.mon", installation.lastMonthFile);
  Write("tdate.dat", installation.listDateFile);
  for (const auto& [name, text] : installation.lists) Write(name, text);
  // ANSI screens: each sent in one piece, easy to find in the output.
  Write("scr001.dat", Crlf("\x1b[2J\x1b[1;1HTITLE SCREEN\n"));
  Write("scr003.dat", Crlf("\x1b[2J\x1b[1;1HFRAME SCREEN\n"));
  Write("scr004.dat", Crlf("\x1b[2J\x1b[1;1HGAME SCREEN\n"));
  Write("scr006.dat", Crlf("\x1b[2J\x1b[1;1HPLAYED TODAY SCREEN\n"));
  Write("highbull.dat", Crlf("\x1b[2J\x1b[1;1HTOP TEN SCREEN\n"));
  Write("tangloom.hlp", Crlf("HELP LINE ONE\nHELP LINE TWO\n"));
}

int Call::Run() {
  // The options are read only when the call starts, so a test can still change them after building
  // the Call.
  return h.Run([this] { game.GameMain(options); });
}

std::shared_ptr<double> Call::TypeAfter(std::string_view text, std::string bytes,
                                        std::function<void()> onTyped) {
  // The time is shared between the caller and the trigger, which runs later, during the call. It
  // stays at -1 if the text never appears.
  auto firedAt = std::make_shared<double>(-1);
  // The text is copied into a string because the view may no longer be valid when the condition is
  // tested. It must appear as unbroken bytes: a colour sequence in the middle prevents a match.
  h.line.Type(Trigger::When([this, firedAt, wanted = std::string(text), onTyped] {
                if (h.line.outputSinceLastStep().find(wanted) == std::string_view::npos) {
                  return false;
                }
                *firedAt = h.clock.Monotonic();
                // Runs after the time is set and before the condition reports true. The test is
                // needed because calling an empty std::function throws.
                if (onTyped) onTyped();
                return true;
              }),
              std::move(bytes));
  return firedAt;
}

// Every key gets the same time, so "Q\r" queues Q and then ENTER for one moment. The cast to
// uint8_t keeps characters above 127 from turning negative.
void Call::PressAt(double seconds, std::string_view keys) {
  for (char c : keys) {
    h.console.Press(Trigger::At(seconds),
                    c == '\r' ? Key{KeyCode::kEnter, 0} : Key::Char(static_cast<uint8_t>(c)));
  }
}

// The position ends in "f", not "H", and the bytes must match exactly. For example, row 5, column
// 10, colour "1;33" and text "HI" give ESC[5;10f, ESC[1;33m and HI with nothing between them.
std::string Placed(int row, int col, const std::string& colour, std::string_view text) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f\x1b[" + colour + "m" +
         std::string(text);
}

}  // namespace tangloom::game::testing
