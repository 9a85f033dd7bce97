// SPDX-License-Identifier: MIT
// What waiting costs: CPU used by a door blocked in the pump, and the delay of
// a caller's key echoed beside a bare echo loop over the same socket pair:
// through the line and the pump alone, and through the door's line input
// (InputLine with the real clock, pump and descriptor line), which also
// places, colours and mirrors every echo on the sysop's screen model.
//
//   pump_bench [IDLE_SECONDS [KEYS]]     (defaults 10 and 10000)
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <atomic>

#include "bench/bench_support.h"
#include "door/door.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/program_end.h"
#include "platform/pump.h"

using namespace tangloom;

namespace {

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

void IdleCost(double seconds) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  SystemClock clock;
  EventPump pump(clock);
  auto line = MakeLine(LineChoice{"fd:" + std::to_string(fds[0]), false, false});
  line->Open(LineSettings{});
  pump.AddSource(line.get());
  pump.AddTimer(30, true, [] {});  // the supervision tick
  double cpuBefore = CpuSeconds();
  double deadline = clock.Monotonic() + seconds;
  int wakeups = 0;
  while (clock.Monotonic() < deadline && !line->HasInput()) {
    pump.Wait(deadline);
    ++wakeups;
  }
  double cpu = CpuSeconds() - cpuBefore;
  std::printf("idle: blocked %.1f s waiting for a key: %.3f ms CPU, %d wake-ups\n", seconds,
              cpu * 1000, wakeups);
  line.reset();
  close(fds[0]);
  close(fds[1]);
}

struct Figures {
  double median, p99;
};

using Samples = std::vector<double>;

