// SPDX-License-Identifier: MIT
// Failures of file and device operations, carrying the door's error numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tangloom {

/// The error numbers both programs report. The door's error log shows them
/// with its own texts; the game and the utility with FailureText().
enum class ErrorCode : int16_t {
  kNone = 0,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kDeviceIo = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kPermissionDenied = 70,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};

/// A failed file operation. Raised once, where it happens.
class FileError : public std::runtime_error {
 public:
  /// `err`: the errno behind it, when a system call failed.
  FileError(ErrorCode code, const std::string& path, int err = 0);
  /// A failure that its error number alone does not explain (a lock held too
  /// long, a setting out of range, a file that is not a file): `text` is the
  /// line the sysop's screen shows in place of the number's text, `detail`
  /// what happened to `path`, for the one line naming the file.
  FileError(ErrorCode code, const std::string& path, std::string text, std::string detail);
  ErrorCode code() const { return code_; }
  const std::string& path() const { return path_; }
  /// The failure's own screen text; empty when FailureText(code()) says it.
  const std::string& text() const { return text_; }
  const std::string& detail() const { return detail_; }
  /// The errno of the failed system call; 0 when there was none.
  int systemError() const { return err_; }
  /// True when the detail names the file itself.
  virtual bool namesItself() const { return false; }

 private:
  ErrorCode code_;
  int err_ = 0;
  std::string path_;
  std::string text_;
  std::string detail_;
};

/// The line that stops the game or the utility: the failure's own text, else
/// FailureText of its number.
std::string StopText(const FileError& failure);

/// "PROGRAM: PATH: DETAIL" for a failure with a detail; empty without one.
std::string FileLine(std::string_view program, const FileError& failure);

/// The error number for an errno value of a failed open, read or write.
ErrorCode ErrorCodeFromErrno(int err);

/// Throws FileError for errno `err` on `path`.
[[noreturn]] void ThrowFileError(int err, const std::string& path);

/// The message the game and the utility print when a file operation stops them,
/// such as "File not found" or "Input past end of file".
std::string FailureText(ErrorCode code);

/// The one line a program leaves for the sysop's log when something stops
/// it: "PROGRAM: FILE: what (hint)". An empty file or hint is left out.
std::string SysopLine(std::string_view program, std::string_view file, std::string_view what,
                      std::string_view hint);

/// What went wrong with a file, in the words of that line ("no such file").
std::string FailureWhat(ErrorCode code);
/// The same, in the words of its errno where the number alone misleads: a
/// read-only file system is no permission problem, a full disk says "no
/// space left", a used-up quota says so.
std::string FailureWhat(const FileError& failure);

/// The likely fix for a failure on a file of the game directory, or
/// `otherwise` where its kind suggests none.
std::string FailureHint(std::string_view program, const FileError& failure,
                        std::string_view otherwise = "");

/// That line for a file of the game directory (the working directory) that
/// failed, with the likely fix.
std::string GameFileLine(std::string_view program, const FileError& failure);

/// The hint for a file the program cannot use as the running user: `what`
/// must be `need` ("writable", "readable") by that user.
std::string PermissionHint(std::string_view program, std::string_view what,
                           std::string_view need = "writable");

}  // namespace tangloom
