// SPDX-License-Identifier: MIT
// Call supervision: the 30-second tick, the lost carrier, the sysop's keys
// with chat, the shell and the local display switch, and the puzzle timer.
#include "door/supervisor.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "door/input.h"
#include "door/printer.h"

namespace tangloom {

namespace {

constexpr char kEscText[] = "\x1b";

// A sysop switch: on (-1) goes off, anything else goes on.
void Toggle(Switch& value) {
  value = value == -1 ? 0 : -1;
}

int MinutesBetween(int start, int end) {
  int minutes = end - start;
  return minutes < 0 ? minutes + 1440 : minutes;
}

}  // namespace

void DoorSupervisor::Exit(std::string_view mode) {
  links_.exit(mode);
  std::abort();  // not reached: the exit ends the program by its exception
}

void DoorSupervisor::Start() {
  sysopKeysOn_ = true;
  EventPump& pump = links_.pump;
  if (tickTimer_ != 0) pump.CancelTimer(tickTimer_);
  tickTimer_ = pump.AddTimer(30, true, [this] { SupervisionTick(); });
  InstallHangupHandler();
}

void DoorSupervisor::InstallHangupHandler() {
  links_.pump.SetHangupHandler([this] { CarrierLost(); });
}

void DoorSupervisor::SupervisionTick() {
  DoorPrinter& printer = links_.printer;
  DrawStatusLine();
  if (links_.call.minutesLeft < 2) {
    printer.LineBreaks(1);
    printer.DoorPrint("Sorry, but your time has expired!",
                      {.fg = 12, .beep = true, .newline = true, .centre = true});
    Exit("Y");
  }
  if (links_.call.LocalDisplayOn()) {
    links_.console.screen().MoveCursor(printer.CursorRow(), printer.CursorCol());
  }
}

void DoorSupervisor::CarrierLost() {
  const CallInfo& call = links_.call;
  // The clearing below is sent to a line that has no carrier any more; that
  // failed send must not bring us back here.
  links_.printer.DisarmCarrierEvent();
  if (call.LocalDisplayOn()) {
    links_.printer.ClearScreen();
    Screen& local = links_.console.screen();
    local.MoveCursor(10, 20);
    local.SetColour(12, 0);
    local.Write("Carrier lost ...");
    local.SetColour(11, 0);
    local.Write(" Loading ");
    local.Write(call.bbsName);
    local.NewLine();
  }
  links_.console.LocalMessage("Carrier lost ... Loading " + call.bbsName);
  // Taken first: a second loss while it runs goes straight to the exit.
  if (const std::function<void()> hook = std::exchange(links_.onCarrierLost, nullptr)) hook();
  Exit("N");
}

bool DoorSupervisor::HandleSysopKey(const Key& key) {
  CallInfo& call = links_.call;
  // The key help shows the new marks of the three switches.
  auto showMarks = [this] {
    statusHelpShown_ = 0;
    ShowStatusHelp();
  };
  // PCBOARD.SYS and USERS.SYS calls carry a sysop flag; other calls ignore it.
  auto flipSysopFlag = [this, &call](const char* flag) {
    if (call.fromPcboardSys == 0) return;
    call.sysopFlagText = call.sysopFlagText == flag ? " " : flag;
    if (call.LocalDisplayOn()) DrawStatusLine();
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
      Exit("Y");
    case KeyCode::kF9:
      ToggleDisplay();
      return true;
    case KeyCode::kF10:
      if (call.LocalDisplayOn() && !chatOpen_) SysopChat();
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

void DoorSupervisor::SysopChat() {
  DoorPrinter& printer = links_.printer;
  DoorInput& input = links_.input;
  input.SetLastActivity(links_.secondsNow());
  chatOpen_ = true;
  // A puzzle's countdown does not run while the sysop talks; it starts again
  // in full when the chat ends.
  HoldPuzzleTimer();
  printer.ClearScreen();
  const int startMinute = MinuteNow();
  printer.DoorPrint("Sysop CHAT active at " + links_.pump.clock().Now().HourMinuteText(),
                    {.fg = 15, .newline = true});
  input.SetEscapeEndsInput(1);
  printer.SetCursor(3, 1);
  // A chat opened outside an input may find the ESC of an earlier chat here.
  input.SetInputText("");
  for (;;) {
    if (links_.call.LocalDisplayOn()) {
      links_.console.screen().MoveCursor(printer.CursorRow(), printer.CursorCol());
    }
    if (input.InputText() == kEscText) break;
    input.InputLine(0, 0, 10, 0);
  }
  chatOpen_ = false;
  input.SetLastActivity(links_.secondsNow());
  printer.LineBreaks(2);
  printer.DoorPrint("Sysop CHAT ended at " + links_.pump.clock().Now().HourMinuteText(),
                    {.fg = 15, .newline = true});
  const int chatMinutes = MinutesBetween(startMinute, MinuteNow());
  timeAdjustMinutes_ = static_cast<int16_t>(timeAdjustMinutes_ - chatMinutes);
  DrawStatusLine();
  input.SetEscapeEndsInput(0);
  // The interrupted input starts again with an empty text and its full time.
  input.StartAgain();
  RearmPuzzleTimer();
}

void DoorSupervisor::DosShell() {
  DoorPrinter& printer = links_.printer;
  printer.LineBreaks(1);
  printer.DoorPrint("Sysop has exited to DOS ...", {.fg = 12, .newline = true});
  printer.LineBreaks(1);
  Screen& local = links_.console.screen();
  local.SetWindow(1, Screen::kRows);
  local.SetColour(7, 0);
  local.Clear();
  printer.Flush();
  links_.children.RunShell();
  local.Clear();
  // The sysop's time in the shell is not the caller's inactivity.
  links_.input.SetLastActivity(links_.secondsNow());
  printer.ClearScreen();
  printer.LineBreaks(2);
  printer.DoorPrint("I'm back. Thanks for waiting!", {.fg = 11, .newline = true, .centre = true});
  printer.LineBreaks(1);
  printer.DoorPrint("Press ENTER to continue", {.fg = 11, .newline = true, .centre = true});
}

void DoorSupervisor::ToggleDisplay() {
  CallInfo& call = links_.call;
  Screen& local = links_.console.screen();
  if (call.LocalDisplayOn()) {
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

void DoorSupervisor::AdjustTime(int minutes) {
  timeAdjustMinutes_ = static_cast<int16_t>(timeAdjustMinutes_ - minutes);
  DrawStatusLine();
}

void DoorSupervisor::AdjustLevel(int levels) {
  links_.call.securityLevel += levels;
  DrawStatusLine();
}

void DoorSupervisor::ArmPuzzleTimer(double seconds, std::function<void()> onExpiry) {
  DisarmPuzzleTimer();
  puzzleSeconds_ = seconds;
  puzzleExpiry_ = std::move(onExpiry);
  RearmPuzzleTimer();
}

void DoorSupervisor::DisarmPuzzleTimer() {
  HoldPuzzleTimer();
  puzzleExpiry_ = nullptr;
}

void DoorSupervisor::HoldPuzzleTimer() {
  if (puzzleTimer_ != 0) links_.pump.CancelTimer(puzzleTimer_);
  puzzleTimer_ = 0;
}

void DoorSupervisor::RearmPuzzleTimer() {
  if (!puzzleExpiry_) return;
  HoldPuzzleTimer();
  puzzleTimer_ = links_.pump.AddTimer(puzzleSeconds_, false, [this] {
    puzzleTimer_ = 0;
    std::function<void()> expiry = std::move(puzzleExpiry_);
    puzzleExpiry_ = nullptr;
    expiry();
  });
}

}  // namespace tangloom
