// Call supervision: the 30-second tick, the lost carrier, and the sysop's
// keys with chat, the shell and the local display switch.
#include <string>

#include "door/door.h"

namespace tangloom {

namespace {

constexpr char kEscText[] = "\x1b";

// A sysop switch: on (-1) goes off, anything else goes on.
void Toggle(Switch& value) {
  value = value == -1 ? 0 : -1;
}

int MinutesBetween(const ClockReading& start, const ClockReading& end) {
  int minutes = end.MinuteOfDay() - start.MinuteOfDay();
  return minutes < 0 ? minutes + 1440 : minutes;
}

}  // namespace

void Door::InstallHangupHandler() {
  pump().SetHangupHandler([this] { CarrierLost(); });
}

void Door::SupervisionTick() {
  DrawStatusLine();
  if (call.minutesLeft < 2) {
    LineBreaks(1);
    DoorPrint("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
    DoorExit("Y");
  }
  if (call.localDisplay == -1) screen().MoveCursor(CursorRow, CursorCol);
}

void Door::CarrierLost() {
  // The clearing below is sent to a line that has no carrier any more; that
  // failed send must not bring us back here.
  carrierEventArmed = false;
  if (call.localDisplay == -1) {
    ClearScreen();
    Screen& local = screen();
    local.MoveCursor(10, 20);
    local.SetColour(12, 0);
    local.Write("Carrier lost ...");
    local.SetColour(11, 0);
    local.Write(" Loading ");
    local.Write(call.bbsName);
    local.NewLine();
  }
  console().LocalMessage("Carrier lost ... Loading " + call.bbsName);
  DoorExit("N");
}

bool Door::HandleSysopKey(const Key& key) {
  // The key help shows the new marks of the three switches.
  auto showMarks = [this] {
    StatusHelpShown = 0;
    ShowStatusHelp();
  };
  // PCBOARD.SYS and USERS.SYS calls carry a sysop flag; other calls ignore it.
  auto flipSysopFlag = [this](const char* flag) {
    if (call.fromPcboardSys == 0) return;
    call.sysopFlagText = call.sysopFlagText == flag ? " " : flag;
    if (call.localDisplay == -1) DrawStatusLine();
  };
  switch (key.code) {
    case KeyCode::kF3:
      Toggle(call.printerOn);
      showMarks();
      return true;
    case KeyCode::kF4:
      Toggle(call.pageBell);
      showMarks();
      return true;
    case KeyCode::kF5:
      DosShell();
      return true;
    case KeyCode::kF7:
      Toggle(call.callerAlarm);
      showMarks();
      return true;
    case KeyCode::kF8:
      DoorExit("Y");
    case KeyCode::kF9:
      ToggleDisplay();
      return true;
    case KeyCode::kF10:
      if (call.localDisplay == -1 && !chatOpen) SysopChat();
      return true;
    case KeyCode::kAltX:
      flipSysopFlag("X");
      return true;
    case KeyCode::kAltN:
      flipSysopFlag("N");
      return true;
    default:
      return false;
  }
}

void Door::SysopChat() {
  LastActivity = SecondsNow();
  chatOpen = true;
  // A puzzle's countdown does not run while the sysop talks; it starts again
  // in full when the chat ends.
  HoldPuzzleTimer();
  ClearScreen();
  const ClockReading start = clock().Now();
  DoorPrint("Sysop CHAT active at " + start.HourMinuteText(), 15, 0, 0, 0, 0, 0, 1, 0, 0);
  EscapeEndsInput = 1;
  CursorRow = 3;
  CursorCol = 1;
  // A chat opened outside an input may find the ESC of an earlier chat here.
  InputText.clear();
  for (;;) {
    if (call.localDisplay == -1) screen().MoveCursor(CursorRow, CursorCol);
    if (InputText == kEscText) break;
    InputLine(0, 0, 10, 0);
  }
  chatOpen = false;
  LastActivity = SecondsNow();
  LineBreaks(2);
  const ClockReading end = clock().Now();
  DoorPrint("Sysop CHAT ended at " + end.HourMinuteText(), 15, 0, 0, 0, 0, 0, 1, 0, 0);
  TimeAdjustMinutes = static_cast<int16_t>(TimeAdjustMinutes - MinutesBetween(start, end));
  DrawStatusLine();
  EscapeEndsInput = 0;
  // The interrupted input starts again with an empty text and its full time.
  ++chatCount;
  RearmPuzzleTimer();
}

void Door::DosShell() {
  LineBreaks(1);
  DoorPrint("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0);
  LineBreaks(1);
  Screen& local = screen();
  local.SetWindow(1, Screen::kRows);
  local.SetColour(7, 0);
  local.Clear();
  children().RunShell();
  local.Clear();
  // The sysop's time in the shell is not the caller's inactivity.
  LastActivity = SecondsNow();
  ClearScreen();
  LineBreaks(2);
  DoorPrint("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0);
  LineBreaks(1);
  DoorPrint("Press ENTER to continue", 11, 0, 0, 0, 0, 0, 1, 1, 0);
}

void Door::ToggleDisplay() {
  Screen& local = screen();
  if (call.localDisplay == -1) {
    call.localDisplay = 0;
    local.SetWindow(1, Screen::kRows);
    local.SetColour(7, 0);
    local.MoveCursor(1, 1);
    local.SetCursorVisible(false);
    local.Clear();
    return;
  }
  call.localDisplay = -1;
  local.FillRow(24, 0, 7);
  local.FillRow(25, 0, 7);
  local.SetWindow(1, 23);
  local.SetColour(7, 0);
  local.MoveCursor(1, 1);
  local.SetCursorVisible(true);
  DrawStatusLine();
}

}  // namespace tangloom
