// SPDX-License-Identifier: MIT
// What an inherited descriptor number names: the channel a BBS hands a door
// in its drop file.
#pragma once

namespace tangloom {

enum class HandleKind {
  kNone,            // not open, or a negative number
  kInternetSocket,  // an IPv4 or IPv6 socket (a telnet caller)
  kSocket,          // any other socket, such as a bridge's Unix-domain one
  kTerminal,        // a tty or pseudo-terminal
  kOther,           // open, but a file, pipe or device that is no line
};

HandleKind KindOfHandle(long handle);

}  // namespace tangloom
