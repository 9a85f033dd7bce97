// SPDX-License-Identifier: MIT
// The drop-file readers: one file's bytes in, the call record out, or why
// there is no call. They touch no file, screen or clock: start-up reads the
// files (door/dropkinds.h says which, in which order) and shows the notices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/datetime.h"
#include "common/failure.h"
#include "door/callinfo.h"

namespace tangloom {

/// The lines of a text file the door reads (drop files, PCBOARD.DAT, the door
/// configuration). CR LF, a lone CR and a lone LF each end a line; byte 26
/// ends the file. Each line read is numbered into `location`, so a failure
/// is logged with the line it happened on.
class DropLines {
 public:
  DropLines(std::string_view bytes, std::string path, int32_t& location);

  /// The next line as read, without its line end. FileError 62 past the end.
  std::string Next();
  /// True while lines remain.
  bool More() const { return pos_ < bytes_.size(); }

 private:
  std::string bytes_;
  std::string path_;
  size_t pos_ = 0;
  int32_t& location_;
};

/// Why the files give no call. Start-up acts on it and ends the program.
struct DropFailure {
  enum class Stop : uint8_t {
    kError,      // the error trap's abort and log line: `code` at `line`
    kShortFile,  // too short to be one: a beep, `notice` in `colour`, a wait of `seconds`
    kSilent,     // the BBS wants no door run (PCBOARD.SYS without a speed)
  };
  Stop stop = Stop::kError;
  ErrorCode code = ErrorCode::kNone;
  int32_t line = 0;  // of the file being read; 0 outside of line reading
  std::string notice;
  int colour = 7;
  double seconds = 0;

  static DropFailure Error(ErrorCode code, int32_t line) {
    return {Stop::kError, code, line, {}, 7, 0};
  }
  static DropFailure ShortFile(std::string notice, int colour, double seconds) {
    return {Stop::kShortFile, ErrorCode::kNone, 0, std::move(notice), colour, seconds};
  }
  static DropFailure Silent() { return {Stop::kSilent, ErrorCode::kNone, 0, {}, 7, 0}; }
  bool operator==(const DropFailure&) const = default;
};

/// A reader's outcome: the call record with the file's values put in, or the
/// failure that stopped the reading.
using DropRead = std::variant<CallInfo, DropFailure>;

/// One file handed to a reader.
struct DropInput {
  std::string path;   // as read: named in the notices; DORINFOx.DEF's node
  std::string bytes;  // the whole file
  ClockReading now;   // the time of day, for the kinds that carry no logon time
};

// Each reader puts the values of its file into `call` (the record so far:
// a side file's values join those read before). Line counts past the end
// fail with error 62 at the missing line; the kinds with a size check fail
// short below 12 bytes.

// The drop files of the six text kinds and DOOR32.SYS.
DropRead ReadDoorSys(const DropInput& in, CallInfo call = {});
DropRead ReadCallinfoBbs(const DropInput& in, CallInfo call = {});
DropRead ReadChainTxt(const DropInput& in, CallInfo call = {});
DropRead ReadDorinfo(const DropInput& in, CallInfo call = {});
DropRead ReadSfdoorsDat(const DropInput& in, CallInfo call = {});
/// USERINFO.DAT: read after the DOOR.SYS beside it, whose values it overrides.
DropRead ReadUserinfoDat(const DropInput& in, CallInfo call = {});
/// DOOR32.SYS, the eleven-line file of today's BBS packages.
DropRead ReadDoor32Sys(const DropInput& in, CallInfo call = {});

// The fixed-record kinds and the files beside them.
/// PCBOARD.SYS named as the drop file: the whole record.
DropRead ReadPcboardSys(const DropInput& in, CallInfo call = {});
/// The PCBOARD.SYS beside a USERS.SYS: its password, time used and name
/// come from elsewhere.
DropRead ReadPcboardSysBesideUsersSys(const DropInput& in, CallInfo call = {});
/// PCBOARD.DAT: 90 lines, line 29 names the BBS user file.
DropRead ReadPcboardDat(const DropInput& in, CallInfo call = {});
/// The caller's record (`call.userRecord`) of the BBS user file.
DropRead ReadUsersFileRecord(const DropInput& in, CallInfo call = {});
/// The same record read for USERS.SYS, which takes only its three dates.
DropRead ReadUsersFileDates(const DropInput& in, CallInfo call = {});
/// USERS.SYS, record 1.
DropRead ReadUsersSys(const DropInput& in, CallInfo call = {});

}  // namespace tangloom
