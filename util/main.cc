// tglaux: the door's companion utility (RESET, TOURNY, BULL).
#include <unistd.h>

#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "util/utility.h"

namespace {

// Local time, with the fraction of the second from the same reading.
tangloom::ClockReading SystemClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  tangloom::ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec;
  reading.fraction = static_cast<double>(now.tv_nsec) / 1e9;
  return reading;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tangloom::util::UtilitySetup setup{tangloom::util::GameDir(), SystemClock, &std::cout, &std::cerr,
                                     isatty(STDOUT_FILENO) == 1};
  return tangloom::util::RunUtility(args, setup);
}
