// SPDX-License-Identifier: MIT
#include "testing/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

extern char** environ;

namespace tangloom::testing {

namespace {

using Steady = std::chrono::steady_clock;

[[noreturn]] void Throw(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void Pipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) Throw("pipe");
}

// The inherited environment under `own`: a name given twice would leave the
// first one in force, so the inherited entry of a name in `own` goes.
std::vector<std::string> Environment(const std::vector<std::string>& own) {
  std::vector<std::string> env = own;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const std::string& mine : own) overridden = overridden || mine.rfind(name, 0) == 0;
    if (!overridden) env.emplace_back(entry);
  }
  return env;
}

// Milliseconds to `deadline` for poll, rounded up; -1 for no limit.
int PollMillis(std::optional<Steady::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::duration<double, std::milli>(*deadline - Steady::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min(std::ceil(left), 1e9));
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what `fd` holds into `sink`; closes it at its end.
void ReadInto(int& fd, std::string& sink) {
  char buf[8192];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    sink.append(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    CloseFd(fd);
  }
}

}  // namespace

// The layers of an LD_PRELOAD list.
std::vector<std::string> Layers(std::string_view list) {
  std::vector<std::string> layers;
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(':', at), list.size());
    if (end > at) layers.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return layers;
}

// The child's LD_PRELOAD: the clock layer first (its clock is the one the
// program reads, whatever a later layer fakes), the test's layers, then the
// layers the test itself runs under (faketime's, say), which an LD_PRELOAD of
// the child's own would otherwise drop.
void OrderLayers(std::vector<std::string>& env, bool clockFirst) {
  auto preload = std::find_if(env.begin(), env.end(), [](const std::string& entry) {
    return entry.rfind("LD_PRELOAD=", 0) == 0;
  });
  if (preload == env.end() || preload->size() == 11) return;
  std::vector<std::string> layers;
  if (clockFirst) layers.emplace_back(TANGLOOM_CLOCK_LAYER);
  const char* inherited = std::getenv("LD_PRELOAD");
  for (std::string_view list : {std::string_view(*preload).substr(11),
                                std::string_view(inherited != nullptr ? inherited : "")}) {
    for (std::string& layer : Layers(list)) {
      if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
    }
  }
  *preload = "LD_PRELOAD=";
  for (const std::string& layer : layers) *preload += (preload->size() > 11 ? ":" : "") + layer;
}

// The child's own settings with the clock pinned where the test left it free.
std::vector<std::string> PinnedEnv(const ChildSetup& setup) {
  auto given = [&](std::string_view name) {
    return std::any_of(setup.env.begin(), setup.env.end(),
                       [&](const std::string& e) { return e.rfind(name, 0) == 0; });
  };
  std::vector<std::string> env = setup.env;
  if (!given("TANGLOOM_WALL_START=")) {
    env.push_back("TANGLOOM_WALL_START=" + std::to_string(kTestMoment));
  }
  if (!given("TZ=")) env.emplace_back("TZ=UTC");
  return PreloadEnv(TANGLOOM_CLOCK_LAYER, std::move(env));
}

