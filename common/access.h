// SPDX-License-Identifier: MIT
// Whether this program may change a file, as the kernel would decide it.
#pragma once

#include <string_view>

namespace tangloom {

/// True when the program, with its effective user and groups, may write the
/// file or directory `path` (a directory: create and replace files in it).
bool WritableByUs(std::string_view path);

}  // namespace tangloom
