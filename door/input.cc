// Key input: the line input that waits on the caller and the sysop at once,
// the inactivity watch with its line refresh, and the two continue prompts.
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

// Whether CheckIdle refreshes the line of this call.
bool RefreshesLine(Door& door) {
  const bool local = door.call.localMode != 0 && door.call.baudText == "LOCAL";
  return !local && door.line() != nullptr;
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

void Door::InputLine(int maxLen, double timeoutSeconds, int fg, int bg) {
  const bool remote = call.localMode != 1;
  const double ownLimit = std::fabs(timeoutSeconds);
  double start = 0;
  int chats = 0;
  // A chat's own inputs use up the one-shot flag meant for this one.
  const int16_t enterEcho = NoEnterEcho;

  auto begin = [&] {
    NoEnterEcho = enterEcho;
    InputText.clear();
    abandonInput_ = false;
    LastActivity = SecondsNow();
    start = LastActivity;
    chats = chatCount;
  };

  auto echo = [&](std::string_view text) {
    NoColourCodes = 1;
    DoorPrint(text, fg, bg, 0, 0, 0, 0, 0, 0, 0);
  };

  auto backspace = [&] {
    if (InputText.empty()) return;
    if (call.localDisplay == -1) {
      Screen& local = screen();
      const int row = local.cursorRow();
      const int col = std::max(1, local.cursorCol() - 1);
      local.MoveCursor(row, col);
      local.Write(" ");
      local.MoveCursor(row, col);
    }
    if (remote) Send("\b \b");
    InputText.pop_back();
    CursorCol = static_cast<int16_t>(std::max(1, CursorCol - 1));
  };

  auto accept = [&](uint8_t ch) {
    echo(std::string(1, static_cast<char>(ch)));
    InputText += static_cast<char>(ch);
    if (CursorCol >= 80) {
      // Word wrap: the last word moves to the next line and ends the input.
      const size_t blank = InputText.rfind(' ');
      if (blank != std::string::npos) {
        const std::string tail = InputText.substr(blank + 1);
        CursorCol = static_cast<int16_t>(CursorCol - tail.size());
        echo(std::string(tail.size(), ' '));
        LineBreaks(1);
        echo(tail);
        return Outcome::kReturn;
      }
    }
    if (maxLen > 0 && InputText.size() >= static_cast<size_t>(maxLen)) return Outcome::kEnd;
    return Outcome::kGoOn;
  };

  auto callerByte = [&](uint8_t byte) {
    if (byte == 8) {
      backspace();
    } else if (byte == 13) {
      return Outcome::kEnd;
    } else if (byte >= 31 && byte <= 127) {
      LastActivity = SecondsNow();
      return accept(byte);
    }
    return Outcome::kGoOn;
  };

  auto localKey = [&](const Key& key) {
    LastActivity = SecondsNow();
    KeyCode code = key.code;
    // The keyboard gives these keys as their control characters too.
    if (code == KeyCode::kChar && key.ch == 8) code = KeyCode::kBackspace;
    if (code == KeyCode::kChar && key.ch == 13) code = KeyCode::kEnter;
    if (code == KeyCode::kChar && key.ch == 27) code = KeyCode::kEsc;
    switch (code) {
      case KeyCode::kUp:
        TimeAdjustMinutes = static_cast<int16_t>(TimeAdjustMinutes - 5);
        DrawStatusLine();
        break;
      case KeyCode::kDown:
        TimeAdjustMinutes = static_cast<int16_t>(TimeAdjustMinutes + 5);
        DrawStatusLine();
        break;
      case KeyCode::kRight:
        ++call.securityLevel;
        DrawStatusLine();
        break;
      case KeyCode::kLeft:
        --call.securityLevel;
        DrawStatusLine();
        break;
      case KeyCode::kHome:
        ShowStatusHelp();
        break;
      case KeyCode::kEsc:
        if (EscapeEndsInput == 1) {
          InputText = "\x1b";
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
    const double now = SecondsNow();
    double wait =
        UntilIdleAction(SecondsSince(LastActivity, now), IdleLimitSeconds, RefreshesLine(*this));
    if (timeoutSeconds != 0) {
      wait = std::min(wait, std::max(0.0, ownLimit - SecondsSince(start, now)));
    }
    return clock().Monotonic() + wait + kPastLimit;
  };

  auto run = [&] {
    for (;;) {
      if (remote && line_ != nullptr && line_->CarrierGone()) CarrierLost();
      CheckIdle(LastActivity);
      if (chatCount != chats) begin();  // an input interrupted by a chat starts again
      if (abandonInput_) {
        abandonInput_ = false;
        InputText.clear();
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
      if (timeoutSeconds != 0 && SecondsSince(start, SecondsNow()) > ownLimit) {
        InputText = "-1";
        return Outcome::kReturn;
      }
      if (!took) WaitStep(nextWake());
    }
  };

  begin();
  if (run() == Outcome::kEnd) {
    if (NoEnterEcho == 1) {
      NoEnterEcho = 0;
    } else {
      LineBreaks(1);
    }
  }
}

void Door::CheckIdle(double lastActivity) {
  const double idle = SecondsSince(lastActivity, SecondsNow());
  if (IdleLimitSeconds < 60) IdleLimitSeconds = 300;
  if (idle > IdleLimitSeconds) {
    LineBreaks(2);
    const std::string message = "Keyboard timeout after" + SpacedNumber(IdleLimitSeconds / 60) +
                                "." + std::to_string((IdleLimitSeconds % 60) * 100 / 60) +
                                " minutes . . .";
    DoorPrint(message, 12, 0, 0, 1, 0, 0, 1, 1, 0);
    WaitSeconds(3);
    DoorExit("Y");
  }
  if (!InRefreshWindow(idle) || !RefreshesLine(*this)) return;

  // Line refresh: closing the line must not count as a lost carrier.
  carrierEventArmed = false;
  line_->Close();
  const double reopenAt = clock().Monotonic() + 2;
  while (clock().Monotonic() < reopenAt) WaitStep(reopenAt);
  try {
    line_->Open(lineSettings);
  } catch (const FileError& failure) {
    TrapFailure(failure);
  }
  if (line_->CarrierGone()) CarrierLost();
  carrierEventArmed = true;
  call.localMode = 0;
}

void Door::PressEnter() {
  LineBreaks(1);
  const bool ansi = call.ansiOn == -1;
  const int16_t row = CursorRow, col = CursorCol;
  if (ansi) {
    DoorPrint(std::string(27, ' ') + "Press <}ENTER}> to Continue", 12, 0, 1, 0, 23, 1, 0, 0, 0);
  } else {
    DoorPrint(std::string(27, ' ') + "Press <ENTER> to Continue", 15, 0, 0, 0, 0, 0, 1, 0, 0);
  }
  NoEnterEcho = 1;
  InputLine(1, 0, 10, 0);
  if (ansi) {
    DoorPrint(std::string(55, ' '), 12, 0, 0, 0, 23, 1, 0, 0, 0);
    CursorRow = row;
    CursorCol = col;
  }
}

void Door::PressEnterOrExit() {
  LineBreaks(1);
  const bool ansi = call.ansiOn == -1;
  const int16_t row = CursorRow, col = CursorCol;
  if (ansi) {
    DoorPrint(std::string(20, ' ') + "Press <}ENTER}> to Continue or", 12, 0, 1, 0, 23, 1, 0, 0, 0);
    DoorPrint("<}E}> to Exit", 12, 0, 1, 0, 0, 0, 0, 0, 0);
  } else {
    DoorPrint(std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit", 15, 0, 0, 0, 0, 0,
              1, 0, 0);
  }
  NoEnterEcho = 1;
  InputLine(1, 0, 10, 0);
  if (ansi) {
    DoorPrint(std::string(65, ' '), 12, 0, 0, 0, 23, 0, 0, 1, 0);
    CursorRow = row;
    CursorCol = col;
  }
}

}  // namespace tangloom
