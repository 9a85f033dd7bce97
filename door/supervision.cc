// Placeholder until call supervision lands.
#include "door/door.h"

namespace tangloom {

void Door::SupervisionTick() { DrawStatusLine(); }
void Door::CarrierLost() { DoorExit("N"); }
void Door::SysopChat() {}
void Door::DosShell() {}
void Door::ToggleDisplay() {}
bool Door::HandleSysopKey(const Key&) { return false; }

}  // namespace tangloom
