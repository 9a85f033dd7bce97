// SPDX-License-Identifier: MIT
#include "door/testing/harness.h"

#include <cstdio>

namespace tangloom::testing {

// Puts a whole call on fakes that share one virtual clock. A test builds the harness, picks the
// remote or the local call, and drives the door inside Run. Both calls fill the record through
// StartCall before the supervisor starts.
ClockReading DefaultStart() {
  return ClockReading::At(2026, 12, 21, 16, 20, 5);
}

// The door is declared last, so the fakes it is handed are already built. The line opener ignores
// the choice and captures `this`, so the harness must stay where it was built.
DoorHarness::DoorHarness(const ClockReading& start)
    : clock(start),
      line(clock),
      console(clock),
      pump(clock),
      door(DoorPlatform{clock, console, pump, children,
                        [this](const LineChoice&) -> SerialLine* { return &line; }}) {}

namespace {

// What start-up leaves in the record for a call, whatever the drop file.
void StartCall(Door& door, const ClockReading& now) {
  CallInfo& call = door.call;
  call.doorName = "Tangloom!";
  call.doorVersion = " v3.0";
  door.input().SetIdleLimitSeconds(240);
  call.localDisplay = -1;
  call.ansiOn = -1;
  call.colourOn = -1;
  call.userName = "Test Caller";
  call.nodeNumber = 1;
  call.entryMinutesLeft = 60;
  call.logonTime = now.HourMinuteText();
  // At the default start, 16:20, this is 16 * 60 + 20 = 980.
  call.logonMinute = static_cast<int16_t>(now.MinuteOfDay());
  door.supervisor().SetTimeAdjustMinutes(0);
  door.supervisor().SetDoorStartMinute(static_cast<int16_t>(now.MinuteOfDay()));
  door.input().SetLastActivity(now.SecondsOfDay());
}

}  // namespace

void DoorHarness::RemoteCall() {
  StartCall(door, clock.Now());
  door.call.baudText = "38400";
  door.call.comPort = 1;
  door.call.localMode = 0;
  door.OpenLine();
  door.supervisor().Start();
  door.supervisor().UpdateTimeLeft();
}

void DoorHarness::LocalCall() {
  StartCall(door, clock.Now());
  door.call.baudText = "LOCAL";
  door.call.comPort = 0;
  door.call.localMode = 1;
  door.supervisor().Start();
  door.supervisor().UpdateTimeLeft();
}

int DoorHarness::Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return -1;
}

std::string Visible(std::string_view bytes) {
  std::string out;
  // Unsigned, so that byte 0xB0 compares as 176 and prints as \xb0, not as a sign-extended
  // negative.
  for (unsigned char c : bytes) {
    switch (c) {
      case 27:
        out += "\\e";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      // Doubled, so a real backslash can't be mistaken for an escape.
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 32 || c >= 127) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace tangloom::testing
