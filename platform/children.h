// SPDX-License-Identifier: MIT
// Child programs: the companion utility and the sysop's shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tangloom {

class Console;

class ChildRunner {
 public:
  virtual ~ChildRunner() = default;
  /// Runs "tglaux MODE" without a shell in the current directory and waits for
  /// it; its result is not examined by the door.
  virtual void RunUtility(const std::string& mode) = 0;
  /// The sysop's interactive shell ($SHELL, else /bin/sh) on the console.
  virtual void RunShell() = 0;
};

/// The real runner: tglaux beside the running executable (/proc/self/exe),
/// else the first on PATH; output to the console's terminal or /dev/null,
/// never to the caller's line; the console suspended meanwhile.
std::unique_ptr<ChildRunner> MakeProcessRunner(Console& console);

}  // namespace tangloom
