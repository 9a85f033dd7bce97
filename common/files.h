// SPDX-License-Identifier: MIT
// File access for both programs: the one name resolver, whole reads, atomic
// replace, appends of whole lines and the node lock.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"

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
/// for other failures; a FileError naming the file when it holds more than
/// `maxBytes`.
std::string ReadWholeFile(std::string_view name, size_t maxBytes = SIZE_MAX);

/// The bound of the files the programs read whole (configurations, screens):
/// a name that is a device, or a file grown by mistake, costs no memory.
inline constexpr size_t kMostWholeFileBytes = 1 << 20;

/// The whole of a file that must be a regular file of at most `maxBytes`
/// (a drop file the BBS wrote): a device, a FIFO, a directory or a longer
/// file is a FileError naming it, and nothing waits on a FIFO's writer.
std::string ReadRegularFile(std::string_view name, size_t maxBytes);

/// Replaces the file atomically: a temporary file in the same directory,
/// flushed to disk, renamed over the old one, keeping its permissions.
/// FileError on failure, the old file then left whole. Temporary files of the
/// same file that a killed program left behind are removed once they are ten
/// minutes old (looked for at the first replace of the file in a run).
/// A symbolic link in the name's last component is replaced itself, never
/// the file it names, unless it is our own (see OpenForWriting).
void ReplaceFile(std::string_view name, std::string_view bytes);

class FileSystem;

/// The new contents of a replacement, handed over piece by piece and written
/// out in large blocks. FileError when a write fails.
class ReplacementWriter {
 public:
  ReplacementWriter(FileSystem& files, int fd, std::string path)
      : files_(files), fd_(fd), path_(std::move(path)) {}
  void Write(std::string_view bytes);
  /// `length` bytes of the open file `from`, starting at `offset`, copied by
  /// the kernel where it can. FileError (past the end) when the file is
  /// shorter.
  void CopyFrom(int from, uint64_t offset, uint64_t length);
  /// Writes what is still buffered.
  void Flush();

 private:
  FileSystem& files_;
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
/// NotAFileError when the name is a FIFO, a device, a directory or a link of
/// another user.
void AppendToFile(std::string_view name, std::string_view bytes);

/// AppendToFile for a log that turns over: once the file has reached
/// `turnOverBytes`, it is renamed to NAME.1 (the one old copy kept) and the
/// line starts a new file.
void AppendToLog(std::string_view name, std::string_view bytes, uint64_t turnOverBytes);

/// Rewrites the start of a file in place, without truncating it: the bytes
/// after `bytes` stay as they were (fixed-record files shared with the BBS).
/// The file is created when missing.
void WriteInPlace(std::string_view name, std::string_view bytes);

/// Deletes a file; false when it did not exist.
bool DeleteFile(std::string_view name);

/// Makes the directory when there is none; FileError when the name is taken
/// by something that is no directory (a link of another user included).
void MakeDirectory(std::string_view name);

/// A name of the game or node directory that a program writes but that is no
/// regular file (or directory): "tangloom.err is a FIFO, not a file".
class NotAFileError : public FileError {
 public:
  NotAFileError(const std::string& path, const std::string& kind, bool directory = false);
  bool namesItself() const override { return true; }
};

/// Opens `path` for writing (flags O_WRONLY or O_RDWR, with O_APPEND or
/// O_CREAT as wanted) without following a symbolic link in its last
/// component and without waiting on a FIFO: what is opened must be a regular
/// file, else NotAFileError. A link that belongs to the running user or to
/// root was made by the sysop and is followed; one of another user, who can
/// write the directory but not the file it names, is not. Other failures are
/// FileError.
int OpenForWriting(const std::string& path, int flags, mode_t mode);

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

/// Sleeps on the steady clock; a signal ends the sleep early.
void SleepSeconds(double seconds);

/// A LockWaiter that sleeps on the steady clock (a program without a pump).
LockWaiter& SleepingLockWaiter();

/// The system calls behind every operation above. The POSIX ones are the
/// default; a test puts a FileSystem of its own in their place (through
/// FileSystemScope) to fail chosen calls on chosen files and see each
/// writer's failure path, in-process. Each returns what its system call
/// returns, with errno set.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, char* bytes, size_t size);
  /// write(2) at the file's offset, or pwrite(2) at `at` when it is not -1.
  virtual ssize_t Write(int fd, const char* bytes, size_t size, off_t at);
  /// copy_file_range(2); a FileSystem that returns -1 with ENOSYS has the
  /// copy made through Write.
  virtual ssize_t CopyRange(int from, off_t* at, int to, size_t size);
  virtual int Sync(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);
  virtual int MakeDirectory(const std::string& path, mode_t mode);
  virtual int Close(int fd);
  /// flock(2) with LOCK_EX | LOCK_NB.
  virtual int TryLock(int fd);
};

/// The FileSystem every operation above uses now.
FileSystem& CurrentFileSystem();

/// While it lives, every file operation goes through `files`.
class FileSystemScope {
 public:
  explicit FileSystemScope(FileSystem& files);
  ~FileSystemScope();
  FileSystemScope(const FileSystemScope&) = delete;
  FileSystemScope& operator=(const FileSystemScope&) = delete;

 private:
  FileSystem* previous_;
};

/// How long a NodeLock waits for another holder before it gives up.
inline constexpr double kNodeLockWaitSeconds = 30;

/// The advisory lock on "tangloom.lck" in a game directory, serialising every
/// read-modify-write of the shared game files between nodes. The file is
/// readable and writable by its owner only, and by the group when the game
/// directory is group-writable (nodes run as users of one group). Waits for
/// another holder for at most kNodeLockWaitSeconds through `waiter`, then a
/// FileError says the lock is held. Something other than a regular file
/// planted under the lock's name (a FIFO, a link of another user) holds
/// nothing: it is removed and the lock file made anew.
class NodeLock {
 public:
  explicit NodeLock(std::string_view directory = ".", LockWaiter& waiter = SleepingLockWaiter());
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
RecordReader ReadRecords(std::string_view name, size_t maxBytes = SIZE_MAX);
}  // namespace tangloom
