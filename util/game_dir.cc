// SPDX-License-Identifier: MIT
#include "util/game_dir.h"

#include <utility>

namespace tangloom::util {

// Joins data file names to one fixed directory, leaving absolute names alone and standing for the
// current directory when it was given none.
GameDir::GameDir(std::string directory) : directory_(std::move(directory)) {}

std::string GameDir::Path(std::string_view name) const {
  // Backslashes are separators too, so "\bbs\x" is absolute.
  bool absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
  if (directory_.empty() || absolute) return std::string(name);
  // A directory given with its slash, such as "game/", does not get a second one.
  if (directory_.back() == '/') return directory_ + std::string(name);
  return directory_ + "/" + std::string(name);
}

std::string GameDir::Directory() const {
  return directory_.empty() ? "." : directory_;
}

}  // namespace tangloom::util
