// SPDX-License-Identifier: MIT
#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "common/failure.h"
#include "common/textrec.h"

namespace tangloom {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool AsciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of `directory` whose name equals `component` without regard to
// ASCII letter case; of several, the one sorting first. Empty when none.
std::string FindFolded(const std::string& directory, const std::string& component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (AsciiEqualFold(entryName, component) && (best.empty() || entryName < best)) {
      best = entryName;
    }
  }
  closedir(dir);
  return best;
}

std::string Join(const std::string& prefix, const std::string& component) {
  if (prefix.empty()) return component;
  if (prefix.back() == '/') return prefix + component;
  return prefix + "/" + component;
}

std::string ParentDirectory(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Write every byte, retrying after interruptions and short writes; `written`
// counts the bytes that went out.
bool WriteAll(int fd, std::string_view bytes, size_t* written = nullptr) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = CurrentFileSystem().Write(fd, bytes.data() + done, bytes.size() - done, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written != nullptr) *written = done;
      return false;
    }
    if (n == 0) {  // no room, and no error said
      errno = ENOSPC;
      if (written != nullptr) *written = done;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return true;
}

// A file descriptor closed at scope exit unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) CurrentFileSystem().Close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes now; false (errno set) when the close reports a failure.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return CurrentFileSystem().Close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

// `mode` is the temporary's mode from its creation on: nobody the old file
// keeps out may open it meanwhile.
int OpenTemporary(const std::string& directory, const std::string& base, mode_t mode,
                  std::string* tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempPath = Join(directory, "." + base + ".tmp" + std::to_string(getpid()) + "." +
                                    std::to_string(counter++));
    int fd = CurrentFileSystem().Open(*tempPath,
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A program killed between writing its temporary file and renaming it leaves
// the file behind; one untouched for this long is no replace in progress.
constexpr time_t kStaleTemporarySeconds = 600;

// Removes the temporary files of earlier replaces of `base` that never came
// to their rename. Once per run for each file: a killed program's leftovers
// are still cleared by the next run, without a scan of the directory in every
// replace.
void RemoveStaleTemporaries(const std::string& directory, const std::string& base) {
  struct Scanned {
    dev_t device;
    ino_t inode;
    std::string base;
  };
  static std::vector<Scanned> scanned;
  struct stat where;
  if (stat(directory.c_str(), &where) != 0) return;
  for (const Scanned& done : scanned) {
    if (done.device == where.st_dev && done.inode == where.st_ino && done.base == base) return;
  }
  scanned.push_back({where.st_dev, where.st_ino, base});
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + base + ".tmp";
  const time_t now = time(nullptr);
  while (dirent* entry = readdir(dir)) {
    if (std::string_view(entry->d_name).substr(0, prefix.size()) != prefix) continue;
    const std::string path = Join(directory, entry->d_name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime > kStaleTemporarySeconds) {
      CurrentFileSystem().Unlink(path);
    }
  }
  closedir(dir);
}

// A program without an event pump sleeps on the steady clock.
class SleepingWaiter final : public LockWaiter {
 public:
  double Now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  void Pause(double seconds) override { SleepSeconds(seconds); }
};

FileSystem gPosixFiles;
FileSystem* gFiles = &gPosixFiles;

// The pauses between tries grow from the first to the last: a lock held for
// a moment is taken at once, a long hold costs no CPU.
constexpr double kFirstLockPause = 0.001;
constexpr double kLongestLockPause = 0.05;

// Owner only; the group too where the game directory is the group's.
mode_t LockFileMode(const std::string& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) == 0 && (st.st_mode & S_IWGRP) != 0) return 0660;
  return 0600;
}

void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // some file systems cannot sync a directory; the rename stands
  close(fd);
}

}  // namespace

