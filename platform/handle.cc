// SPDX-License-Identifier: MIT
#include "platform/handle.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace tangloom {

// Sorts a descriptor number by asking the kernel in turn: fstat whether it is open and a socket,
// getsockname which address family it has, isatty whether it is a terminal.
HandleKind KindOfHandle(long handle) {
  // Checked before the cast, which would cut 1L << 40 down to 0.
  if (handle < 0 || handle > INT_MAX) return HandleKind::kNone;
  const int fd = static_cast<int>(handle);
  struct stat st;
  if (fstat(fd, &st) != 0) return HandleKind::kNone;
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const bool internet = getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                          (address.ss_family == AF_INET || address.ss_family == AF_INET6);
    return internet ? HandleKind::kInternetSocket : HandleKind::kSocket;
  }
  if (isatty(fd) == 1) return HandleKind::kTerminal;
  return HandleKind::kOther;
}

}  // namespace tangloom
