// tangl30: the door program. Options, the real platform, then the game.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/door.h"
#include "game/game.h"
#include "platform/children.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/program_end.h"
#include "platform/pump.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kUsage =
    "usage: tangl30 [OPTION]... CONFIG[/IRQ]\n"
    "  --line ADDRESS        the caller's channel: stdio, fd:N, tcp:HOST:PORT or a device\n"
    "  --telnet              the channel carries the telnet protocol\n"
    "  --utf8                the caller's terminal speaks UTF-8\n"
    "  --charset cp437|utf8|auto  the caller's terminal's coding (default cp437);\n"
    "                        auto asks the terminal at start-up\n"
    "  --console tty|none|PATH  the sysop's local screen and keyboard\n"
    "  --help                show this help\n"
    "  --version             show the version\n";

struct CommandLine {
  tangloom::DoorOptions door;
  std::string console;  // empty: decide from the terminals
  bool help = false;
  bool version = false;
};

// False (with the reason in `error`) for an unknown option or a missing value.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    std::string name = arg, value;
    bool hasValue = false;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (name == "--line") {
      if (!takeValue()) return false;
      out.door.line.address = value;
      out.door.lineGiven = true;
    } else if (name == "--console") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "option --console needs tty, none or a path";
        return false;
      }
      out.console = value;
    } else if (name == "--charset") {
      if (!takeValue()) return false;
      if (value != "cp437" && value != "utf8" && value != "auto") {
        error = "option --charset needs cp437, utf8 or auto";
        return false;
      }
      out.door.line.utf8 = value == "utf8";
      out.door.line.probeCharset = value == "auto";
    } else if (!hasValue && name == "--telnet") {
      out.door.line.telnet = true;
    } else if (!hasValue && name == "--utf8") {
      out.door.line.utf8 = true;
      out.door.line.probeCharset = false;
    } else if (!hasValue && name == "--help") {
      out.help = true;
    } else if (!hasValue && name == "--version") {
      out.version = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  for (size_t first = i; i < args.size(); ++i) {
    if (i > first) out.door.commandTail += ' ';
    out.door.commandTail += args[i];
  }
  return true;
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
  using namespace tangloom;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine commandLine;
  std::string error;
  if (!ParseCommandLine(args, commandLine, error)) {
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
  if (!console) console = MakeHeadlessConsole();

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
    try {
      game.GameMain(commandLine.door);
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    stopText = game.stopText;
  }
  console.reset();  // the terminal is given back here
  // A headless console has written it to standard error already.
  if (onTerminal && !stopText.empty()) std::cerr << stopText << '\n';
  return status;
}