std::string ResolvePath(std::string_view name) {
  std::string given(name);
  for (char& c : given) {
    if (c == '\\') c = '/';
  }
  if (given.empty() || Exists(given)) return given;

  std::vector<std::string> components;
  size_t start = 0;
  while (start <= given.size()) {
    size_t slash = given.find('/', start);
    if (slash == std::string::npos) slash = given.size();
    if (slash > start) components.push_back(given.substr(start, slash - start));
    start = slash + 1;
  }

  std::string resolved = given[0] == '/' ? "/" : "";
  bool matching = true;
  for (const std::string& component : components) {
    std::string next = Join(resolved, component);
    if (matching && component != "." && component != ".." && !Exists(next)) {
      std::string found = FindFolded(resolved.empty() ? "." : resolved, component);
      if (found.empty()) {
        matching = false;  // this and the rest take the name as given
      } else {
        next = Join(resolved, found);
      }
    }
    resolved = next;
  }
  return resolved;
}

bool FileExists(std::string_view name) {
  struct stat st;
  return stat(ResolvePath(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// Every byte up to the end of the open file; `check` sees each new size first.
std::string ReadToEnd(int fd, const std::string& path, size_t expected,
                      const std::function<void(size_t)>& check) {
  std::string bytes;
  bytes.reserve(expected);
  char buf[65536];
  for (;;) {
    const ssize_t n = CurrentFileSystem().Read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path);
    }
    if (n == 0) return bytes;
    check(bytes.size() + static_cast<size_t>(n));
    bytes.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

namespace {

[[noreturn]] void ThrowTooLong(const std::string& path, size_t maxBytes) {
  throw FileError(ErrorCode::kPathFileAccess, path, "",
                  "longer than " + std::to_string(maxBytes) + " bytes");
}

// The whole of the open file, held to `maxBytes` even while it grows.
std::string ReadOpenFile(int fd, const std::string& path, size_t maxBytes) {
  struct stat st;
  if (fstat(fd, &st) != 0) ThrowFileError(errno, path);
  if (S_ISDIR(st.st_mode)) ThrowFileError(EISDIR, path);
  const bool regular = S_ISREG(st.st_mode);
  if (regular && static_cast<uintmax_t>(st.st_size) > maxBytes) ThrowTooLong(path, maxBytes);
  const size_t expected = regular && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  return ReadToEnd(fd, path, expected, [&](size_t size) {
    if (size > maxBytes) ThrowTooLong(path, maxBytes);
  });
}

}  // namespace

std::string ReadRegularFile(std::string_view name, size_t maxBytes) {
  std::string path = ResolvePath(name);
  // Non-blocking: opening a FIFO must not wait for its writer.
  int raw = CurrentFileSystem().Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (raw < 0) ThrowFileError(errno, path);
  Descriptor fd(raw);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) ThrowFileError(errno, path);
  if (!S_ISREG(st.st_mode)) {
    throw FileError(ErrorCode::kPathFileAccess, path, "", "not a regular file");
  }
  return ReadOpenFile(fd.get(), path, maxBytes);
}

std::string ReadWholeFile(std::string_view name, size_t maxBytes) {
  std::string path = ResolvePath(name);
  int raw = CurrentFileSystem().Open(path, O_RDONLY | O_CLOEXEC, 0);
  if (raw < 0) ThrowFileError(errno, path);
  Descriptor fd(raw);
  return ReadOpenFile(fd.get(), path, maxBytes);
}

namespace {

std::string KindOfFile(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A link the running user or root made: the sysop's own, followed as before.
// Another user who can write the directory may plant links but gains nothing
// from ours.
bool TrustedLink(const struct stat& link) {
  return link.st_uid == geteuid() || link.st_uid == 0;
}

// The file a trusted link names, or nothing when `path` is no link we follow.
std::optional<std::string> FollowedLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !TrustedLink(st)) return {};
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) return {};
  return std::string(real);
}

}  // namespace

NotAFileError::NotAFileError(const std::string& path, const std::string& kind, bool directory)
    : FileError(ErrorCode::kPathFileAccess, path, "",
                BaseName(path) + " is " + kind + ", not a " + (directory ? "directory" : "file")) {}

