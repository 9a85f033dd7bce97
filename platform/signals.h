// SPDX-License-Identifier: MIT
// Process-wide signal state shared by the pump and the lines.
#pragma once

namespace tangloom {

/// True when SIGHUP or SIGTERM arrived and the pump has not yet taken it.
/// A line blocked in a send gives up when this turns true.
bool HangupSignalPending();

/// Writes to a vanished peer report EPIPE instead of killing the program.
void IgnoreSigpipe();

/// Wakes the pump's wait under way at `at` (CLOCK_MONOTONIC seconds, as
/// Monotonic() gives them) by SIGALRM, which ends its poll: the poll then
/// takes no time-out, which would arm a kernel timer at every wait. The alarm may ring earlier (a
/// wait that ends early is taken again), never later; it is set anew only when `at` comes before
/// the time it is set for, or that time has passed. False when the program has no alarm: the poll
/// takes the time-out.
bool ArmWakeAlarm(double at, double now);

/// True when the wake-up alarm is set to ring no later than `at` and has not
/// rung: a wait until `at` needs neither a time-out nor a clock reading, and
/// Monotonic() has not reached the time the alarm is set for.
bool WakeAlarmSetBy(double at);

/// The call is over: SIGHUP and SIGTERM stay blocked until the program exits
/// (a second hang-up notice must not end it by the signal), in the pump's
/// waits too.
void BlockHangupSignalsForGood();

}  // namespace tangloom
