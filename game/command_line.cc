// SPDX-License-Identifier: MIT
// The door program's command line: one row per option.
#include "game/command_line.h"

#include <sstream>

namespace tangloom::game {

// Turns the words of a command line into a CommandLine, driven by a table that pairs an option's
// name with the function storing its effect. ParseCommandLine passes the leading words that begin
// with "--" to TakeOption, joins the rest into the configuration tail and checks the line address
// last. WithDefaults runs that parse twice over one object, first on the defaults text's words and
// then on the arguments, so later values overwrite earlier ones. Failures come back as false with
// the message in the error string.
const char* const kUsage =
    "usage: tangl30 [OPTION]... CONFIG[/IRQ]\n"
    "  --line ADDRESS        the caller's channel: stdio, fd:N, tcp:HOST:PORT or a device\n"
    "  --telnet              the channel carries the telnet protocol\n"
    "  --utf8                the caller's terminal speaks UTF-8\n"
    "  --charset cp437|utf8|auto  the caller's terminal's coding (default cp437);\n"
    "                        auto asks the terminal at start-up\n"
    "  --console tty|none|PATH  the sysop's local screen and keyboard\n"
    "  --dropfile PATH       the drop file, in place of line 1 of the door configuration\n"
    "  --dir DIR             the game directory (default: the working directory)\n"
    "  --alias               the caller's alias or handle from the drop file, not the real name\n"
    "  --hangup-score        a caller who hangs up mid-game keeps the points earned so far\n"
    "  --help                show this help\n"
    "  --version             show the version\n"
    "Options in tangl30.opt in the game directory come before these.\n";

namespace {

// stdio, fd:N, tcp:HOST:PORT or a path: a word such as "stdoi" is a mistyped
// address, not a device.
bool LineAddressForm(const std::string& address) {
  // rfind with position 0 matches only at the start, so it serves as a prefix test. What follows
  // "fd:" or "tcp:" is not looked at here.
  return address == "stdio" || address.rfind("fd:", 0) == 0 || address.rfind("tcp:", 0) == 0 ||
         address.find('/') != std::string::npos;
}

// An option's effect; false (with the reason) for a value it cannot take.
using Apply = bool (*)(CommandLine& out, const std::string& value, std::string& error);

// An option with takesValue false is applied with an empty value.
struct OptionRow {
  const char* name;
  bool takesValue;
  Apply apply;
};

// Catches "--dir=" as well as an empty word given as the value.
bool NeedsPath(const std::string& value, const char* name, std::string& error) {
  if (!value.empty()) return true;
  error = std::string("option ") + name + " needs a path";
  return false;
}

// The lambdas capture nothing, so they convert to the plain function pointer Apply.
constexpr OptionRow kOptions[] = {
    {"--line", true,
     [](CommandLine& out, const std::string& value, std::string&) {
       // Stored unchecked: ParseCommandLine tests the form after the last word, so "--line stdoi
       // --line stdio" passes.
       out.door.line.address = value;
       out.door.lineGiven = true;
       return true;
     }},
    {"--console", true,
     [](CommandLine& out, const std::string& value, std::string& error) {
       // An empty console already means that no choice was made, so it cannot be given as one.
       if (value.empty()) {
         error = "option --console needs tty, none or a path";
         return false;
       }
       out.console = value;
       return true;
     }},
    {"--charset", true,
     [](CommandLine& out, const std::string& value, std::string& error) {
       if (value != "cp437" && value != "utf8" && value != "auto") {
         error = "option --charset needs cp437, utf8 or auto";
         return false;
       }
       // Both flags are set whatever the choice, so cp437 after utf8 or auto clears what the
       // earlier option left.
       out.door.line.utf8 = value == "utf8";
       out.door.line.probeCharset = value == "auto";
       return true;
     }},
    {"--dropfile", true,
     [](CommandLine& out, const std::string& value, std::string& error) {
       if (!NeedsPath(value, "--dropfile", error)) return false;
       out.door.dropFile = value;
       return true;
     }},
    {"--dir", true,
     [](CommandLine& out, const std::string& value, std::string& error) {
       // With empty values refused, a non-empty directory tells WithDefaults that --dir was given.
       if (!NeedsPath(value, "--dir", error)) return false;
       out.directory = value;
       return true;
     }},
    {"--alias", false,
     [](CommandLine& out, const std::string&, std::string&) { return out.door.alias = true; }},
    {"--telnet", false,
     [](CommandLine& out, const std::string&, std::string&) {
       // The assignment yields true, which doubles as the success result.
       return out.door.line.telnet = true;
     }},
    {"--utf8", false,
     [](CommandLine& out, const std::string&, std::string&) {
       // Without this, an earlier "--charset auto" would still have the terminal probed.
       out.door.line.probeCharset = false;
       return out.door.line.utf8 = true;
     }},
    {"--hangup-score", false,
     [](CommandLine& out, const std::string&, std::string&) { return out.storeOnHangup = true; }},
    {"--help", false,
     [](CommandLine& out, const std::string&, std::string&) { return out.help = true; }},
    {"--version", false,
     [](CommandLine& out, const std::string&, std::string&) { return out.version = true; }},
};

// Matches whole names only, so "--hangup" does not find "--hangup-score"; null when no row fits.
const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// One option at args[i] (with its value, which may be the next word);
// `i` is left on the last word it used.
bool TakeOption(const std::vector<std::string>& args, size_t& i, CommandLine& out,
                std::string& error) {
  const std::string& arg = args[i];
  const size_t eq = arg.find('=');
  // Without '=' eq is npos and the whole word is the name; "--line=fd:3" gives "--line" here and
  // "fd:3" below.
  const std::string name = arg.substr(0, eq);
  const OptionRow* row = FindOption(name);
  if (row == nullptr || (eq != std::string::npos && !row->takesValue)) {
    error = "unknown option " + arg;
    return false;
  }
  std::string value;
  if (eq != std::string::npos) {
    value = arg.substr(eq + 1);
  } else if (row->takesValue) {
    if (i + 1 >= args.size()) {
      error = "option " + name + " needs a value";
      return false;
    }
    // The next word is taken whatever it looks like, even one beginning with "--".
    value = args[++i];
  }
  return row->apply(out, value, error);
}

}  // namespace

// `out` is written as the words are read, so after a failure it may hold the options that preceded
// the mistake.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
  size_t i = 0;
  bool afterSeparator = false;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--") {
      // The break skips the loop's own increment, so the separator is stepped over here.
      ++i;
      afterSeparator = true;
      break;
    }
    if (!TakeOption(args, i, out, error)) return false;
  }
  std::string tail;
  for (size_t first = i; i < args.size(); ++i) {
    // The options come first: one after the configuration is a mistake.
    if (!afterSeparator && args[i].rfind("--", 0) == 0) {
      error = "option " + args[i] + " after the door configuration";
      return false;
    }
    if (i > first) tail += ' ';
    tail += args[i];
  }
  // An empty tail leaves the held one alone, which lets a configuration from the defaults survive
  // a command line without one.
  if (!tail.empty()) out.door.commandTail = tail;
  if (out.door.lineGiven && !LineAddressForm(out.door.line.address)) {
    error = "bad --line address \"" + out.door.line.address +
            "\" (stdio, fd:N, tcp:HOST:PORT or a device path)";
    return false;
  }
  return true;
}

std::vector<std::string> DefaultsWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string word;
    // A blank line fails the extraction, and the short circuit then keeps word[0] from being read.
    if (!(in >> word) || word[0] == '#') continue;
    do {
      words.push_back(word);
    } while (in >> word);
  }
  return words;
}

bool WithDefaults(const std::string& defaultsText, const std::vector<std::string>& args,
                  CommandLine& commandLine, std::string& error) {
  // Parsing into a separate object leaves the caller's commandLine untouched on failure.
  CommandLine merged;
  if (!ParseCommandLine(DefaultsWords(defaultsText), merged, error)) return false;
  // The file is found in the game directory, so it cannot choose another.
  if (!merged.directory.empty() || merged.help || merged.version) {
    error = "--dir, --help and --version have no place in " + std::string(kDefaultsFile);
    return false;
  }
  // The check above has already run, so --dir, --help and --version are accepted from the
  // arguments.
  if (!ParseCommandLine(args, merged, error)) return false;
  commandLine = merged;
  return true;
}

}  // namespace tangloom::game
