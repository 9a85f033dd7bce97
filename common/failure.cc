// SPDX-License-Identifier: MIT
#include "common/failure.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tangloom {

namespace {

// Turns failed file operations into error numbers, exceptions and the lines that the sysop and the
// screen see. ThrowFileError maps an errno to an ErrorCode and throws a FileError that keeps both,
// because the number alone loses detail that the later wording needs. FailureWhat and FailureHint
// look at the errno before the number, and GameFileLine joins their results through SysopLine. A
// failure made with its own detail carries no errno, and that detail takes the place of the
// derived wording.
std::string Message(ErrorCode code, const std::string& path) {
  std::string text = FailureText(code);
  if (!path.empty()) text += ": " + path;
  return text;
}

// The directory part of a path ("." when there is none).
std::string ParentOf(const std::string& path) {
  // Only the text is examined: "data/x" gives "data", "/x" gives "/" and "x" gives ".".
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// stat follows links, so a link to a directory counts as one. A path that cannot be examined
// counts as no directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileError::FileError(ErrorCode code, const std::string& path, int err)
    : std::runtime_error(Message(code, path)), code_(code), err_(err), path_(path) {}

// The base class is built first, so it reads the detail before the move into detail_ empties it.
// err_ keeps its default 0, which makes the errno switches below fall through to the error number.
FileError::FileError(ErrorCode code, const std::string& path, std::string text, std::string detail)
    : std::runtime_error(path + ": " + detail),
      code_(code),
      path_(path),
      text_(std::move(text)),
      detail_(std::move(detail)) {}

std::string StopText(const FileError& failure) {
  return failure.text().empty() ? FailureText(failure.code()) : failure.text();
}

std::string FileLine(std::string_view program, const FileError& failure) {
  if (failure.detail().empty()) return {};
  return SysopLine(program, failure.path(), failure.detail(), "");
}

ErrorCode ErrorCodeFromErrno(int err) {
  switch (err) {
    case 0:
      return ErrorCode::kNone;
    case ENOENT:
      return ErrorCode::kFileNotFound;
    // A loop of links is grouped with a file standing where a directory should be: in both cases
    // the path cannot be followed.
    case ENOTDIR:
    case ELOOP:
      return ErrorCode::kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorCode::kDiskFull;
    // A read-only file system shares this number with real permission problems; callers that must
    // tell them apart use systemError().
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return ErrorCode::kPermissionDenied;
    case EIO:
      return ErrorCode::kDeviceIo;
    case ENAMETOOLONG:
      return ErrorCode::kBadFileName;
    case EBADF:
      return ErrorCode::kBadFileNumber;
    case EISDIR:
    default:
      return ErrorCode::kPathFileAccess;
  }
}

void ThrowFileError(int err, const std::string& path) {
  ErrorCode code = ErrorCodeFromErrno(err);
  // A missing directory on the way is "Path not found", a missing last
  // component "File not found".
  if (err == ENOENT && !IsDirectory(ParentOf(path))) code = ErrorCode::kPathNotFound;
  // An err of 0 maps to kNone, which would be thrown as a failure that claims success and reads
  // "Unprintable error".
  if (code == ErrorCode::kNone) code = ErrorCode::kPathFileAccess;
  throw FileError(code, path, err);
}

std::string FailureText(ErrorCode code) {
  switch (code) {
    case ErrorCode::kBadFileNumber:
      return "Bad file name or number";
    case ErrorCode::kFileNotFound:
      return "File not found";
    case ErrorCode::kDeviceIo:
      return "Device I/O error";
    case ErrorCode::kDiskFull:
      return "Disk full";
    case ErrorCode::kInputPastEnd:
      return "Input past end of file";
    case ErrorCode::kBadRecordNumber:
      return "Bad record number";
    case ErrorCode::kBadFileName:
      return "Bad file name";
    case ErrorCode::kPermissionDenied:
      return "Permission denied";
    case ErrorCode::kPathFileAccess:
      return "Path/File access error";
    case ErrorCode::kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

// With program "tglaux", file "a.dat", what "disk full" and hint "free some room" the line reads:
// tglaux: a.dat: disk full (free some room).
std::string SysopLine(std::string_view program, std::string_view file, std::string_view what,
                      std::string_view hint) {
  std::string line(program);
  line += ": ";
  if (!file.empty()) {
    line += file;
    line += ": ";
  }
  line += what;
  if (!hint.empty()) {
    line += " (";
    line += hint;
    line += ")";
  }
  return line;
}

std::string FailureWhat(ErrorCode code) {
  switch (code) {
    case ErrorCode::kFileNotFound:
      return "no such file";
    case ErrorCode::kPathNotFound:
      return "no such directory on the way";
    case ErrorCode::kPermissionDenied:
      return "permission denied";
    case ErrorCode::kDiskFull:
      return "disk full";
    case ErrorCode::kInputPastEnd:
      return "ends too early";
    case ErrorCode::kDeviceIo:
      return "input/output error";
    case ErrorCode::kBadFileName:
      return "name too long";
    case ErrorCode::kBadRecordNumber:
      return "bad record number";
    default:
      return "cannot be used";
  }
}

std::string FailureWhat(const FileError& failure) {
  // A detail wins over the errno, and the errno over the number. EROFS, for example, carries
  // kPermissionDenied and would otherwise read "permission denied".
  if (!failure.detail().empty()) return failure.detail();
  switch (failure.systemError()) {
    case EROFS:
      return "read-only file system";
    case ENOSPC:
      return "no space left";
    case EDQUOT:
      return "disk quota exceeded";
    default:
      return FailureWhat(failure.code());
  }
}

namespace {

// The effective user is the one that file access is checked against. A user id without a passwd
// entry is shown as its number.
std::string RunningUser() {
  if (const passwd* user = getpwuid(geteuid()); user != nullptr) return user->pw_name;
  return "uid " + std::to_string(geteuid());
}

std::string WorkingDirectory() {
  // The buffer starts filled with zero bytes and getcwd ends the path with one, so the first zero
  // marks its length. A path too long for the buffer makes getcwd fail, and "." stands in.
  std::string dir(4096, '\0');
  if (getcwd(dir.data(), dir.size()) == nullptr) return ".";
  dir.resize(dir.find('\0'));
  return dir;
}

}  // namespace

std::string PermissionHint(std::string_view program, std::string_view what, std::string_view need) {
  const std::string runs = program == "tangl30" ? "the BBS runs the door as user "
                                                : std::string(program) + " runs as user ";
  return runs + RunningUser() + "; " + std::string(what) + " must be " + std::string(need) +
         " by it";
}

std::string FailureHint(std::string_view program, const FileError& failure,
                        std::string_view otherwise) {
  // The errno goes first because the numbers merge causes with different remedies: EROFS would get
  // the permission hint, and EDQUOT the one about a full disk.
  switch (failure.systemError()) {
    case EROFS:
      return "the file system holding it is mounted read-only; remount it read-write";
    case ENOSPC:
      // Only here does the caller's own hint replace a known one; for a read-only file system or a
      // used-up quota it is ignored.
      if (!otherwise.empty()) return std::string(otherwise);
      return "the file system of the game directory has no room left";
    case EDQUOT:
      return "the disk quota of the user the program runs as is used up";
    default:
      break;
  }
  // Reached when the errno is 0 or has no case above, such as EACCES, or EFBIG, which also maps to
  // kDiskFull.
  switch (failure.code()) {
    case ErrorCode::kPermissionDenied:
      return PermissionHint(program, "the game directory");
    case ErrorCode::kDiskFull:
      return "the file system of the game directory has no room left";
    default:
      return std::string(otherwise);
  }
}

std::string GameFileLine(std::string_view program, const FileError& failure) {
  std::string file = failure.path();
  // Without its leading "./" a name has no slash left, so "./a.dat" is treated below as a bare
  // name and the working directory is shown.
  if (file.rfind("./", 0) == 0) file.erase(0, 2);
  // A failure that says what happened in its own words needs no guess; one
  // that names the file itself ("tangloom.err is a FIFO, not a file") needs
  // no name in front.
  if (failure.namesItself()) return SysopLine(program, "", failure.detail(), "");
  if (!failure.detail().empty()) return SysopLine(program, file, failure.detail(), "");
  switch (failure.code()) {
    // A bare "a.dat" gives "no such file in" with the working directory, and a hint on where to
    // start the program. A name with a slash gets neither, since it already says where the search
    // went.
    case ErrorCode::kFileNotFound:
    case ErrorCode::kPathNotFound:
      // A bare name was looked for in the working directory: say which one.
      return SysopLine(
          program, file,
          FailureWhat(failure.code()) +
              (file.find('/') == std::string::npos ? " in " + WorkingDirectory() : std::string()),
          file.find('/') != std::string::npos ? ""
          : program == "tangl30"              ? "start the door in its game directory or give --dir"
                                              : "run tglaux in the game directory");
    default:
      return SysopLine(program, file, FailureWhat(failure), FailureHint(program, failure));
  }
}

}  // namespace tangloom
