// SPDX-License-Identifier: MIT
// The door program's command line, and the defaults a game directory may
// keep for it in "tangl30.opt".
#pragma once

#include <string>
#include <vector>

#include "door/door.h"

namespace tangloom::game {

struct CommandLine {
  DoorOptions door;
  std::string console;         // empty: decide from the terminals
  std::string directory;       // --dir: the game directory
  bool storeOnHangup = false;  // --hangup-score: a game cut short keeps its points
  bool help = false;
  bool version = false;
};

/// The file in the game directory whose options come before the command line's.
constexpr const char* kDefaultsFile = "tangl30.opt";

extern const char* const kUsage;

/// Reads `args` into `out` on top of what it holds: a later option overrides
/// an earlier one, and a configuration given replaces one held. False (with
/// the reason in `error`) for an unknown option, a missing value, a bad line
/// address or an option after the configuration.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

/// The words of a defaults file: white space between them, a line whose
/// first word begins with '#' left out.
std::vector<std::string> DefaultsWords(const std::string& text);

/// `commandLine` with the options of `defaultsText` beneath it: the file's
/// first, then the command line's (`args`) over them. False (with the reason)
/// when the file holds a mistake or an option that has no place there.
bool WithDefaults(const std::string& defaultsText, const std::vector<std::string>& args,
                  CommandLine& commandLine, std::string& error);

}  // namespace tangloom::game
