#include "door/names.h"

#include "common/textrec.h"
#include "platform/cp437.h"

namespace tangloom {

std::string CallerNameInUse(std::string_view dropFileName) {
  const std::optional<std::string> cp437 = Utf8TextToCp437(dropFileName);
  return WithoutControlBytes(cp437 ? *cp437 : dropFileName);
}

}  // namespace tangloom
