// SPDX-License-Identifier: MIT
// Key echo with the caller and the door on one core: the door's line input
// (InputLine with the real clock, pump and descriptor line, the sysop's
// screen mirrored, the supervision tick armed) in a process of its own,
// beside a bare C echo program (echo_baseline) on the same core, in
// alternating rounds of one run. Each key is timed from the caller's write
// until its echo (for the door: its position, colour and the letter) is back.
//
//   echo_bench [KEYS [ROUNDS [BASELINE]]]   (defaults 20000, 20, echo_baseline)
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "platform/program_end.h"

using namespace tangloom;

namespace {

using Samples = std::vector<double>;
constexpr int kWarmUp = 20;

double MicrosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

void Die(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

// Reads until the bytes read end with `end`.
void ReadThrough(int fd, std::string_view end) {
  char got[4096];
  size_t have = 0;
  while (have < end.size() || std::string_view(got + have - end.size(), end.size()) != end) {
    if (have == sizeof got) {
      std::memmove(got, got + have - end.size(), end.size());
      have = end.size();
    }
    const ssize_t n = read(fd, got + have, sizeof got - have);
    if (n <= 0) Die("the echo broke");
    have += static_cast<size_t>(n);
  }
}

// Letters in lines of 60 ended by ENTER; each letter timed until its echo.
Samples Type(int fd, int keys, bool door) {
  Samples micros;
  for (int i = -kWarmUp; i < keys; ++i) {
    const char echo[2] = {'m', static_cast<char>('a' + (i + kWarmUp) % 26)};
    auto start = std::chrono::steady_clock::now();
    if (write(fd, &echo[1], 1) != 1) Die("the caller's key was not taken");
    ReadThrough(fd, door ? std::string_view(echo, 2) : std::string_view(echo + 1, 1));
    if (i >= 0) micros.push_back(MicrosSince(start));
    if (door && (i + kWarmUp) % 60 == 59) {
      if (write(fd, "\r", 1) != 1) Die("ENTER was not taken");
      ReadThrough(fd, "\r\n");
    }
  }
  return micros;
}

[[noreturn]] void DoorChild(int fd) {
  try {
    bench::RunDoorInput(fd, [] { return true; });
  } catch (const ProgramEnd&) {
    _exit(0);  // the caller hung up
  }
  _exit(1);
}

Samples Round(int keys, bool door, const char* baseline) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) Die("socketpair");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);  // the door's notice of the hang-up at the end
    if (door) DoorChild(fds[0]);
    const std::string fd = std::to_string(fds[0]);
    execl(baseline, baseline, fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  if (door) ReadThrough(fds[1], "\x1b[2J\x1b[H");  // the clear screen
  Samples s = Type(fds[1], keys, door);
  if (!door && write(fds[1], "", 1) != 1) Die("stop");
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return s;
}

struct Figures {
  double median, p99;
};

Figures Summary(Samples s) {
  std::sort(s.begin(), s.end());
  return {s[s.size() / 2], s[std::min(s.size() - 1, s.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = std::max(argc > 1 ? std::atoi(argv[1]) : 20000, 1);
  const int rounds = std::max(argc > 2 ? std::atoi(argv[2]) : 20, 1);
  const int perRound = (keys + rounds - 1) / rounds;
  const char* baseline = argc > 3 ? argv[3] : ECHO_BASELINE;
  signal(SIGPIPE, SIG_IGN);

  // The caller, the door and the baseline all on the first core allowed.
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  int core = 0;
  while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed)) ++core;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) Die("cannot pin to one core");

  Samples bare, door;
  for (int r = 0; r < rounds; ++r) {
    Samples b = Round(perRound, false, baseline);
    Samples d = Round(perRound, true, baseline);
    bare.insert(bare.end(), b.begin(), b.end());
    door.insert(door.end(), d.begin(), d.end());
  }
  const Figures b = Summary(bare), d = Summary(door);
  std::printf("echo on core %d, %d keys each, %d rounds          median     p99 (microseconds)\n",
              core, perRound * rounds, rounds);
  std::printf("  bare C echo (echo_baseline)                  %7.1f %7.1f\n", b.median, b.p99);
  std::printf("  door line input (InputLine)                  %7.1f %7.1f\n", d.median, d.p99);
  std::printf("  door against the C echo: median %.2fx, p99 %.2fx (goal 1.15x)\n",
              d.median / b.median, d.p99 / b.p99);
  return 0;
}
