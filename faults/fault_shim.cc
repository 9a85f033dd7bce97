// SPDX-License-Identifier: MIT
// A file layer for the fault tests, loaded with LD_PRELOAD into the real
// programs: chosen operations on chosen files fail with a chosen errno, the
// way a full disk or a read-only directory makes them fail.
//
//   TANGLOOM_FAULTS     OP:NAME:ERRNO[:SKIP] items separated by ';'
//     OP     open    an open that writes or creates the file
//            write   write or pwrite to a file opened for writing
//            short   the same, but the first failing write stores half its
//                    bytes first, as a disk that fills up in the middle
//            rename  a rename onto the file
//            unlink  removing the file
//            fsync   fsync or fdatasync of a file opened for writing
//     NAME   the last path component, without regard to letter case; the
//            temporary file of an atomic replace (".NAME.tmp...") matches too;
//            "*" matches every path outside /dev and /proc
//     ERRNO  ENOSPC, EROFS, EIO, EDQUOT, EACCES or EFBIG
//     SKIP   matching operations let through before the failures start
//   TANGLOOM_FAULT_LOG  gains the line "OP PATH" for each failure made, so a
//                       test knows its fault was reached
//   TANGLOOM_CREATE_LOG gains the line "MODE PATH" (the mode in octal) for
//                       each file an open creates, with the mode it has the
//                       moment it exists
//
// Time is the clock layer's (testing/clock_layer.cc), preloaded beside this.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Op { kOpen, kWrite, kShort, kRename, kUnlink, kFsync };

struct Fault {
  Op op;
  char name[256];
  int err;
  long skip;
  bool shortDone;
};

constexpr int kMostFaults = 16;
constexpr int kMostFds = 4096;

Fault faults[kMostFaults];
int faultCount = 0;
// Per descriptor opened for writing: a bit for each fault whose name it matched.
unsigned markedFds[kMostFds];
bool loaded = false;

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using RenameFn = int (*)(const char*, const char*);
using RenameatFn = int (*)(int, const char*, int, const char*);
using UnlinkFn = int (*)(const char*);
using UnlinkatFn = int (*)(int, const char*, int);
using FdFn = int (*)(int);

int ErrnoByName(const char* name) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EROFS", EROFS},   {"EIO", EIO},
                {"EDQUOT", EDQUOT}, {"EACCES", EACCES}, {"EFBIG", EFBIG}};
  for (const auto& entry : kNames) {
    if (std::strcmp(entry.name, name) == 0) return entry.value;
  }
  return EIO;
}

bool OpByName(const char* name, Op* op) {
  static const struct {
    const char* name;
    Op op;
  } kOps[] = {{"open", kOpen},     {"write", kWrite},   {"short", kShort},
              {"rename", kRename}, {"unlink", kUnlink}, {"fsync", kFsync}};
  for (const auto& entry : kOps) {
    if (std::strcmp(entry.name, name) == 0) {
      *op = entry.op;
      return true;
    }
  }
  return false;
}

void Load() {
  if (loaded) return;
  loaded = true;
  const char* wanted = std::getenv("TANGLOOM_FAULTS");
  if (wanted == nullptr) return;
  char copy[4096];
  std::snprintf(copy, sizeof copy, "%s", wanted);
  char* itemSave = nullptr;
  for (char* item = strtok_r(copy, ";", &itemSave); item != nullptr && faultCount < kMostFaults;
       item = strtok_r(nullptr, ";", &itemSave)) {
    char* partSave = nullptr;
    const char* op = strtok_r(item, ":", &partSave);
    const char* name = strtok_r(nullptr, ":", &partSave);
    const char* err = strtok_r(nullptr, ":", &partSave);
    const char* skip = strtok_r(nullptr, ":", &partSave);
    Fault& fault = faults[faultCount];
    if (op == nullptr || name == nullptr || !OpByName(op, &fault.op)) continue;
    std::snprintf(fault.name, sizeof fault.name, "%s", name);
    fault.err = err != nullptr ? ErrnoByName(err) : EIO;
    fault.skip = skip != nullptr ? std::atol(skip) : 0;
    fault.shortDone = false;
    ++faultCount;
  }
}

