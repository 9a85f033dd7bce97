// SPDX-License-Identifier: MIT
// The error trap, the error log JAMBLN.ERR and the door's local-only notices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace tangloom {

class Door;
class Screen;

/// The text the trap shows for an error number; "Undefined error" for any
/// number without one.
std::string ErrorText(int code);

/// A number in a log line: a blank in front when not negative, one after.
std::string NumberField(int64_t value);

/// The trap's log line and the exit path's, without the line end. The
/// location is the line of the file being read when the failure happened,
/// 0 outside of line reading.
std::string TrapLogLine(int code, int32_t location, const ClockReading& now);
std::string ExitLogLine(int code, int32_t location, const ClockReading& now);

/// The exit status of a call that ended through the error trap or a start-up
/// stop, so that the BBS's log shows the door failed.
inline constexpr int kFailedCallStatus = 1;

/// Appends one line to JAMBLN.ERR in the current directory. When the log
/// itself cannot be written, the program ends at once (the sysop's log is
/// told why).
void AppendErrorLog(Door& door, std::string_view line);

/// The sysop's log line of the door: "tangl30: FILE: what (hint)".
void NoteForSysop(Door& door, std::string_view file, std::string_view what, std::string_view hint);

/// "ERROR!" in 8 x 8 blocks of full-block characters, light red on black,
/// from (`row`, `col`); the cursor is left at the start of the row below.
void DrawBigError(Screen& screen, int row, int col);

/// A message only the local screen carries: written at the local cursor in
/// the given colours whether or not the display is on, the cursor to the next
/// line; also handed to the console's local-message channel.
void ShowLocalLine(Door& door, std::string_view text, int fg, int bg);

}  // namespace tangloom
