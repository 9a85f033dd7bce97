// SPDX-License-Identifier: MIT
// tangl30: the door program. Options, the real platform, then the game.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "door/door.h"
#include "door/errors.h"
#include "game/command_line.h"
#include "game/game.h"
#include "platform/children.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/program_end.h"
#include "platform/pump.h"
#include "platform/signals.h"

namespace {

constexpr int kUsageStatus = 2;

using tangloom::game::CommandLine;
using tangloom::game::kUsage;

// The game directory's defaults under the command line's options; false
// (with the message given) for a mistake in the file. No file: nothing
// changes.
bool ReadDefaults(const std::vector<std::string>& args, CommandLine& commandLine) {
  using namespace tangloom;
  const std::string path = ResolvePath(game::kDefaultsFile);
  if (!FileExists(path)) return true;
  std::string error;
  try {
    if (game::WithDefaults(ReadRegularFile(path, 64 * 1024), args, commandLine, error)) return true;
  } catch (const FileError& failure) {
    error = failure.detail().empty() ? FailureWhat(failure.code()) : failure.detail();
  }
  std::cerr << SysopLine("tangl30", path, error, "the options the game directory gives the door")
            << '\n';
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

// The caller's line sits on standard input or output.
bool LineUsesStdio(const tangloom::LineChoice& line) {
  const std::string& address = line.address;
  if (address == "stdio" || address == "fd:0" || address == "fd:1") return true;
  if (address.empty() || address.rfind("fd:", 0) == 0 || address.rfind("tcp:", 0) == 0)
    return false;
  return address == "/dev/tty" || SameFile(address, "/dev/stdin") ||
         SameFile(address, "/dev/stdout");
}

bool SameOpenFile(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Standard error reaches the caller when it is the line itself (a BBS that
// gives the door one pty for everything) or a terminal with the caller on
// standard I/O: the sysop's messages must then go to a file.
bool StderrIsTheLine(const tangloom::LineChoice& line) {
  const std::string& address = line.address;
  if (address == "stdio") {
    return isatty(STDERR_FILENO) == 1 || SameOpenFile(STDERR_FILENO, STDIN_FILENO) ||
           SameOpenFile(STDERR_FILENO, STDOUT_FILENO);
  }
  if (address.rfind("fd:", 0) == 0) {
    try {
      return SameOpenFile(STDERR_FILENO, std::stoi(address.substr(3)));
    } catch (const std::exception&) {
      return false;
    }
  }
  if (address.rfind("tcp:", 0) == 0) return false;
  struct stat device {
  }, err{};
  return stat(address.c_str(), &device) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         device.st_dev == err.st_dev && device.st_ino == err.st_ino;
}

// The sysop's messages are always kept here, in the game directory.
constexpr const char* kMessageFile = "tangloom.err";

// Standard error takes the sysop's messages too when something may read it:
// a file or a pipe of the BBS's log, never the caller's line, and never a
// terminal, which may be a BBS's pty that nobody reads (and fills up).
bool StderrForMessages(bool stderrOnLine) {
  return !stderrOnLine && isatty(STDERR_FILENO) != 1;
}

std::string ConsoleChoice(const CommandLine& commandLine) {
  if (!commandLine.console.empty()) return commandLine.console;
  const bool terminals = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
  if (terminals && !(commandLine.door.lineGiven && LineUsesStdio(commandLine.door.line))) {
    return "tty";
  }
  return "none";
}

}  // namespace

int main(int argc, char** argv) {
  // A BBS's stray ^\ or ^Z on the line or the console must not stop or dump
  // the door, not even before the line is open or after it is closed.
  signal(SIGQUIT, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  using namespace tangloom;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine commandLine;
  std::string error;
  if (!game::ParseCommandLine(args, commandLine, error)) {
    std::cerr << "tangl30: " << error << '\n' << kUsage;
    return kUsageStatus;
  }
  if (commandLine.help) {
    std::cout << kUsage;
    return 0;
  }
  if (commandLine.version) {
    std::cout << "tangl30 (Tangloom) v3.0\n";
    return 0;
  }

  if (!commandLine.directory.empty() && chdir(commandLine.directory.c_str()) != 0) {
    const int err = errno;
    std::cerr << SysopLine("tangl30", commandLine.directory, std::generic_category().message(err),
                           "--dir names the game directory")
              << '\n';
    return kFailedCallStatus;
  }
  if (!ReadDefaults(args, commandLine)) return kUsageStatus;

  std::unique_ptr<SerialLine> line;
  if (commandLine.door.lineGiven) {
    try {
      line = MakeLine(commandLine.door.line);
    } catch (const std::invalid_argument& bad) {
      std::cerr << "tangl30: " << bad.what() << '\n' << kUsage;
      return kUsageStatus;
    }
  }

  SystemClock clock;
  std::unique_ptr<Console> console;
  bool onTerminal = false;
  if (const std::string choice = ConsoleChoice(commandLine); choice != "none") {
    try {
      console = MakeTerminalConsole(choice == "tty" ? "" : choice);
      onTerminal = true;
    } catch (const std::exception& failure) {
      std::cerr << "tangl30: no local console (" << failure.what() << "); running without one\n";
    }
  }
  const bool stderrOnLine = commandLine.door.lineGiven && StderrIsTheLine(commandLine.door.line);
  if (!console) console = MakeHeadlessConsole(kMessageFile, StderrForMessages(stderrOnLine));

  int status = 0;
  std::string stopText;
  {
    EventPump pump(clock);
    // The sysop's terminal is painted from the screen model whenever the door waits.
    pump.SetBeforeBlock([&console] { console->Present(); });
    std::unique_ptr<ChildRunner> children = MakeProcessRunner(*console);
    DoorPlatform platform{clock, *console, pump, *children,
                          [&line](const LineChoice& choice) -> SerialLine* {
                            if (!line) line = MakeLine(choice);
                            return line.get();
                          }};
    Door door(platform);
    game::Game game(door);
    game.storeOnHangup = commandLine.storeOnHangup;
    try {
      game.GameMain(commandLine.door);
    } catch (const ProgramEnd& end) {
      status = end.status;
      // The call is over: a further hang-up notice (some BBSes send a second
      // one) must not end the door by the signal. Blocked, they die with it.
      BlockHangupSignalsForGood();
    }
    stopText = game.stopText;
  }
  const std::vector<std::string> notes = console->notes();
  console.reset();  // the terminal is given back here
  // A headless console has written them to the sysop's log already; the
  // local console's are kept, and shown on its terminal once it is given back.
  std::string lines;
  if (onTerminal && !stopText.empty()) lines += stopText + '\n';
  for (const std::string& note : notes) {
    AppendMessageLine(kMessageFile, note);
    lines += note + '\n';
  }
  if (!stderrOnLine) std::cerr << lines;
  return status;
}
