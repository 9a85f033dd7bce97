// What an inherited descriptor number names: the channel a BBS hands a door
// in its drop file.
#pragma once

namespace tangloom {

enum class HandleKind {
  kNone,      // not open, or a negative number
  kSocket,    // a socket (a telnet or other network caller)
  kTerminal,  // a tty or pseudo-terminal
  kOther,     // open, but a file, pipe or device that is no line
};

HandleKind KindOfHandle(long handle);

}  // namespace tangloom
