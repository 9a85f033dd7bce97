// SPDX-License-Identifier: MIT
// Temporary directories for tests: made fresh, removed with everything in them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tangloom::testing {

/// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The path of `name` in the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  /// Writes a file (bytes as given), making the directories it is in.
  void Write(const std::string& name, std::string_view bytes) const;
  /// The file's bytes; throws when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

/// A temporary directory that is the current directory for the object's
/// life: the programs name their files relative to it.
class TempWorkDir : public TempDir {
 public:
  TempWorkDir();
  ~TempWorkDir();

 private:
  std::string previous_;
};

/// A whole file's bytes; throws when it cannot be read.
std::string ReadFile(const std::string& path);
/// A whole file's bytes; nullopt when it cannot be read (is not there).
std::optional<std::string> ReadFileIfThere(const std::string& path);
/// Writes a whole file (bytes as given), making the directories it is in;
/// throws when it cannot.
void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace tangloom::testing