bool FoldedEqual(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool NameMatches(const Fault& fault, const char* path) {
  if (path == nullptr) return false;
  if (std::strcmp(fault.name, "*") == 0) {
    return std::strncmp(path, "/dev/", 5) != 0 && std::strncmp(path, "/proc/", 6) != 0;
  }
  const char* slash = std::strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  const size_t n = std::strlen(fault.name);
  const size_t baseLength = std::strlen(base);
  if (baseLength == n && FoldedEqual(base, fault.name, n)) return true;
  // The temporary file an atomic replace writes first.
  return baseLength > n + 5 && base[0] == '.' && FoldedEqual(base + 1, fault.name, n) &&
         std::strncmp(base + 1 + n, ".tmp", 4) == 0;
}

void Report(Op op, const char* path) {
  const char* logPath = std::getenv("TANGLOOM_FAULT_LOG");
  if (logPath == nullptr) return;
  static const char* const kOpNames[] = {"open", "write", "short", "rename", "unlink", "fsync"};
  static OpenFn realOpen = Next<OpenFn>("open");
  static WriteFn realWrite = Next<WriteFn>("write");
  static FdFn realClose = Next<FdFn>("close");
  char line[4352];
  const int length = std::snprintf(line, sizeof line, "%s %s\n", kOpNames[op], path);
  const int fd = realOpen(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (length > 0) {
    const ssize_t ignored = realWrite(fd, line, static_cast<size_t>(length));
    (void)ignored;
  }
  realClose(fd);
}

// The fault that makes this operation fail now, or nullptr. A fault's skip
// count is used up by the operations it matches.
Fault* Due(Op op, const char* path, unsigned fdMask = ~0u, bool byFd = false) {
  Load();
  for (int i = 0; i < faultCount; ++i) {
    Fault& fault = faults[i];
    const bool opMatches = fault.op == op || (op == kWrite && fault.op == kShort);
    if (!opMatches) continue;
    if (byFd ? (fdMask & (1u << i)) == 0 : !NameMatches(fault, path)) continue;
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    return &fault;
  }
  return nullptr;
}

bool Writes(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

unsigned NameMask(const char* path) {
  unsigned mask = 0;
  for (int i = 0; i < faultCount; ++i) {
    const Op op = faults[i].op;
    if ((op == kWrite || op == kShort || op == kFsync) && NameMatches(faults[i], path)) {
      mask |= 1u << i;
    }
  }
  return mask;
}

unsigned FdMask(int fd) {
  return fd >= 0 && fd < kMostFds ? markedFds[fd] : 0;
}

// Before an open: -1 with errno set when it is to fail.
int BeforeOpen(const char* path, int flags) {
  if (!Writes(flags)) return 0;
  if (Fault* fault = Due(kOpen, path)) {
    Report(kOpen, path);
    errno = fault->err;
    return -1;
  }
  return 0;
}

// Whether `path` exists before an open that may create it; only asked when
// creations are logged.
bool Existed(int dirfd, const char* path, int flags) {
  if ((flags & O_CREAT) == 0 || std::getenv("TANGLOOM_CREATE_LOG") == nullptr) return true;
  struct stat st;
  return fstatat(dirfd, path, &st, 0) == 0;
}

void LogCreated(int fd, const char* path) {
  const char* logPath = std::getenv("TANGLOOM_CREATE_LOG");
  struct stat st;
  if (logPath == nullptr || fstat(fd, &st) != 0) return;
  static OpenFn realOpen = Next<OpenFn>("open");
  static WriteFn realWrite = Next<WriteFn>("write");
  static FdFn realClose = Next<FdFn>("close");
  const int saved = errno;
  char line[4352];
  const int length = std::snprintf(line, sizeof line, "%04o %s\n",
                                   static_cast<unsigned>(st.st_mode & 07777), path);
  const int log = realOpen(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log >= 0) {
    if (length > 0) {
      const ssize_t ignored = realWrite(log, line, static_cast<size_t>(length));
      (void)ignored;
    }
    realClose(log);
  }
  errno = saved;
}

int AfterOpen(int fd, const char* path, int flags, bool existed) {
  if (fd >= 0 && fd < kMostFds) markedFds[fd] = Writes(flags) ? NameMask(path) : 0;
  if (fd >= 0 && !existed) LogCreated(fd, path);
  return fd;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

ssize_t FaultyWrite(int fd, const void* buf, size_t count, off_t offset, bool positioned) {
  static WriteFn realWrite = Next<WriteFn>("write");
  static PwriteFn realPwrite = Next<PwriteFn>("pwrite");
  auto pass = [&](size_t n) {
    return positioned ? realPwrite(fd, buf, n, offset) : realWrite(fd, buf, n);
  };
  const unsigned mask = FdMask(fd);
  if (mask == 0) return pass(count);
  Fault* fault = Due(kWrite, nullptr, mask, true);
  if (fault == nullptr) return pass(count);
  if (fault->op == kShort && !fault->shortDone && count > 1) {
    fault->shortDone = true;
    return pass(count / 2);
  }
  Report(fault->op, "(descriptor)");
  errno = fault->err;
  return -1;
}

int FaultySync(int fd, FdFn real) {
  const unsigned mask = FdMask(fd);
  if (mask != 0) {
    if (Fault* fault = Due(kFsync, nullptr, mask, true)) {
      Report(kFsync, "(descriptor)");
      errno = fault->err;
      return -1;
    }
  }
  return real(fd);
}

}  // namespace

// One wrapper per libc entry point, written out on purpose: each needs its own
// C name and its own next symbol, and a variadic body cannot be shared.
extern "C" {

int open(const char* path, int flags, ...) {
  static OpenFn real = Next<OpenFn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  const bool existed = Existed(AT_FDCWD, path, flags);
  if (BeforeOpen(path, flags) != 0) return -1;
  return AfterOpen(real(path, flags, mode), path, flags, existed);
}

int open64(const char* path, int flags, ...) {
  static OpenFn real = Next<OpenFn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  const bool existed = Existed(AT_FDCWD, path, flags);
  if (BeforeOpen(path, flags) != 0) return -1;
  return AfterOpen(real(path, flags, mode), path, flags, existed);
}

int __open_2(const char* path, int flags) {
  static OpenFn real = Next<OpenFn>("open");
  const bool existed = Existed(AT_FDCWD, path, flags);
  if (BeforeOpen(path, flags) != 0) return -1;
  return AfterOpen(real(path, flags, 0), path, flags, existed);
}

int __open64_2(const char* path, int flags) {
  static OpenFn real = Next<OpenFn>("open64");
  const bool existed = Existed(AT_FDCWD, path, flags);
  if (BeforeOpen(path, flags) != 0) return -1;
  return AfterOpen(real(path, flags, 0), path, flags, existed);
}

int openat(int dirfd, const char* path, int flags, ...) {
  static OpenatFn real = Next<OpenatFn>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  const bool existed = Existed(dirfd, path, flags);
  if (BeforeOpen(path, flags) != 0) return -1;
  return AfterOpen(real(dirfd, path, flags, mode), path, flags, existed);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  static OpenatFn real = Next<OpenatFn>("openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  const bool existed = Existed(dirfd, path, flags);
  if (BeforeOpen(path, flags) != 0) return -1;
  return AfterOpen(real(dirfd, path, flags, mode), path, flags, existed);
}

int creat(const char* path, mode_t mode) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
  return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int close(int fd) {
  static FdFn real = Next<FdFn>("close");
  if (fd >= 0 && fd < kMostFds) markedFds[fd] = 0;
  return real(fd);
}

ssize_t write(int fd, const void* buf, size_t count) {
  return FaultyWrite(fd, buf, count, 0, false);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  return FaultyWrite(fd, buf, count, offset, true);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  return FaultyWrite(fd, buf, count, offset, true);
}

int fsync(int fd) {
  static FdFn real = Next<FdFn>("fsync");
  return FaultySync(fd, real);
}

int fdatasync(int fd) {
  static FdFn real = Next<FdFn>("fdatasync");
  return FaultySync(fd, real);
}

int rename(const char* from, const char* to) {
  static RenameFn real = Next<RenameFn>("rename");
  if (Fault* fault = Due(kRename, to)) {
    Report(kRename, to);
    errno = fault->err;
    return -1;
  }
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static RenameatFn real = Next<RenameatFn>("renameat");
  if (Fault* fault = Due(kRename, to)) {
    Report(kRename, to);
    errno = fault->err;
    return -1;
  }
  return real(fromDir, from, toDir, to);
}

int unlink(const char* path) {
  static UnlinkFn real = Next<UnlinkFn>("unlink");
  if (Fault* fault = Due(kUnlink, path)) {
    Report(kUnlink, path);
    errno = fault->err;
    return -1;
  }
  return real(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  static UnlinkatFn real = Next<UnlinkatFn>("unlinkat");
  if (Fault* fault = Due(kUnlink, path)) {
    Report(kUnlink, path);
    errno = fault->err;
    return -1;
  }
  return real(dirfd, path, flags);
}

}  // extern "C"
