// SPDX-License-Identifier: MIT
// File access for both programs: the one name resolver, whole reads, atomic
// replace, appends of whole lines and the node lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tangloom {

/// The one resolver for every path either program opens. Backslashes count as
/// separators; the name is tried as given, then each component is matched
/// without regard to ASCII letter case (of several matches, the one sorting
/// first). From the first component that matches nothing on, the name is kept
/// as given (with separators converted), so a new file takes that name; a
/// relative name stays relative.
std::string ResolvePath(std::string_view name);

/// True when the resolved name is an existing file.
bool FileExists(std::string_view name);

/// The whole file's bytes. FileError 53 when it does not exist, other codes
/// for other failures.
std::string ReadWholeFile(std::string_view name);

/// The whole of a file that must be a regular file of at most `maxBytes`
/// (a drop file the BBS wrote): a device, a FIFO, a directory or a longer
/// file is a FileError naming it, and nothing waits on a FIFO's writer.
std::string ReadRegularFile(std::string_view name, size_t maxBytes);

/// Replaces the file atomically: a temporary file in the same directory,
/// flushed to disk, renamed over the old one, keeping its permissions.
/// FileError on failure, the old file then left whole. Temporary files of the
/// same file that a killed program left behind are removed once they are ten
/// minutes old (looked for at the first replace of the file in a run).
void ReplaceFile(std::string_view name, std::string_view bytes);

/// The new contents of a replacement, handed over piece by piece and written
/// out in large blocks. FileError when a write fails.
class ReplacementWriter {
 public:
  explicit ReplacementWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void Write(std::string_view bytes);
  /// `length` bytes of the open file `from`, starting at `offset`, copied by
  /// the kernel where it can. FileError (past the end) when the file is
  /// shorter.
  void CopyFrom(int from, uint64_t offset, uint64_t length);
  /// Writes what is still buffered.
  void Flush();

 private:
  int fd_;
  std::string path_;
  std::string buffer_;
};

/// ReplaceFile with contents too large to hold at once: `produce` writes them
/// (it may throw; the old file then stays as it was).
void ReplaceFileWith(std::string_view name, const std::function<void(ReplacementWriter&)>& produce);

/// ReplaceFile with the bytes of the file `source`, copied by the kernel where
/// it can: a table of any size passes through no buffer of ours.
void ReplaceFileWithCopyOf(std::string_view name, std::string_view source);

/// Appends whole lines with O_APPEND (the file is created when missing).
void AppendToFile(std::string_view name, std::string_view bytes);

/// Rewrites the start of a file in place, without truncating it: the bytes
/// after `bytes` stay as they were (fixed-record files shared with the BBS).
/// The file is created when missing.
void WriteInPlace(std::string_view name, std::string_view bytes);

/// Deletes a file; false when it did not exist.
bool DeleteFile(std::string_view name);

/// How a program waits while another one holds the node lock. flock tells
/// nobody when a lock comes free, so the lock is tried again after pauses.
class LockWaiter {
 public:
  virtual ~LockWaiter() = default;
  /// Seconds on the program's steady timeline (the bound is measured there).
  virtual double Now() = 0;
  /// Lets about `seconds` pass; the program's own timers and hang-up handling
  /// go on (they may end the program).
  virtual void Pause(double seconds) = 0;
};

/// While it lives, every NodeLock of the process waits through `waiter` (the
/// door's, with its event pump); outside of one, NodeLock sleeps on the
/// steady clock.
class LockWaitScope {
 public:
  explicit LockWaitScope(LockWaiter& waiter);
  ~LockWaitScope();
  LockWaitScope(const LockWaitScope&) = delete;
  LockWaitScope& operator=(const LockWaitScope&) = delete;

 private:
  LockWaiter* previous_;
};

/// Sleeps on the steady clock; a signal ends the sleep early.
void SleepSeconds(double seconds);

/// How long a NodeLock waits for another holder before it gives up.
inline constexpr double kNodeLockWaitSeconds = 30;

/// The advisory lock on "tangloom.lck" in a game directory, serialising every
/// read-modify-write of the shared game files between nodes. The file is
/// readable and writable by its owner only, and by the group when the game
/// directory is group-writable (nodes run as users of one group). Waits for
/// another holder for at most kNodeLockWaitSeconds, then a FileError says the
/// lock is held.
class NodeLock {
 public:
  explicit NodeLock(std::string_view directory = ".");
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace tangloom

namespace tangloom {
class RecordReader;
/// A RecordReader over the whole of the named file (FileError 53 when missing).
RecordReader ReadRecords(std::string_view name);
}  // namespace tangloom
