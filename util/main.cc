// tglaux: the door's companion utility (RESET, TOURNY, BULL).
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "util/utility.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tangloom::util::UtilitySetup setup{tangloom::util::GameDir(), tangloom::ReadSystemClock,
                                     &std::cout, &std::cerr, isatty(STDOUT_FILENO) == 1};
  return tangloom::util::RunUtility(args, setup);
}
