#include "common/failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace tangloom {

namespace {

std::string Message(ErrorCode code, const std::string& path) {
  std::string text = FailureText(code);
  if (!path.empty()) text += ": " + path;
  return text;
}

// The directory part of a path ("." when there is none).
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileError::FileError(ErrorCode code, const std::string& path)
    : std::runtime_error(Message(code, path)), code_(code), path_(path) {}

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
  return std::string(program) + ": " + failure.path() + ": " + failure.detail();
}

ErrorCode ErrorCodeFromErrno(int err) {
  switch (err) {
    case 0:
      return ErrorCode::kNone;
    case ENOENT:
      return ErrorCode::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return ErrorCode::kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorCode::kDiskFull;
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
  if (code == ErrorCode::kNone) code = ErrorCode::kPathFileAccess;
  throw FileError(code, path);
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

}  // namespace tangloom