Child::Child(const ChildSetup& given) {
  if (given.argv.empty()) throw std::invalid_argument("no program to run");
  ChildSetup setup = given;
  if (setup.pinnedClock) setup.env = PinnedEnv(given);
  OrderLayers(setup.env, setup.pinnedClock);
  // Everything the child needs is made here: between fork and exec it only
  // makes system calls, as other threads of the test may hold locks.
  std::vector<std::string> argv = setup.argv;
  if (!setup.name.empty()) argv[0] = setup.name;
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env;
  std::vector<char*> envp;
  if (!setup.env.empty()) {
    env = Environment(setup.env);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  const std::string& program = setup.argv[0];

  std::vector<std::pair<int, int>> fds = setup.fds;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (setup.input) {
    Pipe(in);
    fds.emplace_back(0, in[0]);
  }
  if (setup.capture) {
    Pipe(out);
    Pipe(err);
    fds.emplace_back(1, out[1]);
    fds.emplace_back(2, err[1]);
  }
  const size_t count = fds.size();
  std::vector<int> parked(count, -1);
  std::vector<unsigned> kept;  // the mapped numbers above 2, in order
  for (auto [child, parent] : fds) {
    if (child > 2) kept.push_back(static_cast<unsigned>(child));
  }
  std::sort(kept.begin(), kept.end());

  const pid_t pid = fork();
  if (pid < 0) Throw("fork");
  if (pid == 0) {
    if (setup.group == ProcessGroup::kSession) setsid();
    if (setup.group == ProcessGroup::kOwn) setpgid(0, 0);
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
    // Out of the way of the numbers being mapped to, then into place.
    for (size_t i = 0; i < count; ++i) parked[i] = fcntl(fds[i].second, F_DUPFD, 200);
    const int devnull = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(devnull, fd);
    for (size_t i = 0; i < count; ++i) dup2(parked[i], fds[i].first);
    unsigned from = 3;
    for (unsigned fd : kept) {
      if (fd > from) close_range(from, fd - 1, 0);
      from = fd + 1;
    }
    close_range(from, ~0U, 0);
    if (setup.controllingTerminal) ioctl(0, TIOCSCTTY, 0);
    if (setup.defaultSigpipe) signal(SIGPIPE, SIG_DFL);
    if (envp.empty()) {
      execv(program.c_str(), args.data());
    } else {
      execve(program.c_str(), args.data(), envp.data());
    }
    _exit(127);
  }
  // Set here too, so that a kill straight after the start reaches the group.
  if (setup.group == ProcessGroup::kOwn) setpgid(pid, pid);
  for (int fd : {in[0], out[1], err[1]}) {
    if (fd >= 0) close(fd);
  }
  inFd_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
  Started(pid, setup.group != ProcessGroup::kInherited);
  for (int fd : {outFd_, errFd_}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  if (setup.input && !setup.input->empty()) WriteInput(*setup.input);
}

// A program may end before it has read all it was given (a door that stops
// at once): the rest is dropped, and SIGPIPE must not end the test.
void Child::WriteInput(std::string_view input) {
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  int err = 0;
  while (!input.empty()) {
    const ssize_t n = write(inFd_, input.data(), input.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = errno;
      break;
    }
    input.remove_prefix(static_cast<size_t>(n));
  }
  sigaction(SIGPIPE, &old, nullptr);
  if (err != 0 && err != EPIPE) Throw("input not written");
}

Child Child::Fork(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) Throw("fork");
  if (pid == 0) {
    int code = 125;
    try {
      code = body();
    } catch (...) {
      // Never back into the test runner of the parent's copy.
    }
    _exit(code);
  }
  Child child;
  child.Started(pid, false);
  return child;
}

void Child::Started(pid_t pid, bool ownGroup) {
  pid_ = pid;
  ownGroup_ = ownGroup;
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ < 0) {
    const int error = errno;
    kill(pid, SIGKILL);
    Reap(true);
    errno = error;
    Throw("pidfd_open");
  }
}

Child::~Child() {
  if (running()) Kill();
  Release();
}

void Child::Release() {
  for (int* fd : {&pidfd_, &inFd_, &outFd_, &errFd_}) CloseFd(*fd);
}

