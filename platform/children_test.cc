// SPDX-License-Identifier: MIT
#include "platform/children.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testing/fakes.h"
#include "testing/temp_dir.h"

namespace tangloom {
namespace {

using testing::FakeConsole;
using testing::TempWorkDir;

// The sysop's console with a terminal for the child programs.
class ConsoleWithTerminal : public FakeConsole {
 public:
  ConsoleWithTerminal(const Clock& clock, int fd) : FakeConsole(clock), fd_(fd) {}
  int TerminalFd() const override { return fd_; }

 private:
  // Borrowed, not owned: the test that opened the terminal closes it.
  int fd_;
};

// Puts the temporary directory first on PATH, so that a script written there is found by name, and
// restores PATH and SHELL afterwards.
class Children : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    setenv("PATH", (dir_.path() + ":" + oldPath_).c_str(), 1);
    // An unset SHELL is kept apart from an empty one, so that TearDown can unset it again.
    const char* shell = getenv("SHELL");
    oldShell_ = shell != nullptr ? std::optional<std::string>(shell) : std::nullopt;
    // Made without SOCK_CLOEXEC, so exec alone would hand both ends to the child; "line-closed" in
    // a report therefore shows that the runner closed them.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line_), 0);  // the caller's line
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    if (oldShell_) {
      setenv("SHELL", oldShell_->c_str(), 1);
    } else {
      unsetenv("SHELL");
    }
    close(line_[0]);
    close(line_[1]);
  }

  // A script that reports how it was started into `report`.
  void Script(const std::string& name, const std::string& report) {
    std::string fd = std::to_string(line_[0]);
    // The descriptors are read through $$, the script's own process: inside $(...) standard output
    // is a pipe, so /proc/self would name that instead. The report's name is relative and lands in
    // the directory the child was started in.
    dir_.Write(name,
               "#!/bin/sh\n"
               "i=$(readlink /proc/$$/fd/0); o=$(readlink /proc/$$/fd/1);"
               " e=$(readlink /proc/$$/fd/2)\n"
               "if [ -e /proc/$$/fd/" +
                   fd +
                   " ]; then l=line-open; else l=line-closed; fi\n"
                   "printf '%s\\n' \"$0|$#|$1\" \"$(pwd)\" \"$i\" \"$o\" \"$e\" \"$l\" > " +
                   report + "\n");
    // The runner executes the file directly, which needs the execute bit.
    chmod((dir_.path() + "/" + name).c_str(), 0755);
  }

  TempWorkDir dir_;
  VirtualClock clock_{ClockReading{}};
  int line_[2] = {-1, -1};
  std::string oldPath_;
  std::optional<std::string> oldShell_;
};

TEST_F(Children, UtilityRunsWithoutShellAwayFromTheLine) {
  Script("tglaux", "ran.txt");
  FakeConsole console(clock_);
  auto runner = MakeProcessRunner(console);
  runner->RunUtility("tourny");
  // $0 is the full path although argv[0] is plain "tglaux": for a #! script the kernel passes on
  // the path it was executed by.
  EXPECT_EQ(dir_.Read("ran.txt"), dir_.path() + "/tglaux|1|tourny\n" + dir_.path() +
                                      "\n/dev/null\n/dev/null\n/dev/null\nline-closed\n");
  EXPECT_EQ(console.suspends(), 1);
}

TEST_F(Children, UtilityOutputGoesToTheConsoleTerminal) {
  Script("tglaux", "ran.txt");
  int master, slave;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ConsoleWithTerminal console(clock_, slave);
  MakeProcessRunner(console)->RunUtility("bull; rm -rf x");  // one argument, no shell
  // The semicolon and blanks arrive inside $1 and $# stays 1. Input is still /dev/null; just
  // output and errors move to the terminal.
  EXPECT_EQ(dir_.Read("ran.txt"), dir_.path() + "/tglaux|1|bull; rm -rf x\n" + dir_.path() +
                                      "\n/dev/null\n" + name + "\n" + name + "\nline-closed\n");
  close(master);
  close(slave);
}

// A failed exec ends the forked child with _exit(127); the parent reaps it and drops the status.
TEST_F(Children, MissingUtilityIsSurvived) {
  FakeConsole console(clock_);
  MakeProcessRunner(console)->RunUtility("bull");
  EXPECT_FALSE(dir_.Exists("ran.txt"));
}

TEST_F(Children, ShellRunsOnTheConsoleTerminal) {
  Script("sysop-shell", "shell.txt");
  setenv("SHELL", (dir_.path() + "/sysop-shell").c_str(), 1);
  int master, slave;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ConsoleWithTerminal console(clock_, slave);
  MakeProcessRunner(console)->RunShell();
  // The shell gets no arguments, hence 0 and an empty $1, and the terminal's name comes three
  // times because it serves as input too.
  EXPECT_EQ(dir_.Read("shell.txt"), dir_.path() + "/sysop-shell|0|\n" + dir_.path() + "\n" + name +
                                        "\n" + name + "\n" + name + "\nline-closed\n");
  EXPECT_EQ(console.suspends(), 1);
  close(master);
  close(slave);
}

TEST_F(Children, NoShellWithoutATerminal) {
  Script("sysop-shell", "shell.txt");
  setenv("SHELL", (dir_.path() + "/sysop-shell").c_str(), 1);
  FakeConsole console(clock_);
  MakeProcessRunner(console)->RunShell();
  EXPECT_FALSE(dir_.Exists("shell.txt"));
  // RunShell returns before it suspends the console when there is no terminal.
  EXPECT_EQ(console.suspends(), 0);
}

}  // namespace
}  // namespace tangloom
