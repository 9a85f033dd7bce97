// What waiting costs: CPU used by a door blocked in the pump, and the delay of
// a caller's key echoed through the line and the pump beside a bare echo loop
// over the same socket pair.
//
//   pump_bench [IDLE_SECONDS [KEYS]]     (defaults 10 and 1000)
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/line.h"
#include "platform/pump.h"

using namespace tangloom;

namespace {

// CPU time of the whole process, user plus system, with any other running thread counted in. Only
// the difference of two readings means anything.
double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

void IdleCost(double seconds) {
  // Nothing is ever written to fds[1], so the line has no input and the loop below runs until the
  // deadline. The peer must stay open meanwhile, as a closed one makes fds[0] readable and would
  // wake the poll.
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
  // The line goes first, so its descriptor is not closed under a live object.
  line.reset();
  close(fds[0]);
  close(fds[1]);
}

struct Figures {
  double median, p99;
};

// The caller's side: one byte out, the same byte back, timed.
Figures Measure(int callerFd, int keys) {
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(keys));
  for (int i = 0; i < keys; ++i) {
    // Keys run from 'a' to 'z' and so never equal the 0 byte that stops the echo loops.
    char key = static_cast<char>('a' + i % 26), back = 0;
    auto start = std::chrono::steady_clock::now();
    // One key is in flight at a time, since the read blocks until the echo arrives. A wrong byte
    // ends the program, because every later pair would be out of step.
    if (write(callerFd, &key, 1) != 1 || read(callerFd, &back, 1) != 1 || back != key) {
      std::fprintf(stderr, "echo broke at key %d\n", i);
      std::exit(1);
    }
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  // Indexes into the sorted times: 1000 keys give elements 500 and 990, one key gives element 0
  // twice. There must be at least one key.
  return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

// Both echo loops return on a 0 byte; without it the join in Run would wait forever.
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
    // The 60 seconds only bound one wait; when they pass without a key the loop simply waits
    // again.
    pump.Wait(clock.Monotonic() + 60);
    // Takes everything already received before waiting again; a negative result means nothing is
    // left.
    for (int b = line->ReadByte(); b >= 0; b = line->ReadByte()) {
      if (b == 0) return;
      line->Send(std::string(1, static_cast<char>(b)));
    }
  }
}

// The baseline. The read would block by itself, so the poll is there only as a cost, making each
// key pay poll, read and write.
void BareEcho(int doorFd) {
  for (;;) {
    pollfd p{doorFd, POLLIN, 0};
    poll(&p, 1, -1);
    char b;
    if (read(doorFd, &b, 1) != 1 || b == 0) return;
    if (write(doorFd, &b, 1) != 1) return;
  }
}

// The door side runs on its own thread and the caller side on this one. With telnet, offerBytes
// must match what the door sends on opening: a byte left over would be read as the first echo and
// end the program.
Figures Run(int fds[2], int keys, const std::function<void()>& door, size_t offerBytes = 0) {
  std::thread echo(door);
  // The telnet offers the door makes when it opens the line.
  for (char c; offerBytes > 0 && read(fds[1], &c, 1) == 1;) --offerBytes;
  Figures f = Measure(fds[1], keys);
  Finish(fds[1]);
  echo.join();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10;
  int keys = argc > 2 ? std::atoi(argv[2]) : 1000;
  // Text that is no number becomes 0 in atoi, and Measure cannot take a median of no samples.
  if (keys < 1) keys = 1;

  IdleCost(idleSeconds);

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
  // All runs share one pair in turn. That works because each run reads back every echo and joins
  // its thread before the next starts.
  Figures bare = Run(fds, keys, [&] { BareEcho(fds[0]); });
  Figures door = Run(fds, keys, [&] { DoorEcho(fds[0], false, false); });
  Figures utf8 = Run(fds, keys, [&] { DoorEcho(fds[0], false, true); });
  Figures both = Run(
      fds, keys, [&] { DoorEcho(fds[0], true, true); }, 6);
  // A second baseline; if it differs much from the first, the machine's load changed during the
  // runs and the figures between are doubtful.
  Figures bare2 = Run(fds, keys, [&] { BareEcho(fds[0]); });
  std::printf("echo of %d keys over a socket pair   median    p99 (microseconds)\n", keys);
  std::printf("  bare poll/read/write loop        %7.1f %7.1f\n", bare.median, bare.p99);
  std::printf("  door line through the pump       %7.1f %7.1f\n", door.median, door.p99);
  std::printf("  the same with UTF-8 transcoding  %7.1f %7.1f\n", utf8.median, utf8.p99);
  std::printf("  with telnet and UTF-8            %7.1f %7.1f\n", both.median, both.p99);
  std::printf("  bare loop again                  %7.1f %7.1f\n", bare2.median, bare2.p99);
  close(fds[0]);
  close(fds[1]);
  return 0;
}
