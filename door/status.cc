// SPDX-License-Identifier: MIT
// The local status area (rows 24 and 25): who is calling and how much time
// is left, or the help line for the sysop keys.
#include "door/supervisor.h"

#include <cmath>
#include <string>

#include "common/numbers.h"
#include "common/text.h"
#include "door/input.h"
#include "door/printer.h"

namespace tangloom {

namespace {

constexpr int kInk = 0, kPaper = 7;           // black on light grey
constexpr int kNodeInk = 14, kNodePaper = 4;  // yellow on red
constexpr int kStatusTop = 24, kStatusBottom = 25;

// Right-aligned in `width` columns, with a thousands comma when `comma`; a
// value too wide for its field is shown in full behind a "%".
std::string Formatted(int64_t value, size_t width, bool comma = false) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (comma) {
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  }
  if (value < 0) digits.insert(0, "-");
  if (digits.size() > width) return "%" + digits;
  return std::string(width - digits.size(), ' ') + digits;
}

std::string TimesOnText(int value) {
  if (value > 9999) return Formatted(value, 6, true);
  if (value > 999) return Formatted(value, 5, true);
  if (value > 99) return Formatted(value, 3);
  if (value > 9) return Formatted(value, 2);
  return SpacedNumber(value) + " ";
}

std::string NodeText(int node) {
  return PlainNumber(node) + (node < 10 ? " " : "");
}

// The speed the status line shows. A call on a line whose drop file says
// local (some packages write COM0: for callers on standard I/O) is still a
// remote call: the drop file's speed when it gives one, else the line's kind.
std::string SpeedText(const CallInfo& call, const LineChoice& line) {
  if (call.LocalCall() || call.baudText != "LOCAL") return call.baudText;
  for (const std::string* text : {&call.baudLineText, &call.door32BaudText, &call.dteRateText}) {
    const std::string speed = Trimmed(*text);
    if (!speed.empty() && speed.find_first_not_of("0123456789") == std::string::npos &&
        speed.find_first_not_of('0') != std::string::npos) {
      return speed;
    }
  }
  if (line.telnet) return "TELNET";
  const std::string& address = line.address;
  if (address == "stdio") return "STDIO";
  if (address.rfind("tcp:", 0) == 0) return "TCP";
  if (address.rfind("fd:", 0) == 0) return "FD";
  return "SERIAL";
}

const char* YesNo(int16_t sw) {
  return sw == -1 ? "Y" : "N";
}

// Writes on one row only: what would pass column 80 is left out, so a long
// caller name can neither wrap into the next row nor scroll the screen.
void Put(Screen& local, int row, int col, std::string_view text) {
  if (col > Screen::kCols) return;
  local.MoveCursor(row, col);
  local.Write(text.substr(0, static_cast<size_t>(Screen::kCols - col + 1)));
}

// Back to the door's text window, in its colour.
void TextWindow(Screen& local) {
  local.SetWindow(1, 23);
  local.SetColour(7, 0);
}

void BlankStatusArea(Screen& local) {
  local.FillRow(kStatusTop, kInk, kPaper);
  local.FillRow(kStatusBottom, kInk, kPaper);
}

}  // namespace

void DoorSupervisor::UpdateTimeLeft() {
  CallInfo& call = links_.call;
  // Minutes from the steady clock: a wall clock set back an hour must not
  // read as a call that began tomorrow.
  int now = MinuteNow();
  if (now < doorStartMinute_) now += 1440;
  call.minutesInDoor = static_cast<int16_t>(now - doorStartMinute_);
  int used = now - call.logonMinute;
  if (used < 0) used += 1440;
  call.minutesUsed = static_cast<int16_t>(used);
  int left = call.entryMinutesLeft - timeAdjustMinutes_ - call.minutesInDoor;
  call.minutesLeft = static_cast<int16_t>(left < 1 ? 0 : left);
}

