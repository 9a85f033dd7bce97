// Process-wide signal state shared by the pump and the lines.
#pragma once

namespace tangloom {

/// True when SIGHUP or SIGTERM arrived and the pump has not yet taken it.
/// A line blocked in a send gives up when this turns true.
bool HangupSignalPending();

/// Writes to a vanished peer report EPIPE instead of killing the program.
void IgnoreSigpipe();

}  // namespace tangloom
