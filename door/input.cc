// SPDX-License-Identifier: MIT
// Key input: the line input that waits on the caller and the sysop at once,
// the inactivity watch with its line refresh, and the two continue prompts.
#include "door/input.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/numbers.h"
#include "door/door.h"

namespace tangloom {

namespace {

constexpr double kDay = 86400;
// Wake a little after a limit, so that the strict "more than" tests hold.
constexpr double kPastLimit = 0.01;

// Seconds from `since` to `now`, both seconds of the day, across midnight.
double SecondsSince(double since, double now) {
  return now < since ? now + kDay - since : now - since;
}

bool InRefreshWindow(double idle) {
  return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
}

// Whether CheckIdle refreshes the line of this call: only a modem's serial
// device is reset so; on a socket or a terminal the close would only lose
// what the door sends and give the terminal its cooked mode meanwhile.
bool RefreshesLine(Door& door) {
  const bool local = door.call.localMode != 0 && door.call.baudText == "LOCAL";
  return !local && door.line() != nullptr && door.line()->RefreshedWhenIdle();
}

// Seconds of idleness from `idle` on until the next thing CheckIdle acts on:
// the start of a refresh window (inside one, at once: the refresh itself
// takes its time) or the limit.
double UntilIdleAction(double idle, int limit, bool refreshes) {
  double until = limit - idle;
  if (refreshes) {
    if (InRefreshWindow(idle)) return 0;
    if (idle < 50) until = std::min(until, 50 - idle);
    if (idle > 55 && idle < 110) until = std::min(until, 110 - idle);
  }
  return std::max(until, 0.0);
}

enum class Outcome { kGoOn, kEnd, kReturn };

}  // namespace

void DoorInput::InputLine(int maxLen, double timeoutSeconds, int fg, int bg) {
  CallInfo& call = door_.call;
  DoorPrinter& printer = door_.printer();
  DoorSupervisor& supervisor = door_.supervisor();
  const bool remote = call.localMode != 1;
  const double ownLimit = std::fabs(timeoutSeconds);
  double start = 0;
  int chats = 0;
  // A chat's own inputs use up the one-shot flag meant for this one.
  const int16_t enterEcho = noEnterEcho_;

  auto begin = [&] {
    noEnterEcho_ = enterEcho;
    inputText_.clear();
    abandonInput_ = false;
    lastActivity_ = door_.SecondsNow();
    start = lastActivity_;
    chats = restarts_;
  };

  auto echo = [&](std::string_view text) {
    printer.TakeNextTextLiterally();
    printer.DoorPrint(text, {.fg = fg, .bg = bg});
  };

  auto backspace = [&] {
    if (inputText_.empty()) return;
    if (call.localDisplay == -1) {
      Screen& local = door_.screen();
      const int row = local.cursorRow();
      const int col = std::max(1, local.cursorCol() - 1);
      local.MoveCursor(row, col);
      local.Write(" ");
      local.MoveCursor(row, col);
    }
    if (remote) printer.Send("\b \b");
    inputText_.pop_back();
    printer.SetCursor(printer.CursorRow(),
                      static_cast<int16_t>(std::max(1, printer.CursorCol() - 1)));
  };

  auto accept = [&](uint8_t ch) {
    echo(std::string(1, static_cast<char>(ch)));
    inputText_ += static_cast<char>(ch);
    if (printer.CursorCol() >= 80) {
      // Word wrap: the last word moves to the next line and ends the input.
      const size_t blank = inputText_.rfind(' ');
      if (blank != std::string::npos) {
        const std::string tail = inputText_.substr(blank + 1);
        printer.SetCursor(printer.CursorRow(),
                          static_cast<int16_t>(printer.CursorCol() - tail.size()));
        echo(std::string(tail.size(), ' '));
        printer.LineBreaks(1);
        echo(tail);
        return Outcome::kReturn;
      }
    }
    if (maxLen > 0 && inputText_.size() >= static_cast<size_t>(maxLen)) return Outcome::kEnd;
    return Outcome::kGoOn;
  };

  // One clock reading serves a whole step of the loop below; a step that
  // waited or started the input again reads anew.
  double monotonic = 0, now = 0;
  uint64_t stepsAtReading = 0;  // the pump's steps when it was taken
  auto readClock = [&] {
    monotonic = door_.clock().Monotonic();
    now = door_.SecondsAt(monotonic);
    stepsAtReading = door_.pump().Steps();
  };

  auto callerByte = [&](uint8_t byte) {
    // Most terminals send DEL for the Backspace key.
    if (byte == 8 || byte == 127) {
      backspace();
    } else if (byte == 13) {
      return Outcome::kEnd;
    } else if (byte >= 31 && byte < 127) {
      lastActivity_ = now;
      return accept(byte);
    }
    return Outcome::kGoOn;
  };

  auto localKey = [&](const Key& key) {
    lastActivity_ = door_.SecondsNow();
    KeyCode code = key.code;
    // The keyboard gives these keys as their control characters too.
    if (code == KeyCode::kChar && key.ch == 8) code = KeyCode::kBackspace;
    if (code == KeyCode::kChar && key.ch == 13) code = KeyCode::kEnter;
    if (code == KeyCode::kChar && key.ch == 27) code = KeyCode::kEsc;
    switch (code) {
      case KeyCode::kUp:
        supervisor.AdjustTime(5);
        break;
      case KeyCode::kDown:
        supervisor.AdjustTime(-5);
        break;
      case KeyCode::kRight:
        supervisor.AdjustLevel(1);
        break;
      case KeyCode::kLeft:
        supervisor.AdjustLevel(-1);
        break;
      case KeyCode::kHome:
        supervisor.ShowStatusHelp();
        break;
      case KeyCode::kEsc:
        if (escapeEndsInput_ == 1) {
          inputText_ = "\x1b";
          return Outcome::kReturn;
        }
        break;
      case KeyCode::kBackspace:
        backspace();
        break;
      case KeyCode::kEnter:
        return Outcome::kEnd;
      case KeyCode::kChar:
        if (key.ch >= 31 && key.ch <= 127) return accept(key.ch);
        break;
      default:
        break;
    }
    return Outcome::kGoOn;
  };

  // The moment (Monotonic) at which the wait must end to act on a limit.
  auto nextWake = [&] {
    double wait =
        UntilIdleAction(SecondsSince(lastActivity_, now), idleLimitSeconds_, RefreshesLine(door_));
    if (timeoutSeconds != 0) {
      wait = std::min(wait, std::max(0.0, ownLimit - SecondsSince(start, now)));
    }
    return monotonic + wait + kPastLimit;
  };

  auto run = [&] {
    // A step that took a key without waiting needs no new reading for the
    // wait that follows: no time has passed that a limit could notice, and
    // an older reading only makes the wait end sooner.
    bool readingServes = false;
    for (;;) {
      SerialLine* const line = door_.line();
      if (remote && line != nullptr && line->CarrierGone()) supervisor.CarrierLost();
      if (!readingServes) {
        readClock();
        if (CheckIdleAt(lastActivity_, now)) readClock();
      }
      readingServes = false;
      if (restarts_ != chats) {
        begin();  // an input interrupted by a chat starts again
        readClock();
      }
      if (abandonInput_) {
        abandonInput_ = false;
        inputText_.clear();
        return Outcome::kReturn;
      }
      bool took = false;
      if (remote && !callerBytes_.empty()) {
        const uint8_t byte = callerBytes_.front();
        callerBytes_.pop_front();
        took = true;
        if (Outcome o = callerByte(byte); o != Outcome::kGoOn) return o;
      }
      if (std::optional<Key> key = TakeLocalKey()) {
        took = true;
        if (Outcome o = localKey(*key); o != Outcome::kGoOn) return o;
      }
      // Taking a key may have waited (an echo to a full line).
      if (timeoutSeconds != 0 && SecondsSince(start, took ? door_.SecondsNow() : now) > ownLimit) {
        inputText_ = "-1";
        return Outcome::kReturn;
      }
      if (!took) {
        WaitStep(nextWake());
      } else if (callerBytes_.empty() && localKeys_.empty() &&
                 door_.pump().Steps() == stepsAtReading) {
        readingServes = true;
      }
    }
  };

  begin();
  if (run() == Outcome::kEnd) {
    if (noEnterEcho_ == 1) {
      noEnterEcho_ = 0;
    } else {
      printer.LineBreaks(1);
    }
  }
}

void DoorInput::CheckIdle(double lastActivity) {
  CheckIdleAt(lastActivity, door_.SecondsNow());
}

bool DoorInput::CheckIdleAt(double lastActivity, double now) {
  DoorPrinter& printer = door_.printer();
  const double idle = SecondsSince(lastActivity, now);
  if (idleLimitSeconds_ < 60) idleLimitSeconds_ = 300;
  if (idle > idleLimitSeconds_) {
    printer.LineBreaks(2);
    const std::string message = "Keyboard timeout after" + SpacedNumber(idleLimitSeconds_ / 60) +
                                "." + std::to_string((idleLimitSeconds_ % 60) * 100 / 60) +
                                " minutes . . .";
    printer.DoorPrint(message, {.fg = 12, .beep = true, .newline = true, .centre = true});
    WaitSeconds(3);
    door_.DoorExit("Y");
  }
  if (!InRefreshWindow(idle) || !RefreshesLine(door_)) return false;

  // Line refresh: closing the line must not count as a lost carrier.
  SerialLine* const line = door_.line();
  printer.DisarmCarrierEvent();
  line->CloseForRefresh();
  const double reopenAt = door_.clock().Monotonic() + 2;
  while (door_.clock().Monotonic() < reopenAt) WaitStep(reopenAt);
  try {
    line->Open(door_.lineSettings());
  } catch (const FileError& failure) {
    door_.TrapFailure(failure);
  }
  if (line->CarrierGone()) door_.supervisor().CarrierLost();
  printer.ArmCarrierEvent();
  door_.call.localMode = 0;
  return true;
}

void DoorInput::PressEnter() {
  DoorPrinter& printer = door_.printer();
  printer.LineBreaks(1);
  const bool ansi = door_.call.ansiOn == -1;
  const int16_t row = printer.CursorRow(), col = printer.CursorCol();
  if (ansi) {
    printer.DoorPrint(std::string(27, ' ') + "Press <}ENTER}> to Continue",
                      {.fg = 12, .blink = true, .row = 23, .col = 1});
  } else {
    printer.DoorPrint(std::string(27, ' ') + "Press <ENTER> to Continue",
                      {.fg = 15, .newline = true});
  }
  noEnterEcho_ = 1;
  InputLine(1, 0, 10, 0);
  if (ansi) {
    printer.DoorPrint(std::string(55, ' '), {.fg = 12, .row = 23, .col = 1});
    printer.SetCursor(row, col);
  }
}

void DoorInput::PressEnterOrExit() {
  DoorPrinter& printer = door_.printer();
  printer.LineBreaks(1);
  const bool ansi = door_.call.ansiOn == -1;
  const int16_t row = printer.CursorRow(), col = printer.CursorCol();
  if (ansi) {
    printer.DoorPrint(std::string(20, ' ') + "Press <}ENTER}> to Continue or",
                      {.fg = 12, .blink = true, .row = 23, .col = 1});
    printer.DoorPrint("<}E}> to Exit", {.fg = 12, .blink = true});
  } else {
    printer.DoorPrint(std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit",
                      {.fg = 15, .newline = true});
  }
  noEnterEcho_ = 1;
  InputLine(1, 0, 10, 0);
  if (ansi) {
    printer.DoorPrint(std::string(65, ' '), {.fg = 12, .row = 23, .centre = true});
    printer.SetCursor(row, col);
  }
}

void DoorInput::WaitStep(double deadline) {
  door_.pump().Wait(deadline);
  // The caller's bytes are taken into the door's own buffer, so that a line
  // holding unread input never keeps the pump from blocking. The wait has
  // buffered what came: an empty line is not read once more.
  SerialLine* const line = door_.line();
  if (door_.call.localMode != 1 && line != nullptr) {
    while (line->HasInput()) {
      const auto byte = static_cast<uint8_t>(line->ReadByte());
      if (!reports_) {
        callerBytes_.push_back(byte);
      } else if (std::optional<CursorReport> report = reports_->Take(byte, callerBytes_)) {
        lastReport_ = report;
      }
    }
  }
  DoorSupervisor& supervisor = door_.supervisor();
  while (std::optional<Key> key = door_.console().ReadKey()) {
    if (supervisor.SysopKeysOn() && supervisor.HandleSysopKey(*key)) continue;
    localKeys_.push_back(*key);
  }
}

std::optional<Key> DoorInput::TakeLocalKey() {
  if (localKeys_.empty()) return std::nullopt;
  Key key = localKeys_.front();
  localKeys_.pop_front();
  return key;
}

bool DoorInput::WaitSeconds(double seconds) {
  const double deadline = door_.clock().Monotonic() + seconds;
  for (;;) {
    if (TakeLocalKey()) return true;
    if (door_.clock().Monotonic() >= deadline) return false;
    WaitStep(deadline);
  }
}

}  // namespace tangloom
