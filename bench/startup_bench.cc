// SPDX-License-Identifier: MIT
// Start-up: from the exec of the door for a DOOR.SYS call to the first byte
// on the caller's line, beside a minimal C program that reads the same files
// and sends the same first screen; runs of the two alternate.
//
//   startup_bench [RUNS]     (default 200; goal: within 2x of the C program)
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"

using namespace tangloom::bench;

namespace {

// Seconds from just before the fork to the first byte on the line.
double FirstByte(const GameDir& dir, const std::string& program, const char* name) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::exit(1);
  const double start = Now();
  tangloom::testing::Child child = StartOnLine(pair[1], dir, program, name);
  close(pair[1]);
  char byte = 0;
  if (read(pair[0], &byte, 1) != 1) {
    std::fprintf(stderr, "%s sent nothing\n", name);
    std::exit(1);
  }
  const double seconds = Now() - start;
  child.Signal(SIGKILL);  // the call goes no further
  Reap(child);
  close(pair[0]);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  GameDir dir;
  dir.Caller("Start Up");
  std::vector<double> door, baseline;
  for (int i = 0; i < runs; ++i) {
    door.push_back(FirstByte(dir, DoorProgram(), "tangl30") * 1e3);
    // The C program takes the same arguments after the options it ignores.
    baseline.push_back(FirstByte(dir, STARTUP_BASELINE, "startup_baseline") * 1e3);
  }
  const Spread d = SpreadOf(door), b = SpreadOf(baseline);
  std::printf("start-up to the first byte, %d runs each     median    p90    max (ms)\n", runs);
  std::printf("  tangl30, DOOR.SYS call                 %7.3f %7.3f %7.3f\n", d.median, d.p90,
              d.max);
  std::printf("  minimal C program, same files          %7.3f %7.3f %7.3f\n", b.median, b.p90,
              b.max);
  std::printf("  door against the C program: median %.2fx (goal 2x)\n", d.median / b.median);
  return 0;
}