Figures Summary(Samples micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

// Keys of each round typed before the timing starts, so that no round's
// first moments (a new thread, cold caches) weigh on one kind of echo only.
constexpr int kWarmUp = 20;

double MicrosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// The caller's side: one byte out, the same byte back, timed.
Samples Measure(int callerFd, int keys) {
  Samples micros;
  micros.reserve(static_cast<size_t>(keys));
  for (int i = -kWarmUp; i < keys; ++i) {
    char key = static_cast<char>('a' + (i + kWarmUp) % 26), back = 0;
    auto start = std::chrono::steady_clock::now();
    if (write(callerFd, &key, 1) != 1 || read(callerFd, &back, 1) != 1 || back != key) {
      std::fprintf(stderr, "echo broke at key %d\n", i);
      std::exit(1);
    }
    if (i >= 0) micros.push_back(MicrosSince(start));
  }
  return micros;
}

// Reads until the bytes read end with `end`.
void ReadThrough(int fd, std::string_view end) {
  char got[4096];
  size_t have = 0;
  while (have < end.size() || std::string_view(got + have - end.size(), end.size()) != end) {
    if (have == sizeof got) {  // keep the tail only
      std::memmove(got, got + have - end.size(), end.size());
      have = end.size();
    }
    const ssize_t n = read(fd, got + have, sizeof got - have);
    if (n <= 0) {
      std::fprintf(stderr, "the door's echo broke\n");
      std::exit(1);
    }
    have += static_cast<size_t>(n);
  }
}

// The caller types lines of 60 letters ended by ENTER into the door's line
// input; each letter is timed until its echo (placed and coloured, so it ends
// with the colour sequence's "m" and the letter) has arrived.
Samples MeasureInput(int callerFd, int keys) {
  Samples micros;
  micros.reserve(static_cast<size_t>(keys));
  for (int i = -kWarmUp; i < keys; ++i) {
    const char echo[2] = {'m', static_cast<char>('a' + (i + kWarmUp) % 26)};
    auto start = std::chrono::steady_clock::now();
    if (write(callerFd, &echo[1], 1) != 1) std::exit(1);
    ReadThrough(callerFd, std::string_view(echo, 2));
    if (i >= 0) micros.push_back(MicrosSince(start));
    if ((i + kWarmUp) % 60 == 59) {
      if (write(callerFd, "\r", 1) != 1) std::exit(1);
      ReadThrough(callerFd, "\r\n");
    }
  }
  return micros;
}

void Finish(int callerFd) {
  char stop = 0;
  if (write(callerFd, &stop, 1) != 1) std::exit(1);
}

void DoorEcho(int doorFd, bool telnet, bool utf8) {
  SystemClock clock;
  EventPump pump(clock);
  auto line = MakeLine(LineChoice{"fd:" + std::to_string(doorFd), telnet, utf8});
  line->Open(LineSettings{});
  pump.AddSource(line.get());
  for (;;) {
    pump.Wait(clock.Monotonic() + 60);
    for (int b = line->ReadByte(); b >= 0; b = line->ReadByte()) {
      if (b == 0) return;
      line->Send(std::string(1, static_cast<char>(b)));
    }
  }
}

// The door as the game uses it: line inputs one after another until told to
// stop, the caller remote, the sysop's screen mirrored, the tick armed.
void DoorInput(int doorFd, const std::atomic<bool>& stop) {
  try {
    bench::RunDoorInput(doorFd, [&stop] { return !stop; });
  } catch (const ProgramEnd&) {
    std::fprintf(stderr, "the door ended during the echo\n");
    std::exit(1);
  }
}

void BareEcho(int doorFd) {
  for (;;) {
    pollfd p{doorFd, POLLIN, 0};
    poll(&p, 1, -1);
    char b;
    if (read(doorFd, &b, 1) != 1 || b == 0) return;
    if (write(doorFd, &b, 1) != 1) return;
  }
}

Samples RunInput(int fds[2], int keys) {
  std::atomic<bool> stop{false};
  std::thread door([&] { DoorInput(fds[0], stop); });
  ReadThrough(fds[1], "\x1b[2J\x1b[H");  // the clear screen at the start
  Samples f = MeasureInput(fds[1], keys);
  stop = true;
  if (write(fds[1], "\r", 1) != 1) std::exit(1);
  door.join();
  // What the last line's end sent back.
  for (pollfd p{fds[1], POLLIN, 0}; poll(&p, 1, 50) > 0;) {
    char buf[256];
    if (read(fds[1], buf, sizeof buf) <= 0) break;
  }
  return f;
}

Samples Run(int fds[2], int keys, const std::function<void()>& door, size_t offerBytes = 0) {
  std::thread echo(door);
  // The telnet offers the door makes when it opens the line.
  for (char c; offerBytes > 0 && read(fds[1], &c, 1) == 1;) --offerBytes;
  Samples f = Measure(fds[1], keys);
  Finish(fds[1]);
  echo.join();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10;
  int keys = argc > 2 ? std::atoi(argv[2]) : 10000;
  if (keys < 1) keys = 1;

  IdleCost(idleSeconds);

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
  // The kinds of echo take turns in short rounds, so that what else the
  // machine does at a moment weighs on all of them alike.
  constexpr int kRounds = 20;
  const int perRound = (keys + kRounds - 1) / kRounds;
  Samples bare, door, utf8, both, input;
  auto add = [](Samples& to, const Samples& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  for (int round = 0; round < kRounds; ++round) {
    add(bare, Run(fds, perRound, [&] { BareEcho(fds[0]); }));
    add(door, Run(fds, perRound, [&] { DoorEcho(fds[0], false, false); }));
    add(utf8, Run(fds, perRound, [&] { DoorEcho(fds[0], false, true); }));
    add(both, Run(
                  fds, perRound, [&] { DoorEcho(fds[0], true, true); }, 6));
    add(input, RunInput(fds, perRound));
  }
  const Figures b = Summary(bare), d = Summary(door), u = Summary(utf8), t = Summary(both),
                i = Summary(input);
  std::printf("echo of %d keys each over a socket pair, %d rounds   median    p99 (microseconds)\n",
              perRound * kRounds, kRounds);
  std::printf("  bare poll/read/write loop                    %7.1f %7.1f\n", b.median, b.p99);
  std::printf("  door line through the pump                   %7.1f %7.1f\n", d.median, d.p99);
  std::printf("  the same with UTF-8 transcoding              %7.1f %7.1f\n", u.median, u.p99);
  std::printf("  with telnet and UTF-8                        %7.1f %7.1f\n", t.median, t.p99);
  std::printf("  door line input (InputLine)                  %7.1f %7.1f\n", i.median, i.p99);
  std::printf("  line input against the bare loop: median %.2fx, p99 %.2fx (goal 1.2x)\n",
              i.median / b.median, i.p99 / b.p99);
  close(fds[0]);
  close(fds[1]);
  return 0;
}
