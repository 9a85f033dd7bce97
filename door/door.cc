// SPDX-License-Identifier: MIT
// The door itself: the line, the error state and the parts it hands out.
#include "door/door.h"

namespace tangloom {

Door::Door(const DoorPlatform& platform) : platform_(platform) {
  platform_.pump.AddSource(&platform_.console);
  platform_.pump.SetBeforeWait([this] { printer_.Flush(); });
}

void Door::RunUtility(const std::string& mode) {
  printer_.Flush();
  children().RunUtility(mode);
}

void Door::OpenLine() {
  if (line_ == nullptr) line_ = platform_.makeLine(options_.line);
  // Only a remote call waits on the line.
  if (call.RemoteCall()) pump().AddSource(line_);
  line_->WaitThrough(&pump());
  lineSettings_ = LineSettings{call.comPort, irqNumber_, 8, 'N', 0, true};
  try {
    line_->Open(lineSettings_);
  } catch (const FileError& failure) {
    TrapFailure(failure, "the caller's line; --line names it when the drop file does not");
  }
  printer_.ArmCarrierEvent();
}

}  // namespace tangloom