int OpenForWriting(const std::string& given, int flags, mode_t mode) {
  std::string path = given;
  if (std::optional<std::string> target = FollowedLink(path)) path = *target;
  const int raw =
      CurrentFileSystem().Open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (raw < 0) {
    const int err = errno;
    struct stat st;
    // ELOOP: a link; ENXIO: a FIFO nobody reads; EISDIR, EWOULDBLOCK and the
    // like: something else that is no file.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      throw NotAFileError(given, KindOfFile(st.st_mode));
    }
    ThrowFileError(err, given);
  }
  Descriptor fd(raw);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) ThrowFileError(errno, given);
  if (!S_ISREG(st.st_mode)) throw NotAFileError(given, KindOfFile(st.st_mode));
  // Blocking again: a regular file never waits, and the writes stay whole.
  const int status = fcntl(fd.get(), F_GETFL);
  if (status >= 0) fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
  return fd.Release();
}

constexpr size_t kWriteBlock = 1 << 18;

void ReplacementWriter::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kWriteBlock) Flush();
  if (bytes.size() >= kWriteBlock) {
    if (!WriteAll(fd_, bytes)) ThrowFileError(errno, path_);
    return;
  }
  buffer_.append(bytes);
}

void ReplacementWriter::CopyFrom(int from, uint64_t offset, uint64_t length) {
  Flush();
  off_t at = static_cast<off_t>(offset);
  while (length > 0) {
    const ssize_t n = files_.CopyRange(from, &at, fd_, length);
    if (n > 0) {
      length -= static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) throw FileError(ErrorCode::kInputPastEnd, path_);
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      ThrowFileError(errno, path_);
    }
    // A file system that cannot: through a buffer.
    std::string block(std::min<uint64_t>(length, kWriteBlock), '\0');
    while (length > 0) {
      const ssize_t got = pread(from, block.data(), std::min<uint64_t>(block.size(), length), at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ThrowFileError(errno, path_);
      if (got == 0) throw FileError(ErrorCode::kInputPastEnd, path_);
      if (!WriteAll(fd_, std::string_view(block.data(), static_cast<size_t>(got)))) {
        ThrowFileError(errno, path_);
      }
      at += got;
      length -= static_cast<uint64_t>(got);
    }
  }
}

void ReplacementWriter::Flush() {
  if (!WriteAll(fd_, buffer_)) ThrowFileError(errno, path_);
  buffer_.clear();
}

void ReplaceFile(std::string_view name, std::string_view bytes) {
  ReplaceFileWith(name, [&](ReplacementWriter& out) { out.Write(bytes); });
}

void ReplaceFileWithCopyOf(std::string_view name, std::string_view source) {
  const std::string from = ResolvePath(source);
  const int raw = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) ThrowFileError(errno, from);
  Descriptor fd(raw);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) ThrowFileError(errno, from);
  ReplaceFileWith(name, [&](ReplacementWriter& out) {
    out.CopyFrom(fd.get(), 0, static_cast<uint64_t>(st.st_size));
  });
}

namespace {

// The directory a replacement writes its temporary into: a link of another
// user there (a planted "history") would carry the file out of the game
// directory.
void CheckReplaceDirectory(const std::string& directory) {
  struct stat st;
  if (lstat(directory.c_str(), &st) != 0) return;  // the open names the failure
  if (S_ISLNK(st.st_mode) && !TrustedLink(st))
    throw NotAFileError(directory, KindOfFile(st.st_mode), true);
}

}  // namespace

