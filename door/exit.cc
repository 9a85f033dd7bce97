// Placeholder until the exit path lands: ends the program.
#include "door/door.h"

namespace tangloom {

void Door::DoorExit(std::string_view) { throw ProgramEnd{0}; }

}  // namespace tangloom
