// SPDX-License-Identifier: MIT
// Caller names as the door uses them: shown to every later caller, stored in
// the score files and the log.
#pragma once

#include <string>
#include <string_view>

namespace tangloom {

/// The name a drop file gives, as the door uses it: a name in UTF-8 (as BBS
/// packages on Linux write it) in code page 437, and no control bytes, so that
/// showing it cannot act on anybody's terminal.
std::string CallerNameInUse(std::string_view dropFileName);

}  // namespace tangloom
