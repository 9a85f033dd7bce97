// SPDX-License-Identifier: MIT
#include "door/names.h"

#include "common/cp437.h"
#include "common/textrec.h"

namespace tangloom {

std::string CallerNameInUse(std::string_view dropFileName) {
  const std::optional<std::string> cp437 = Utf8TextToCp437(dropFileName);
  // A name that does not convert keeps its bytes; the control bytes are dealt with last in both
  // cases.
  return WithoutControlBytes(cp437 ? *cp437 : dropFileName);
}

}  // namespace tangloom
