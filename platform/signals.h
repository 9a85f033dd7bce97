// SPDX-License-Identifier: MIT
// Process-wide signal state shared by the pump and the lines.
#pragma once

namespace tangloom {

/// Writes to a vanished peer report EPIPE instead of killing the program.
void IgnoreSigpipe();

/// The call is over: SIGHUP and SIGTERM stay blocked until the program exits
/// (a second hang-up notice must not end it by the signal).
void BlockHangupSignalsForGood();

}  // namespace tangloom
