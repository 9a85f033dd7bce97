// A fresh game directory for a door process: a copy of the sample
// installation in a temporary directory, with the drop files a BBS writes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tangloom::e2e {

/// The source tree, and the sample installation in it.
std::string SourceDir();
std::string SampleDir();

/// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

class GameDir : public TempDir {
 public:
  /// A copy of `from` (the sample installation unless told otherwise).
  explicit GameDir(const std::string& from = SampleDir());

  /// A node's drop file and door configuration, as a BBS writes them:
  /// `node`/door.cfg names `node`/DOOR.SYS, whose caller is `caller` on
  /// COM1 (the sample's DOOR.SYS otherwise). Returns the configuration's path
  /// relative to the game directory.
  std::string RemoteNode(const std::string& node, const std::string& caller) const;
};

/// A whole file's bytes.
std::string ReadFile(const std::string& path);

/// Lines of a text file, without their CR LF or LF ends.
std::vector<std::string> Lines(const std::string& text);
/// The text with every line end made CR LF.
std::string WithCrlf(const std::vector<std::string>& lines);

/// Today's local date "MM-DD-YYYY" and month.
std::string Today();
int ThisMonth();
/// Minutes since local midnight.
int MinuteOfDay();

/// What a door may write back for `entry` minutes left, when the call ran
/// from local minute `start` to `end`: one text per minute that may have
/// been counted.
std::vector<std::string> MinutesLeftTexts(int entry, int start, int end);

/// The sample's word lists, to solve a shuffled word from its letters and clue.
class WordLists {
 public:
  explicit WordLists(const std::string& dir);
  /// The listed word with the letters of `shuffled` and the clue `clue`;
  /// empty when there is none.
  std::string Solve(const std::string& shuffled, const std::string& clue) const;
  size_t size() const { return words_.size(); }

 private:
  std::multimap<std::string, std::pair<std::string, std::string>> words_;  // letters sorted
};

}  // namespace tangloom::e2e
