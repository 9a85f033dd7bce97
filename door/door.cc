// The door's shared machinery: sending, waiting, the line and the timers.
#include "door/door.h"

namespace tangloom {

Door::Door(const DoorPlatform& platform) : platform_(platform) {
  platform_.pump.AddSource(&platform_.console);
}

void Door::Send(std::string_view bytes) {
  if (call.localMode == 1 || line_ == nullptr || !line_->IsOpen()) return;
  if (!line_->Send(bytes) && carrierEventArmed) {
    // The event is not taken again while its handler runs (it never returns).
    carrierEventArmed = false;
    CarrierLost();
  }
}

void Door::WaitStep(double deadline) {
  pump().Wait(deadline);
  // The caller's bytes are taken into the door's own buffer, so that a line
  // holding unread input never keeps the pump from blocking. The wait has
  // buffered what came: an empty line is not read once more.
  if (call.localMode != 1 && line_ != nullptr) {
    while (line_->HasInput()) callerBytes_.push_back(static_cast<uint8_t>(line_->ReadByte()));
  }
  while (std::optional<Key> key = console().ReadKey()) {
    if (sysopKeysOn && HandleSysopKey(*key)) continue;
    localKeys_.push_back(*key);
  }
}

std::optional<Key> Door::TakeLocalKey() {
  if (localKeys_.empty()) return std::nullopt;
  Key key = localKeys_.front();
  localKeys_.pop_front();
  return key;
}

bool Door::WaitSeconds(double seconds) {
  const double deadline = clock().Monotonic() + seconds;
  for (;;) {
    if (TakeLocalKey()) return true;
    if (clock().Monotonic() >= deadline) return false;
    WaitStep(deadline);
  }
}

void Door::LocalLine(std::string_view text, int fg, int bg) {
  if (call.localDisplay == -1) {
    screen().SetColour(fg, bg);
    screen().Write(text);
    screen().NewLine();
  }
  console().LocalMessage(text);
}

void Door::RunUtility(const std::string& mode) {
  children().RunUtility(mode);
}

void Door::ArmPuzzleTimer(double seconds, std::function<void()> onExpiry) {
  DisarmPuzzleTimer();
  puzzleSeconds_ = seconds;
  puzzleExpiry_ = std::move(onExpiry);
  RearmPuzzleTimer();
}

void Door::DisarmPuzzleTimer() {
  HoldPuzzleTimer();
  puzzleExpiry_ = nullptr;
}

void Door::HoldPuzzleTimer() {
  if (puzzleTimer_ != 0) pump().CancelTimer(puzzleTimer_);
  puzzleTimer_ = 0;
}

void Door::RearmPuzzleTimer() {
  if (!puzzleExpiry_) return;
  HoldPuzzleTimer();
  puzzleTimer_ = pump().AddTimer(puzzleSeconds_, false, [this] {
    puzzleTimer_ = 0;
    std::function<void()> expiry = std::move(puzzleExpiry_);
    puzzleExpiry_ = nullptr;
    expiry();
  });
}

void Door::OpenLine() {
  if (line_ == nullptr) line_ = platform_.makeLine(options.line);
  // Only a remote call waits on the line.
  if (call.localMode != 1) pump().AddSource(line_);
  lineSettings = LineSettings{call.comPort, irqNumber, 8, 'N', 0, true};
  try {
    line_->Open(lineSettings);
  } catch (const FileError& failure) {
    TrapFailure(failure);
  }
  carrierEventArmed = true;
}

void Door::StartSupervision() {
  sysopKeysOn = true;
  if (tickTimer_ != 0) pump().CancelTimer(tickTimer_);
  tickTimer_ = pump().AddTimer(30, true, [this] { SupervisionTick(); });
  InstallHangupHandler();
}

}  // namespace tangloom
