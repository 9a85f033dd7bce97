#include "platform/handle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace tangloom {

HandleKind KindOfHandle(long handle) {
  if (handle < 0 || handle > INT_MAX) return HandleKind::kNone;
  const int fd = static_cast<int>(handle);
  struct stat st;
  if (fstat(fd, &st) != 0) return HandleKind::kNone;
  if (S_ISSOCK(st.st_mode)) return HandleKind::kSocket;
  if (isatty(fd) == 1) return HandleKind::kTerminal;
  return HandleKind::kOther;
}

}  // namespace tangloom
