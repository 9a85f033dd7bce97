#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tangloom::bench {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard input, output and error on /dev/null, for a child.
void Quiet() {
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
}

}  // namespace

std::string DoorProgram() {
  return TANGL30_PROGRAM;
}

std::string UtilityProgram() {
  return TGLAUX_PROGRAM;
}

GameDir::GameDir() {
  char pattern[] = "/tmp/tangloom-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp");
  path_ = pattern;
  std::filesystem::copy(SOURCE_DIR "/sample", path_, std::filesystem::copy_options::recursive);
  // Tournament play off: no child program before the game starts; this
  // month's reset done.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  Write("sysop.cfg", "10\r\n5\r\n100\r\n" + std::to_string(local.tm_mon + 1) +
                         "\r\nN\r\nbullcol.ans\r\nbullmono.txt\r\n");
  std::filesystem::remove(path_ + "/README");
}

GameDir::~GameDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void GameDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) Fail("cannot write " + name);
}

void GameDir::Caller(const std::string& caller) const {
  const std::string text = ReadFile(SOURCE_DIR "/sample/DOOR.SYS");
  size_t start = 0;
  for (int line = 1; line < 10; ++line) start = text.find('\n', start) + 1;
  Write("DOOR.SYS", text.substr(0, start) + caller + text.substr(text.find('\r', start)));
}

void ExecOnLine(const int pair[2], const GameDir& dir, const std::string& program,
                const char* name) {
  Quiet();
  close(pair[0]);
  if (pair[1] != 3) {
    if (dup2(pair[1], 3) != 3) _exit(97);
    close(pair[1]);
  }
  if (chdir(dir.path().c_str()) != 0) _exit(98);
  execl(program.c_str(), name, "--line", "fd:3", "--console", "none", "door.cfg",
        static_cast<char*>(nullptr));
  _exit(99);
}

Door StartDoor(const GameDir& dir) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) Fail("socketpair");
  Door door;
  door.pid = fork();
  if (door.pid < 0) Fail("fork");
  if (door.pid == 0) ExecOnLine(pair, dir, DoorProgram(), "tangl30");
  close(pair[1]);
  door.line = pair[0];
  return door;
}

bool ReadUntil(int fd, const std::string& marker, double seconds) {
  const double deadline = Now() + seconds;
  std::string got;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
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
      if (read(fd, buf, sizeof buf) <= 0) return;
    }
  }
}

void Type(int fd, const std::string& keys) {
  if (write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Fail("typing");
}

Ended Reap(pid_t pid) {
  Ended ended;
  int status = 0;
  if (wait4(pid, &status, 0, &ended.use) != pid) Fail("wait4");
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

Ended RunUtility(const GameDir& dir, const std::string& mode, double* seconds) {
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    Quiet();
    if (chdir(dir.path().c_str()) != 0) _exit(98);
    const std::string program = UtilityProgram();
    execl(program.c_str(), "tglaux", mode.c_str(), static_cast<char*>(nullptr));
    _exit(99);
  }
  Ended ended = Reap(pid);
  *seconds = Now() - start;
  if (ended.status != 0) Fail("tglaux " + mode + " ended with " + std::to_string(ended.status));
  return ended;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return {values[n / 2], values[std::min(n - 1, n * 9 / 10)], values.back()};
}

}  // namespace tangloom::bench