void ReplaceFileWith(std::string_view name,
                     const std::function<void(ReplacementWriter&)>& produce) {
  FileSystem& files = CurrentFileSystem();
  std::string path = ResolvePath(name);
  // The sysop's own link: the file it names is replaced. Another user's
  // link is replaced itself; the file it names is left alone.
  if (std::optional<std::string> target = FollowedLink(path)) path = *target;
  struct stat old;
  bool hadOld = lstat(path.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) ThrowFileError(EISDIR, path);
  if (hadOld && !S_ISREG(old.st_mode)) hadOld = false;  // nothing of it is kept

  const std::string directory = ParentDirectory(path);
  CheckReplaceDirectory(directory);
  RemoveStaleTemporaries(directory, BaseName(path));
  mode_t mode = hadOld ? old.st_mode & 0777 : 0666;
  // Until it is given the old file's owner and group, the temporary is ours:
  // only our own bits may stand.
  if (hadOld && (old.st_uid != geteuid() || old.st_gid != getegid())) mode &= 0700;
  std::string tempPath;
  int raw = OpenTemporary(directory, BaseName(path), mode, &tempPath);
  if (raw < 0) ThrowFileError(errno, path);
  Descriptor fd(raw);
  auto fail = [&](int err) {
    files.Unlink(tempPath);
    ThrowFileError(err, path);
  };
  if (hadOld) {
    // Best effort: a file of another owner is still replaced, with our ownership.
    if (fchown(fd.get(), old.st_uid, old.st_gid) != 0) errno = 0;
    if (fchmod(fd.get(), old.st_mode & 07777) != 0) errno = 0;
  }
  try {
    ReplacementWriter out(files, fd.get(), path);
    produce(out);
    out.Flush();
  } catch (...) {
    files.Unlink(tempPath);
    throw;
  }
  if (files.Sync(fd.get()) != 0 && errno != EINVAL) fail(errno);
  if (!fd.Close()) fail(errno);
  if (files.Rename(tempPath, path) != 0) fail(errno);
  SyncDirectory(directory);
}

namespace {

// Appends to the open file; a disk that fills up in the middle of the line
// leaves part of it: taken back, so the file keeps whole lines (unless
// another writer came after).
void AppendOpen(int fd, const std::string& path, std::string_view bytes) {
  struct stat before;
  if (fstat(fd, &before) != 0) ThrowFileError(errno, path);
  size_t written = 0;
  if (!WriteAll(fd, bytes, &written)) {
    const int err = errno;
    struct stat after;
    if (written > 0 && fstat(fd, &after) == 0 &&
        after.st_size == before.st_size + static_cast<off_t>(written) &&
        ftruncate(fd, before.st_size) != 0) {
      errno = 0;
    }
    ThrowFileError(err, path);
  }
}

}  // namespace

void AppendToFile(std::string_view name, std::string_view bytes) {
  const std::string path = ResolvePath(name);
  Descriptor fd(OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0666));
  AppendOpen(fd.get(), path, bytes);
  if (!fd.Close()) ThrowFileError(errno, path);
}

void AppendToLog(std::string_view name, std::string_view bytes, uint64_t turnOverBytes) {
  const std::string path = ResolvePath(name);
  Descriptor fd(OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0666));
  struct stat st;
  if (fstat(fd.get(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= turnOverBytes) {
    // Of several nodes at the size at once, one turns it over: the others
    // find the name holding another file and write to that.
    struct stat named;
    if (flock(fd.get(), LOCK_EX) == 0 && lstat(path.c_str(), &named) == 0 &&
        named.st_ino == st.st_ino && named.st_dev == st.st_dev) {
      CurrentFileSystem().Rename(path, path + ".1");
    }
    flock(fd.get(), LOCK_UN);
    Descriptor fresh(OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0666));
    AppendOpen(fresh.get(), path, bytes);
    if (!fresh.Close()) ThrowFileError(errno, path);
    return;
  }
  AppendOpen(fd.get(), path, bytes);
  if (!fd.Close()) ThrowFileError(errno, path);
}

void WriteInPlace(std::string_view name, std::string_view bytes) {
  const std::string path = ResolvePath(name);
  Descriptor fd(OpenForWriting(path, O_WRONLY | O_CREAT, 0666));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = CurrentFileSystem().Write(fd.get(), bytes.data() + done, bytes.size() - done,
                                          static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path);
    }
    if (n == 0) ThrowFileError(ENOSPC, path);
    done += static_cast<size_t>(n);
  }
  if (!fd.Close()) ThrowFileError(errno, path);
}

bool DeleteFile(std::string_view name) {
  std::string path = ResolvePath(name);
  if (CurrentFileSystem().Unlink(path) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  ThrowFileError(errno, path);
}

void MakeDirectory(std::string_view name) {
  const std::string path = ResolvePath(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !TrustedLink(st)) {
    // A link of another user holds nothing of ours: the directory takes its place.
    if (CurrentFileSystem().Unlink(path) != 0 && errno != ENOENT) ThrowFileError(errno, path);
  }
  if (CurrentFileSystem().MakeDirectory(path, 0777) != 0 && errno != EEXIST) {
    ThrowFileError(errno, path);
  }
  if (stat(path.c_str(), &st) != 0) ThrowFileError(errno, path);
  if (S_ISREG(st.st_mode)) ThrowFileError(ENOTDIR, path);
  if (!S_ISDIR(st.st_mode)) throw NotAFileError(path, KindOfFile(st.st_mode), true);
}

int FileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return open(path.c_str(), flags, mode);
}

