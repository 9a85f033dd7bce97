// SPDX-License-Identifier: MIT
// tglaux: the door's companion utility (RESET, TOURNY, BULL).
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "util/utility.h"

namespace {

// The terminal's character set comes from the locale (LC_ALL, LC_CTYPE, LANG).
bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // Everything else keeps the C locale's behaviour.
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  tangloom::util::UtilitySetup setup{
      tangloom::util::GameDir(), tangloom::ReadSystemClock, &std::cout, &std::cerr, terminal,
      terminal && LocaleIsUtf8()};
  return tangloom::util::RunUtility(args, setup);
}
