// SPDX-License-Identifier: MIT
// The sample installation as a game directory for a test: a copy of sample/
// in a temporary directory, with the drop file a BBS writes for a caller.
// Tests script games around known words, so by default the copy plays the
// small example set (data/example: five lists of 100 hand-made words, their
// sysop.cfg and tangloom.cat) instead of the sample's generated lists.
#pragma once

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tangloom::testing {

/// The source tree (the environment's TANGLOOM_SOURCE_DIR when set), and the
/// sample installation in it.
std::string SourceDir();
std::string SampleDir();
/// The example word lists with the sysop.cfg and tangloom.cat that fit them.
std::string ExampleDir();

/// The sample's DOOR.SYS with `caller` on line 10, every other byte as it is.
std::string SampleDoorSys(const std::string& caller);

/// Lines of a text file, without their CR LF or LF ends.
std::vector<std::string> Lines(const std::string& text);
/// The text with every line end made CR LF.
std::string WithCrlf(const std::vector<std::string>& lines);

class SampleGame : public TempDir {
 public:
  /// The sample installation with the example word lists in place of its own.
  SampleGame();
  /// An exact copy of `from`.
  explicit SampleGame(const std::string& from);

  /// DOOR.SYS of the sample with `caller` on line 10.
  void Caller(const std::string& caller) const;
  /// A node's drop file and door configuration, as a BBS writes them:
  /// `node`/door.cfg names `node`/DOOR.SYS, whose caller is `caller` on
  /// COM1 (the directory's DOOR.SYS otherwise). Returns the configuration's
  /// path relative to the game directory.
  std::string RemoteNode(const std::string& node, const std::string& caller) const;
};

}  // namespace tangloom::testing
