// SPDX-License-Identifier: MIT
// Key input: the line input that waits on the caller and the sysop at once,
// the inactivity watch with its line refresh, and the two continue prompts.
#include "door/input.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "common/numbers.h"
#include "door/printer.h"
#include "door/supervisor.h"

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
bool RefreshesLine(const CallInfo& call, const SerialLine* line) {
  const bool local = call.localMode != 0 && call.baudText == "LOCAL";
  return !local && line != nullptr && line->RefreshedWhenIdle();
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

// A local key as the editor takes it; nothing for the sysop's keys and the
// keys that mean nothing here. The keyboard gives BS, CR and ESC as their
// control characters too.
std::optional<EditKey> LocalEditKey(const Key& key, bool escapeEnds) {
  KeyCode code = key.code;
  if (code == KeyCode::kChar && key.ch == 8) code = KeyCode::kBackspace;
  if (code == KeyCode::kChar && key.ch == 13) code = KeyCode::kEnter;
  if (code == KeyCode::kChar && key.ch == 27) code = KeyCode::kEsc;
  switch (code) {
    case KeyCode::kBackspace:
      return EditKey{EditKey::Kind::kBackspace};
    case KeyCode::kEnter:
      return EditKey{EditKey::Kind::kEnter};
    case KeyCode::kEsc:
      if (escapeEnds) return EditKey{EditKey::Kind::kEscape};
      return std::nullopt;
    case KeyCode::kChar:
      if (key.ch >= 31 && key.ch <= 127) return EditKey::Char(static_cast<char>(key.ch));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

void DoorInput::InputLine(int maxLen, double timeoutSeconds, int fg, int bg) {
  // A chat's own inputs use up the one-shot flag meant for this one.
  const int16_t enterEcho = noEnterEcho_;
  LineEditor editor;
  const LineEditor::Settings settings{maxLen, timeoutSeconds};
  auto begin = [&] {
    noEnterEcho_ = enterEcho;
    abandonInput_ = false;
    lastActivity_ = SecondsNow();
    editor.Begin(settings, lastActivity_);
  };
  begin();
  const EditOutcome outcome = RunInput(editor, begin, EchoColours{fg, bg});
  inputText_ = editor.text();
  if (outcome != EditOutcome::kAccepted) return;
  if (noEnterEcho_ == 1) {
    noEnterEcho_ = 0;
  } else {
    links_.printer.LineBreaks(1);
  }
}

EditOutcome DoorInput::RunInput(LineEditor& editor, const std::function<void()>& begin,
                                EchoColours colours) {
  const bool remote = links_.call.RemoteCall();
  int chats = restarts_;
  // One clock reading serves a whole step; a step that waited or started the
  // input again reads anew. A step that took a key without waiting needs no
  // new one: no time has passed that a limit could notice, and an older
  // reading only makes the wait end sooner.
  Reading reading;
  bool readingServes = false;
  for (;;) {
    SerialLine* const line = links_.line;
    if (remote && line != nullptr && line->CarrierGone()) links_.supervisor.CarrierLost();
    if (!readingServes) {
      reading = ReadClock();
      if (CheckIdleAt(lastActivity_, reading.now)) reading = ReadClock();
    }
    readingServes = false;
    if (restarts_ != chats) {
      begin();  // an input interrupted by a chat starts again
      chats = restarts_;
      reading = ReadClock();
    }
    if (abandonInput_) {
      abandonInput_ = false;
      return editor.Abandon();
    }
    bool took = false;
    if (remote && !callerBytes_.empty()) {
      const uint8_t byte = callerBytes_.front();
      callerBytes_.pop_front();
      took = true;
      if (std::optional<EditKey> key = EditKey::FromCallerByte(byte)) {
        if (key->kind == EditKey::Kind::kChar) lastActivity_ = reading.now;
        if (EditOutcome o = Edit(editor, *key, colours); o != EditOutcome::kEditing) return o;
      }
    }
    if (std::optional<Key> key = TakeLocalKey()) {
      took = true;
      if (EditOutcome o = LocalKey(editor, *key, colours); o != EditOutcome::kEditing) return o;
    }
    // Taking a key may have taken time (the sysop's keys).
    if (editor.Tick(took ? SecondsNow() : reading.now) == EditOutcome::kTimedOut) {
      return EditOutcome::kTimedOut;
    }
    if (!took) {
      WaitStep(NextWake(editor, reading));
    } else if (callerBytes_.empty() && localKeys_.empty() && links_.pump.Steps() == reading.steps) {
      readingServes = true;
    }
  }
}

DoorInput::Reading DoorInput::ReadClock() const {
  Reading reading;
  reading.monotonic = links_.pump.clock().Monotonic();
  reading.now = links_.secondsAt(reading.monotonic);
  reading.steps = links_.pump.Steps();
  return reading;
}

double DoorInput::NextWake(const LineEditor& editor, const Reading& reading) const {
  double wait = UntilIdleAction(SecondsSince(lastActivity_, reading.now), idleLimitSeconds_,
                                RefreshesLine(links_.call, links_.line));
  if (std::optional<double> at = editor.TimeOutAt()) {
    wait = std::min(wait, std::max(0.0, *at - reading.now));
  }
  return reading.monotonic + wait + kPastLimit;
}

EditOutcome DoorInput::LocalKey(LineEditor& editor, const Key& key, EchoColours colours) {
  lastActivity_ = SecondsNow();
  DoorSupervisor& supervisor = links_.supervisor;
  switch (key.code) {
    case KeyCode::kUp:
      supervisor.AdjustTime(5);
      return EditOutcome::kEditing;
    case KeyCode::kDown:
      supervisor.AdjustTime(-5);
      return EditOutcome::kEditing;
    case KeyCode::kRight:
      supervisor.AdjustLevel(1);
      return EditOutcome::kEditing;
    case KeyCode::kLeft:
      supervisor.AdjustLevel(-1);
      return EditOutcome::kEditing;
    case KeyCode::kHome:
      supervisor.ShowStatusHelp();
      return EditOutcome::kEditing;
    default:
      break;
  }
  const std::optional<EditKey> edit = LocalEditKey(key, escapeEndsInput_ == 1);
  return edit ? Edit(editor, *edit, colours) : EditOutcome::kEditing;
}

EditOutcome DoorInput::Edit(LineEditor& editor, const EditKey& key, EchoColours colours) {
  echo_.clear();
  const EditOutcome outcome = editor.Key(key, links_.printer.CursorCol(), echo_);
  for (const EchoAction& action : echo_) Show(action, colours);
  return outcome;
}

void DoorInput::Show(const EchoAction& action, EchoColours colours) {
  DoorPrinter& printer = links_.printer;
  switch (action.kind) {
    case EchoAction::Kind::kText:
      printer.TakeNextTextLiterally();
      printer.DoorPrint(action.text, {.fg = colours.fg, .bg = colours.bg});
      return;
    case EchoAction::Kind::kErase:
      printer.EraseBack();
      return;
    case EchoAction::Kind::kBack:
      printer.SetCursor(printer.CursorRow(),
                        static_cast<int16_t>(printer.CursorCol() - action.count));
      return;
    case EchoAction::Kind::kLineBreak:
      printer.LineBreaks(1);
      return;
  }
}

void DoorInput::CheckIdle(double lastActivity) {
  CheckIdleAt(lastActivity, SecondsNow());
}

bool DoorInput::CheckIdleAt(double lastActivity, double now) {
  DoorPrinter& printer = links_.printer;
  const double idle = SecondsSince(lastActivity, now);
  if (idleLimitSeconds_ < 60) idleLimitSeconds_ = 300;
  if (idle > idleLimitSeconds_) {
    printer.LineBreaks(2);
    const std::string message = "Keyboard timeout after" + SpacedNumber(idleLimitSeconds_ / 60) +
                                "." + std::to_string((idleLimitSeconds_ % 60) * 100 / 60) +
                                " minutes . . .";
    printer.DoorPrint(message, {.fg = 12, .beep = true, .newline = true, .centre = true});
    WaitSeconds(3);
    links_.exit("Y");
  }
  if (!InRefreshWindow(idle) || !RefreshesLine(links_.call, links_.line)) return false;

  // Line refresh: closing the line must not count as a lost carrier.
  SerialLine* const line = links_.line;
  printer.DisarmCarrierEvent();
  line->CloseForRefresh();
  const double reopenAt = links_.pump.clock().Monotonic() + 2;
  while (links_.pump.clock().Monotonic() < reopenAt) WaitStep(reopenAt);
  try {
    line->Open(links_.lineSettings);
  } catch (const FileError& failure) {
    links_.trap(failure);
  }
  if (line->CarrierGone()) links_.supervisor.CarrierLost();
  printer.ArmCarrierEvent();
  links_.call.localMode = 0;
  return true;
}

void DoorInput::PressEnter() {
  DoorPrinter& printer = links_.printer;
  printer.LineBreaks(1);
  const bool ansi = links_.call.AnsiOn();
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
  DoorPrinter& printer = links_.printer;
  printer.LineBreaks(1);
  const bool ansi = links_.call.AnsiOn();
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
  links_.pump.Wait(deadline);
  // The caller's bytes are taken into the door's own buffer, so that a line
  // holding unread input never keeps the pump from blocking. The wait has
  // buffered what came: an empty line is not read once more.
  SerialLine* const line = links_.line;
  if (links_.call.RemoteCall() && line != nullptr) {
    while (line->HasInput()) {
      const auto byte = static_cast<uint8_t>(line->ReadByte());
      if (!reports_) {
        callerBytes_.push_back(byte);
      } else if (std::optional<CursorReport> report = reports_->Take(byte, callerBytes_)) {
        lastReport_ = report;
      }
    }
  }
  DoorSupervisor& supervisor = links_.supervisor;
  while (std::optional<Key> key = links_.console.ReadKey()) {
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
  const double deadline = links_.pump.clock().Monotonic() + seconds;
  for (;;) {
    if (TakeLocalKey()) return true;
    if (links_.pump.clock().Monotonic() >= deadline) return false;
    WaitStep(deadline);
  }
}

}  // namespace tangloom
