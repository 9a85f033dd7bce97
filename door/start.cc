// Placeholder until start-up lands.
#include "door/door.h"

namespace tangloom {

void Door::DoorStart(const DoorOptions& opts) { options = opts; }

}  // namespace tangloom
