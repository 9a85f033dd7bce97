// SPDX-License-Identifier: MIT
#include "bench/bench_support.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "door/door.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/pump.h"
#include "testing/clock.h"

namespace tangloom::bench {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

// TANGLOOM_BENCH_BIN names another build's programs (an older commit's, to
// compare); the programs of this build otherwise.
std::string ProgramIn(const char* name) {
  const char* bin = std::getenv("TANGLOOM_BENCH_BIN");
  // An empty variable counts as unset. With TANGLOOM_BENCH_BIN=/tmp/old, "tangl30" becomes
  // "/tmp/old/tangl30".
  return bin != nullptr && *bin != '\0' ? std::string(bin) + "/" + name
                                        : testing::ProgramPath(name);
}

std::string DoorProgram() {
  return ProgramIn("tangl30");
}

std::string UtilityProgram() {
  return ProgramIn("tglaux");
}

GameDir::GameDir() {
  Configure(10, testing::ThisMonth(), "N");
  Remove("README");
}

testing::Child StartOnLine(int lineEnd, const GameDir& dir, const std::string& program,
                           const char* name) {
  testing::ChildSetup setup;
  setup.argv = {program, "--line", "fd:3", "--console", "none", "door.cfg"};
  setup.name = name;
  setup.directory = dir.path();
  // The child sees lineEnd as descriptor 3, a number that must agree with the "fd:3" in argv.
  setup.fds = {{3, lineEnd}};
  return testing::Child(setup);
}

Door StartDoor(const GameDir& dir) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) Fail("socketpair");
  Door door{StartOnLine(pair[1], dir, DoorProgram(), "tangl30"), pair[0]};
  // The child has its own copy by now. If this one stayed open, reads on pair[0] would not report
  // the end of the line once the door had exited. pair[0] stays open for the caller.
  close(pair[1]);
  return door;
}

void RunDoorInput(int fd, const std::function<bool()>& more) {
  SystemClock clock;
  std::unique_ptr<Console> console = MakeHeadlessConsole();
  EventPump pump(clock);
  pump.SetBeforeBlock([&console] { console->Present(); });
  std::unique_ptr<ChildRunner> children = MakeProcessRunner(*console);
  // Declared ahead of the door and so destroyed after it: the factory below hands out a raw
  // pointer, while this keeps the ownership.
  std::unique_ptr<SerialLine> line;
  DoorPlatform platform{clock, *console, pump, *children, [&line](const LineChoice& choice) {
                          line = MakeLine(choice);
                          return line.get();
                        }};
  tangloom::Door door(platform);
  door.call.localMode = 0;
  door.call.localDisplay = -1;
  door.call.ansiOn = -1;
  door.call.colourOn = -1;
  door.call.entryMinutesLeft = 120;
  door.supervisor().SetDoorStartMinute(static_cast<int16_t>(clock.Now().MinuteOfDay()));
  // Read back instead of asking the clock again, so that both minutes agree even if the minute
  // turns in between.
  door.call.logonMinute = door.supervisor().DoorStartMinute();
  door.input().SetIdleLimitSeconds(240);
  door.SetLineChoice(LineChoice{"fd:" + std::to_string(fd), false, false});
  door.OpenLine();
  door.supervisor().Start();
  // echo_bench and pump_bench wait for this clear before their first key. more() is asked only
  // between lines, so whoever turns it false must also send an ENTER to finish the input in
  // progress.
  door.printer().ClearScreen();
  while (more()) door.input().InputLine(0, 0, 15, 0);
}

// A marker split over two reads is still found, since the bytes are gathered before the search.
// What follows it in the same read is dropped. A closed line or a read error also gives false.
bool ReadUntil(int fd, const std::string& marker, double seconds) {
  const double deadline = Now() + seconds;
  std::string got;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // The added millisecond keeps the last fraction from becoming a zero time-out and a busy loop:
    // 0.0004 s left gives 0 + 1 = 1 ms.
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    if (got.find(marker) != std::string::npos) return true;
    // Only the tail can still hold the start of the marker.
    if (got.size() > marker.size()) got.erase(0, got.size() - marker.size());
  }
}

void DrainFor(int fd, double seconds) {
  const double deadline = Now() + seconds;
  for (double left; (left = deadline - Now()) > 0;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0) {
      char buf[4096];
      // A hang-up ends the wait before its time.
      if (read(fd, buf, sizeof buf) <= 0) return;
    }
  }
}

void Type(int fd, const std::string& keys) {
  if (write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Fail("typing");
}

Ended Reap(testing::Child& child) {
  Ended ended;
  if (!child.Wait(testing::kForever)) Fail("wait");
  ended.status = child.exitCode();
  ended.use = child.usage();
  return ended;
}

Ended RunUtility(const GameDir& dir, const std::string& mode, double* seconds) {
  testing::ChildSetup setup;
  setup.argv = {UtilityProgram(), mode};
  setup.name = "tglaux";
  setup.directory = dir.path();
  const double start = Now();
  testing::Child utility(setup);
  Ended ended = Reap(utility);
  *seconds = Now() - start;
  if (ended.status != 0) Fail("tglaux " + mode + " ended with " + std::to_string(ended.status));
  return ended;
}

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Needs at least one value. Of 10 sorted values the median is index 5, the upper of the middle
  // two, and p90 is index 9, here also the maximum; of 100 they are 50 and 90.
  return {values[n / 2], values[std::min(n - 1, n * 9 / 10)], values.back()};
}

}  // namespace tangloom::bench
