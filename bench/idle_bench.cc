// SPDX-License-Identifier: MIT
// A door waiting at the game menu: the CPU the real process uses while the
// caller types nothing, read from /proc before and after the wait.
//
//   idle_bench [SECONDS]     (default 60; goal: under 60 ms for 60 s)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_support.h"

using namespace tangloom::bench;

namespace {

// Nanoseconds the process has run on a CPU (the scheduler's own count).
double CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e6;
}

// The process's voluntary context switches: how often it woke up.
long Wakeups(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  GameDir dir;
  Door door = StartDoor(dir);
  // Past the opening screen and the announcements to the menu, whose last
  // drawing is the score field.
  Type(door.line, "\r\r");
  if (!ReadUntil(door.line, "\x1b[9;53f", 10)) {
    std::fprintf(stderr, "the door did not reach its menu\n");
    return 1;
  }
  DrainFor(door.line, 0.2);
  const double cpuBefore = CpuMs(door.process.pid());
  const long wakeupsBefore = Wakeups(door.process.pid());
  DrainFor(door.line, seconds);
  const double cpu = CpuMs(door.process.pid()) - cpuBefore;
  const long wakeups = Wakeups(door.process.pid()) - wakeupsBefore;
  Type(door.line, "Qn\r");
  ReadUntil(door.line, "reloads.", 10);
  const Ended ended = Reap(door.process);
  std::printf(
      "idle: %.0f s at the game menu: %.2f ms CPU (goal < %.0f ms), %ld wake-ups; "
      "the whole call %.1f ms CPU, exit status %d\n",
      seconds, cpu, seconds, wakeups,
      (ended.use.ru_utime.tv_sec + ended.use.ru_stime.tv_sec) * 1e3 +
          (ended.use.ru_utime.tv_usec + ended.use.ru_stime.tv_usec) / 1e3,
      ended.status);
  return 0;
}