Child::Child(Child&& other) noexcept {
  *this = std::move(other);
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (running()) Kill();
    Release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    inFd_ = std::exchange(other.inFd_, -1);
    outFd_ = std::exchange(other.outFd_, -1);
    errFd_ = std::exchange(other.errFd_, -1);
    ownGroup_ = other.ownGroup_;
    ended_ = std::exchange(other.ended_, false);
    status_ = other.status_;
    usage_ = other.usage_;
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

bool Child::Reap(bool block) {
  int status = 0;
  pid_t r;
  do {
    r = wait4(pid_, &status, block ? 0 : WNOHANG, &usage_);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  ended_ = true;
  status_ = status;
  CloseFd(inFd_);  // the caller was on the line until the end
  return true;
}

std::optional<int> Child::Wait(double seconds) {
  if (pid_ <= 0) return std::nullopt;
  std::optional<Steady::time_point> deadline;
  if (std::isfinite(seconds)) {
    deadline = Steady::now() +
               std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  }
  while (!ended_) {
    // The end counts once the output has been read to its end as well.
    if (outFd_ < 0 && errFd_ < 0 && Reap(false)) break;
    const int millis = PollMillis(deadline);
    if (millis == 0) return std::nullopt;
    pollfd p[2];
    nfds_t n = 0;
    if (outFd_ < 0 && errFd_ < 0) {
      p[n++] = {pidfd_, POLLIN, 0};  // readable once the process has ended
    } else {
      if (outFd_ >= 0) p[n++] = {outFd_, POLLIN, 0};
      if (errFd_ >= 0) p[n++] = {errFd_, POLLIN, 0};
    }
    if (poll(p, n, millis) <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (p[i].revents == 0) continue;
      if (p[i].fd == outFd_) ReadInto(outFd_, out_);
      if (p[i].fd == errFd_) ReadInto(errFd_, err_);
    }
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

int Child::Kill() {
  if (pid_ <= 0) return -1;
  if (!ended_) {
    if (ownGroup_) kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    // Its group is gone as well: the output ends at once, unless a process
    // outside the group holds it.
    if (!Wait(5)) {
      CloseFd(outFd_);
      CloseFd(errFd_);
      Reap(true);
    }
  }
  return ended_ ? *Wait(0) : -1;
}

void Child::Signal(int sig) {
  if (running()) kill(pid_, sig);
}

int Child::exitCode() const {
  return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string BuildDir() {
  const char* build = std::getenv("TANGLOOM_BUILD_DIR");
  return build != nullptr && *build != '\0' ? build : TANGLOOM_TESTING_BUILD_DIR;
}

std::string ProgramPath(const std::string& name) {
  return BuildDir() + "/bin/" + name;
}

std::vector<std::string> PreloadEnv(const std::string& library, std::vector<std::string> settings) {
  // A second layer joins the first in one LD_PRELOAD, and a layer given
  // twice is loaded once.
  auto preload = std::find_if(settings.begin(), settings.end(), [](const std::string& entry) {
    return entry.rfind("LD_PRELOAD=", 0) == 0;
  });
  if (preload != settings.end()) {
    const std::string list = ":" + preload->substr(11) + ":";
    if (list.find(":" + library + ":") == std::string::npos) *preload += ":" + library;
    return settings;
  }
  settings.push_back("LD_PRELOAD=" + library);
#ifdef __SANITIZE_ADDRESS__
  const char* options = std::getenv("ASAN_OPTIONS");
  settings.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
                     ":verify_asan_link_order=0");
#endif
  return settings;
}

std::vector<std::string> ClockEnv(const ClockSettings& clock, std::vector<std::string> settings) {
  auto number = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return std::string(text);
  };
  settings.push_back("TANGLOOM_WALL_START=" + number(clock.wallStart));
  if (clock.speed != 1) settings.push_back("TANGLOOM_CLOCK_SPEED=" + number(clock.speed));
  if (clock.base > 0) settings.push_back("TANGLOOM_CLOCK_BASE=" + number(clock.base));
  if (!clock.stepPath.empty()) {
    settings.push_back("TANGLOOM_WALL_STEP=" + number(clock.stepSeconds) + ":" + clock.stepPath);
  }
  if (clock.skipSleeps) settings.emplace_back("TANGLOOM_SKIP_SLEEPS=1");
  return PreloadEnv(TANGLOOM_CLOCK_LAYER, std::move(settings));
}

ChildRun Child::Finish(double seconds) {
  const bool inTime = Wait(seconds).has_value();
  if (!inTime) Kill();  // a guard against a program left waiting
  ChildRun run{exitCode(), out(), err(), inTime};
  if (!inTime) run.err += "\n[killed: did not end in time]";
  return run;
}

ChildRun RunChild(ChildSetup setup, double seconds) {
  setup.capture = true;
  ChildRun run = Child(setup).Finish(seconds);
  if (!run.inTime) {
    ADD_FAILURE() << setup.argv[0] << " did not end within " << seconds << " seconds";
  }
  return run;
}

}  // namespace tangloom::testing
