// SPDX-License-Identifier: MIT
#include "platform/children.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"

namespace tangloom {

namespace {

// The directory of the running executable, or "" when it cannot be told.
std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// What the child gets: its argv, the program to run (a path, or a name looked
// up on PATH) and its three standard descriptors.
struct ChildPlan {
  std::vector<std::string> argv;
  std::string program;
  bool searchPath = false;
  int in = -1, out = -1, err = -1;
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const ChildPlan& plan, char* const* argv) {
  if (dup2(plan.in, 0) < 0 || dup2(plan.out, 1) < 0 || dup2(plan.err, 2) < 0) _exit(127);
  // Never the caller's line nor any other descriptor of the door. One call
  // where the kernel has it: a descriptor limit of many thousands would cost
  // as many closes.
  if (close_range(3, ~0U, 0) != 0) {
    long maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
    for (int fd = 3; fd < maxFd; ++fd) close(fd);
  }
  // The door ignores these; the child starts with the defaults.
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.searchPath) {
    execvp(plan.program.c_str(), argv);
  } else {
    execv(plan.program.c_str(), argv);
  }
  _exit(127);
}

// Runs the plan and waits for it; the result is not examined.
void Run(const ChildPlan& plan) {
  std::vector<char*> argv;
  for (const std::string& a : plan.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // As system() does: the terminal's interrupt keys belong to the child.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = fork();
  if (pid == 0) StartChild(plan, argv.data());
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

class ProcessRunner : public ChildRunner {
 public:
  explicit ProcessRunner(Console& console) : console_(console) {}

  void RunUtility(const std::string& mode) override {
    ChildPlan plan;
    plan.argv = {"tglaux", mode};
    std::string dir = ExecutableDirectory();
    if (!dir.empty() && access((dir + "/tglaux").c_str(), X_OK) == 0) {
      plan.program = dir + "/tglaux";
    } else {
      plan.program = "tglaux";
      plan.searchPath = true;
    }
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return;
    int terminal = console_.TerminalFd();
    plan.in = devNull;
    plan.out = plan.err = terminal >= 0 ? terminal : devNull;
    console_.Suspend();
    Run(plan);
    console_.Resume();
    close(devNull);
  }

  void RunShell() override {
    int terminal = console_.TerminalFd();
    if (terminal < 0) return;  // no sysop terminal to run it on
    ChildPlan plan;
    const char* shell = getenv("SHELL");
    plan.program = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
    plan.searchPath = plan.program.find('/') == std::string::npos;
    plan.argv = {plan.program};
    plan.in = plan.out = plan.err = terminal;
    console_.Suspend();
    Run(plan);
    console_.Resume();
  }

 private:
  Console& console_;
};

}  // namespace

std::unique_ptr<ChildRunner> MakeProcessRunner(Console& console) {
  return std::make_unique<ProcessRunner>(console);
}

}  // namespace tangloom
