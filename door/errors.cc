// Placeholder until the error trap lands: ends the program.
#include "door/door.h"

namespace tangloom {

void Door::ErrorTrap() { throw ProgramEnd{0}; }
void Door::LogErrorAndEnd(int code, int32_t location) {
  errorCode = static_cast<int16_t>(code);
  errorLocation = location;
  throw ProgramEnd{0};
}
void Door::TrapFailure(const FileError& failure) {
  errorCode = static_cast<int16_t>(failure.code());
  ErrorTrap();
}

}  // namespace tangloom
