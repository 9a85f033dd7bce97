// SPDX-License-Identifier: MIT
// F5 with the real process runner: the sysop's shell runs on the console's
// terminal (a pseudo-terminal here), and the door goes on when it exits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "door/door.h"
#include "platform/children.h"
#include "platform/testing/fakes.h"
#include "testing/temp_dir.h"

namespace tangloom {
namespace {

using testing::FakeConsole;
using testing::FakeLine;
using TempDir = testing::TempWorkDir;
using testing::Trigger;

// The scripted console, with a real terminal for child programs.
class PtyConsole : public FakeConsole {
 public:
  PtyConsole(const Clock& clock, int terminalFd) : FakeConsole(clock), fd_(terminalFd) {}
  // The descriptor is borrowed: Pty opens and closes it, so the Pty has to outlive this console.
  // The test declares it first, which makes it the last to be destroyed.
  int TerminalFd() const override { return fd_; }

 private:
  int fd_;
};

// A pseudo-terminal pair, closed at the end.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // An early return leaves `slave` at -1, which the test checks before it goes on; the
    // destructor still closes a master that did open.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);
    if (name == nullptr) return;
    slaveName = name;
    slave = open(name, O_RDWR | O_NOCTTY);
    // Without O_NONBLOCK, Drain would hang once the output is used up, because the slave is still
    // open here and read would wait for more.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // What the programs on the terminal wrote so far.
  std::string Drain() const {
    std::string out;
    char buffer[256];
    // Ends on 0 or on -1, so "nothing to read just now" counts as the end. Call it only after the
    // child has exited, or its output may be cut short.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }
  int master = -1;
  int slave = -1;
  std::string slaveName;
};

// SHELL set for the test's life, put back afterwards.
class ShellVariable {
 public:
  explicit ShellVariable(const std::string& value) {
    // Copied into a string, since the setenv below may invalidate the pointer getenv returned. An
    // unset SHELL leaves `old_` empty, which keeps it apart from one set to "".
    if (const char* old = getenv("SHELL")) old_ = old;
    setenv("SHELL", value.c_str(), 1);
  }
  ~ShellVariable() {
    if (old_) {
      setenv("SHELL", old_->c_str(), 1);
    } else {
      unsetenv("SHELL");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(SupervisionShellPty, F5RunsTheShellOnTheConsoleTerminal) {
  Pty pty;
  ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
  TempDir dir;
  dir.Write("shell.sh",
            "#!/bin/sh\n"
            "echo \"shell on $(tty)\"\n"
            "echo ran > marker\n"
            "exit 0\n");
  ASSERT_EQ(chmod((dir.path() + "/shell.sh").c_str(), 0755), 0);
  ShellVariable shell(dir.path() + "/shell.sh");

  const ClockReading start = ClockReading::At(2026, 12, 21, 16, 20, 0);
  VirtualClock clock(start);
  PtyConsole console(clock, pty.slave);
  EventPump pump(clock);
  std::unique_ptr<ChildRunner> runner = MakeProcessRunner(console);
  FakeLine unused(clock);
  Door door(DoorPlatform{clock, console, pump, *runner,
                         [&](const LineChoice&) -> SerialLine* { return &unused; }});
  CallInfo& call = door.call;
  call.doorName = "Tangloom!";
  call.doorVersion = " v3.0";
  call.localMode = 1;
  call.baudText = "LOCAL";
  call.localDisplay = -1;
  call.ansiOn = -1;
  call.colourOn = -1;
  call.entryMinutesLeft = 60;
  call.logonMinute = static_cast<int16_t>(start.MinuteOfDay());
  door.supervisor().SetDoorStartMinute(call.logonMinute);
  door.input().SetIdleLimitSeconds(240);
  door.supervisor().Start();

  // Both keys are queued before InputLine blocks. F5 comes first, so the "y" can only reach the
  // field if input goes on after the shell.
  console.Press(Trigger::At(5), Key{KeyCode::kF5, 0});
  console.Press(Trigger::At(10), Key::Char('y'));
  try {
    door.input().InputLine(1, 0, 10, 0);
  } catch (const ProgramEnd&) {
    FAIL() << "the call ended";
  }

  EXPECT_EQ(door.input().InputText(), "y");
  // The script names "marker" without a directory, so this also shows that the shell ran in the
  // test's working directory.
  EXPECT_EQ(dir.Read("marker"), "ran\n");
  // tty prints the name of the terminal on its standard input, so a match with the slave's name
  // proves the child got this pseudo-terminal and not the test's own.
  EXPECT_NE(pty.Drain().find("shell on " + pty.slaveName), std::string::npos);
  EXPECT_EQ(console.suspends(), 1);
  EXPECT_TRUE(console.Shows("I'm back. Thanks for waiting!"));
  EXPECT_TRUE(console.Shows("Press ENTER to continue"));
}

}  // namespace
}  // namespace tangloom
