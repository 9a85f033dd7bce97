// SPDX-License-Identifier: MIT
// The game directory a run works in, and the clock it reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace tangloom::util {

/// Gives one clock reading per call; TOURNY reads it before every draw.
using ClockSource = std::function<ClockReading()>;

/// The directory holding the game's data files.
class GameDir {
 public:
  /// `directory` empty: the current directory.
  explicit GameDir(std::string directory = {});

  /// A data file's path: relative names lie in the game directory, absolute
  /// ones (a sysop's bulletin path) stay as they are.
  std::string Path(std::string_view name) const;
  /// The directory itself, "." for the current one.
  std::string Directory() const;

 private:
  std::string directory_;
};

}  // namespace tangloom::util
