// SPDX-License-Identifier: MIT
#include "testing/faulty_files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tangloom::testing {

namespace {

// A replacement's temporary file ".NAME.tmpPID.N" stands for NAME.
std::string FinalName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t tmp = base.find(".tmp");
  // Only a base name with a leading dot and ".tmp" in it is turned back: "/d/.score.dat.tmp12.0"
  // gives "/d/score.dat". Other paths come back unchanged.
  if (base.size() > 1 && base[0] == '.' && tmp != std::string::npos) {
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + base.substr(1, tmp - 1);
  }
  return path;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void FaultyFileSystem::Fail(Call call, std::string nameEnd, int err, size_t room) {
  rules_.push_back({call, std::move(nameEnd), err, room});
}

// Rules are tried in the order they were added and the first match wins, so a later rule for the
// same call and name end is not reached. The pointer leads into rules_ and holds only until the
// next Fail, which may move the vector's elements.
FaultyFileSystem::Rule* FaultyFileSystem::Find(Call call, const std::string& path) {
  const std::string name = FinalName(path);
  for (Rule& rule : rules_) {
    if (rule.call == call && EndsWith(name, rule.nameEnd)) return &rule;
  }
  return nullptr;
}

// A rule is not used up by firing: each later matching call fails too. The caller returns -1 at
// once, so errno is still the rule's err when the code under test looks at it.
bool FaultyFileSystem::Fails(Call call, const std::string& path) {
  Rule* rule = Find(call, path);
  if (rule == nullptr) return false;
  ++failures_;
  errno = rule->err;
  return true;
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  if (Fails(Call::kOpen, path)) return -1;
  const int fd = FileSystem::Open(path, flags, mode);
  // Read, Write, Sync and TryLock get only a descriptor, so the path is kept here for matching
  // them to rules. Descriptors not in the map go straight to the real file system.
  if (fd >= 0) open_[fd] = path;
  return fd;
}

ssize_t FaultyFileSystem::Read(int fd, char* bytes, size_t size) {
  const auto named = open_.find(fd);
  if (named != open_.end() && Fails(Call::kRead, named->second)) return -1;
  return FileSystem::Read(fd, bytes, size);
}

ssize_t FaultyFileSystem::Write(int fd, const char* bytes, size_t size, off_t at) {
  const auto named = open_.find(fd);
  Rule* rule = named == open_.end() ? nullptr : Find(Call::kWrite, named->second);
  if (rule == nullptr) return FileSystem::Write(fd, bytes, size, at);
  if (rule->room == 0) {
    ++failures_;
    errno = rule->err;
    return -1;
  }
  // With room 10, a write of 16 bytes puts down 10 and returns 10, a short write; the next one
  // finds room 0 and fails with err.
  const size_t taken = std::min(size, rule->room);
  const ssize_t n = FileSystem::Write(fd, bytes, taken, at);
  // Room shrinks by what was really written, and it belongs to the rule, so files matching the
  // same rule share it.
  if (n > 0) rule->room -= static_cast<size_t>(n);
  return n;
}

ssize_t FaultyFileSystem::CopyRange(int, off_t*, int, size_t) {
  errno = ENOSYS;  // every byte through Write, where the faults are
  return -1;
}

int FaultyFileSystem::Sync(int fd) {
  const auto named = open_.find(fd);
  if (named != open_.end() && Fails(Call::kSync, named->second)) return -1;
  return FileSystem::Sync(fd);
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  // The target's name is matched, not the source's.
  if (Fails(Call::kRename, to)) return -1;
  return FileSystem::Rename(from, to);
}

int FaultyFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  if (Fails(Call::kMakeDirectory, path)) return -1;
  return FileSystem::MakeDirectory(path, mode);
}

int FaultyFileSystem::Close(int fd) {
  // The system may give the same number to a later open, so the old path must not stay behind.
  open_.erase(fd);
  return FileSystem::Close(fd);
}

int FaultyFileSystem::TryLock(int fd) {
  const auto named = open_.find(fd);
  if (named != open_.end() && Fails(Call::kLock, named->second)) return -1;
  return FileSystem::TryLock(fd);
}

}  // namespace tangloom::testing