ssize_t FileSystem::Read(int fd, char* bytes, size_t size) {
  return read(fd, bytes, size);
}

ssize_t FileSystem::Write(int fd, const char* bytes, size_t size, off_t at) {
  return at < 0 ? write(fd, bytes, size) : pwrite(fd, bytes, size, at);
}

ssize_t FileSystem::CopyRange(int from, off_t* at, int to, size_t size) {
  return copy_file_range(from, at, to, nullptr, size, 0);
}

int FileSystem::Sync(int fd) {
  return fsync(fd);
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}

int FileSystem::Unlink(const std::string& path) {
  return unlink(path.c_str());
}

int FileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  return mkdir(path.c_str(), mode);
}

int FileSystem::Close(int fd) {
  return close(fd);
}

int FileSystem::TryLock(int fd) {
  return flock(fd, LOCK_EX | LOCK_NB);
}

FileSystem& CurrentFileSystem() {
  return *gFiles;
}

FileSystemScope::FileSystemScope(FileSystem& files) : previous_(gFiles) {
  gFiles = &files;
}

FileSystemScope::~FileSystemScope() {
  gFiles = previous_;
}

LockWaiter& SleepingLockWaiter() {
  static SleepingWaiter waiter;
  return waiter;
}

namespace {

// The lock file, opened; a FIFO or another user's link planted under its
// name is removed first (the lock file holds no data).
int OpenLockFile(const std::string& path, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    try {
      return OpenForWriting(path, O_RDWR | O_CREAT, mode);
    } catch (const NotAFileError&) {
      struct stat st;
      if (attempt > 0 || lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) throw;
      if (CurrentFileSystem().Unlink(path) != 0 && errno != ENOENT) ThrowFileError(errno, path);
    }
  }
}

}  // namespace

NodeLock::NodeLock(std::string_view directory, LockWaiter& waiter) {
  std::string dir = ResolvePath(directory.empty() ? "." : directory);
  std::string path = ResolvePath(Join(dir, "tangloom.lck"));
  const mode_t mode = LockFileMode(dir);
  Descriptor fd(OpenLockFile(path, mode));
  // Whoever can open the file can hold the lock: the umask may not take the
  // group's bits, and a lock file left open to others is closed to them.
  struct stat st;
  if (fstat(fd.get(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0777) != mode &&
      fchmod(fd.get(), mode) != 0) {
    errno = 0;
  }
  double giveUpAt = -1;
  double pause = kFirstLockPause;
  while (CurrentFileSystem().TryLock(fd.get()) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowFileError(errno, path);
    const double now = waiter.Now();
    if (giveUpAt < 0) {
      giveUpAt = now + kNodeLockWaitSeconds;
    } else if (now >= giveUpAt) {
      throw FileError(ErrorCode::kPermissionDenied, path,
                      "Lock held by another program: " + BaseName(path),
                      "lock held by another program for " +
                          std::to_string(static_cast<int>(kNodeLockWaitSeconds)) + " seconds");
    }
    waiter.Pause(std::min(pause, giveUpAt - now));
    pause = std::min(pause * 2, kLongestLockPause);
  }
  fd_ = fd.Release();
}

NodeLock::~NodeLock() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    CurrentFileSystem().Close(fd_);
  }
}

void SleepSeconds(double seconds) {
  if (!(seconds > 0)) return;
  const auto whole = static_cast<time_t>(seconds);
  timespec ts{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
  nanosleep(&ts, nullptr);  // a signal cuts it short; the caller looks at it
}

RecordReader ReadRecords(std::string_view name, size_t maxBytes) {
  return RecordReader(ReadWholeFile(name, maxBytes), std::string(name));
}

}  // namespace tangloom