void DoorSupervisor::DrawStatusLine() {
  UpdateTimeLeft();
  const CallInfo& call = links_.call;
  Screen& local = links_.console.screen();
  if (call.LocalDisplayOn()) {
    local.SetWindow(1, Screen::kRows);
    if (statusHelpShown_ != 0) {
      statusHelpShown_ = 0;
      BlankStatusArea(local);
    }
    local.SetColour(kNodeInk, kNodePaper);
    Put(local, kStatusTop, 1, NodeText(call.nodeNumber));
    local.SetColour(kInk, kPaper);
    const bool errorCorrected = call.RemoteCall() && call.errorCorrected != 0;
    const std::string who = "(" + SpeedText(call, links_.lineChoice) + (errorCorrected ? "E" : "") +
                            ") " + call.userName;
    Put(local, kStatusTop, 1 + static_cast<int>(NodeText(call.nodeNumber).size()), who);
    const int afterWho =
        1 + static_cast<int>(NodeText(call.nodeNumber).size()) + static_cast<int>(who.size());

    // A name too long for the title to follow it leaves the title out (or
    // cut at the row's end) rather than ending the call.
    const std::string title = call.doorName + call.doorVersion;
    int titleCol = static_cast<int>(std::floor((79.0 - static_cast<double>(title.size())) / 2));
    if (titleCol < afterWho) titleCol = afterWho + 2;
    Put(local, kStatusTop, titleCol, title);
    Put(local, kStatusTop, 71, Formatted(call.minutesUsed, 3));
    if (call.fromPcboardSys != 0) {
      local.SetColour(kInk, kPaper, true);
      Put(local, kStatusTop, 74, call.sysopFlagText);
      local.SetColour(kInk, kPaper);
    }
    Put(local, kStatusTop, 75, call.logonTime);

    Put(local, kStatusBottom, 1, call.AnsiOn() ? "G" : "A");
    Put(local, kStatusBottom, 3, "(" + call.lastCallDate + ")  ");
    Put(local, kStatusBottom, 15, "Sec(0)=" + PlainNumber(call.securityLevel));
    const std::string timesOn = "Times On=" + TimesOnText(call.timesOn);
    Put(local, kStatusBottom, 27, timesOn);
    Put(local, kStatusBottom, 27 + static_cast<int>(timesOn.size()),
        "  Up:Dn=" + PlainNumber(call.uploads) + ":" + PlainNumber(call.downloads));
    Put(local, kStatusBottom, 60, "HOME=Help");
    Put(local, kStatusBottom, 71, Formatted(call.minutesLeft, 3));
    Put(local, kStatusBottom, 75, links_.pump.clock().Now().HourMinuteText());
  }
  TextWindow(local);
  if (call.LocalDisplayOn())
    local.MoveCursor(links_.printer.CursorRow(), links_.printer.CursorCol());
}

void DoorSupervisor::ShowStatusHelp() {
  const CallInfo& call = links_.call;
  const DoorPrinter& printer = links_.printer;
  Screen& local = links_.console.screen();
  if (statusHelpShown_ == 0) {
    statusHelpShown_ = 1;
    if (!call.LocalDisplayOn()) return;
    local.SetWindow(1, Screen::kRows);
    BlankStatusArea(local);
    local.SetColour(kNodeInk, kNodePaper);
    Put(local, kStatusTop, 1, NodeText(call.nodeNumber));
    local.SetColour(kInk, kPaper);
    if (call.fromPcboardSys != 0) {
      local.Write(
          "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
          "\x1b = Level-");
    } else {
      local.Write(
          " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
          "\x1b = Subtract Level ");
    }
    Put(local, kStatusBottom, 1,
        "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
    Put(local, kStatusBottom, 12, YesNo(call.printerOn));
    Put(local, kStatusBottom, 24, YesNo(call.pageBell));
    Put(local, kStatusBottom, 47, YesNo(call.callerAlarm));
    TextWindow(local);
    local.MoveCursor(printer.CursorRow() > 23 ? 23 : printer.CursorRow(), printer.CursorCol());
    local.SetCursorVisible(true);
  } else {
    statusHelpShown_ = 0;
    if (!call.LocalDisplayOn()) return;
    local.SetWindow(1, Screen::kRows);
    BlankStatusArea(local);
    TextWindow(local);
    local.MoveCursor(printer.CursorRow(), printer.CursorCol());
    DrawStatusLine();
  }
}

}  // namespace tangloom
