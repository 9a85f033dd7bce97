// Process-wide signal state shared by the pump and the lines.
#pragma once

namespace tangloom {

/// True when SIGHUP or SIGTERM arrived and the pump has not yet taken it.
/// A line blocked in a send gives up when this turns true.
bool HangupSignalPending();

/// Writes to a vanished peer report EPIPE instead of killing the program.
void IgnoreSigpipe();

/// Wakes the pump's wait under way at `at` (CLOCK_MONOTONIC seconds, as
/// Monotonic() gives them) by SIGALRM, whose handler writes to that pump's
/// self-pipe: the poll then takes no time-out, which would arm a kernel timer
/// at every wait. The alarm may ring earlier (a wait that ends early is taken
/// again), never later; it is set anew only when `at` comes before the time
/// it is set for, or that time has passed. False when the program has no
/// alarm: the poll takes the time-out.
bool ArmWakeAlarm(double at, double now);

}  // namespace tangloom
