// SPDX-License-Identifier: MIT
// The file system of an in-process test that fails chosen calls on chosen
// files: a full disk part-way through a write, a read-only file system at the
// open, a failed flush or rename. Every writer's failure path runs through the
// same code as on a real disk, without a mount or a preloaded layer.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "common/files.h"

namespace tangloom::testing {

class FaultyFileSystem : public FileSystem {
 public:
  enum class Call { kOpen, kRead, kWrite, kSync, kRename, kMakeDirectory, kLock };

  /// The calls of `call` on a file whose name ends in `nameEnd` (the final
  /// name of a replacement, whose temporary file bears it too) fail with
  /// `err`. A write first lets `room` bytes of the file through, in all, as
  /// a disk that fills up does.
  void Fail(Call call, std::string nameEnd, int err, size_t room = 0);
  /// How many calls were failed.
  int failures() const { return failures_; }

  int Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, char* bytes, size_t size) override;
  ssize_t Write(int fd, const char* bytes, size_t size, off_t at) override;
  ssize_t CopyRange(int from, off_t* at, int to, size_t size) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path, mode_t mode) override;
  int Close(int fd) override;
  int TryLock(int fd) override;

 private:
  struct Rule {
    Call call;
    std::string nameEnd;
    int err;
    size_t room;
  };
  /// The rule for `call` on `path`, or nullptr.
  Rule* Find(Call call, const std::string& path);
  bool Fails(Call call, const std::string& path);

  std::vector<Rule> rules_;
  std::map<int, std::string> open_;  // the path of each descriptor it opened
  int failures_ = 0;
};

}  // namespace tangloom::testing
