// SPDX-License-Identifier: MIT
#include "common/access.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tangloom {

bool WritableByUs(std::string_view path) {
  // The effective ids: a set-group door writes as its group.
  return faccessat(AT_FDCWD, std::string(path).c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace tangloom
