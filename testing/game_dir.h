// SPDX-License-Identifier: MIT
// Game directories for tests, each in a temporary directory of its own: the
// file operations every test needs, and the set-ups tests start from (the
// sample installation, or a copy of another directory).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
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

/// A game directory in a temporary directory, removed with everything in it
/// at the end. Names are relative to the game directory.
class GameDir {
 public:
  /// An empty one: the temporary directory itself, or `sub` in it, which
  /// leaves room beside it for what is not the game's (fault logs, mounts).
  explicit GameDir(const std::string& sub = "");
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  /// The game directory itself.
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  /// A file of the temporary directory, beside the game directory.
  std::string Outside(const std::string& name) const { return root_.File(name); }

  /// Writes a file (bytes as given), making the directories it is in.
  void Write(const std::string& name, std::string_view bytes) const;
  /// The file's bytes; throws when it cannot be read.
  std::string Read(const std::string& name) const;
  std::optional<std::string> ReadIfThere(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;
  /// Copies of the files `names` of the directory `from`.
  void CopyFrom(const std::string& from, std::initializer_list<const char*> names) const;

  /// "sysop.cfg" with these values and the sample's bulletin names.
  void Configure(int puzzles, int resetMonth, const std::string& tournamentFlag = "N",
                 int wordsPerList = 100) const;
  /// DOOR.SYS of the sample with `caller` on line 10.
  void Caller(const std::string& caller) const;
  /// The directory's DOOR.SYS for a remote call by `caller`: line 1
  /// "COM1:", line 10 `caller`, the rest as it is.
  std::string RemoteDoorSys(const std::string& caller) const;
  /// A node's drop file and door configuration, as a BBS writes them:
  /// `node`/door.cfg names `node`/DOOR.SYS, whose caller is `caller` on
  /// COM1 (the directory's DOOR.SYS otherwise). Returns the configuration's
  /// path relative to the game directory.
  std::string RemoteNode(const std::string& node, const std::string& caller) const;
  /// Files other than those a game directory is installed with and the data
  /// files the programs keep: temporary files of an interrupted replace.
  std::vector<std::string> Leftovers() const;

 private:
  TempDir root_;
  std::string path_;
};

/// The sample installation as a game directory. Tests script games around
/// known words, so by default the copy plays the small example set
/// (data/example: five lists of 100 hand-made words, their sysop.cfg and
/// tangloom.cat) instead of the sample's generated lists.
class SampleGame : public GameDir {
 public:
  /// The sample installation with the example word lists in place of its own.
  SampleGame();
  /// An exact copy of `from`.
  explicit SampleGame(const std::string& from);
};

}  // namespace tangloom::testing
