// SPDX-License-Identifier: MIT
// Every test program knows where the source tree and the build are, however
// it is started (ctest, by hand, under a debugger); the environment still
// wins when it names them.
#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
  setenv("TANGLOOM_BUILD_DIR", TANGLOOM_BUILD_DIR_PATH, 0);
  setenv("TANGLOOM_SOURCE_DIR", TANGLOOM_SOURCE_DIR_PATH, 0);
  return true;
}();

}  // namespace
