// Start-up: the command line, the door configuration, the drop-file reader,
// local or remote, supervision on, the line opened, the screens cleared.
#include <string>

#include "common/failure.h"
#include "common/files.h"
#include "door/door.h"
#include "door/errors.h"
#include "door/getsys.h"
#include "platform/handle.h"

namespace tangloom {

namespace {

struct CommandLine {
  std::string configPath;
  int16_t irq = 0;
};

// Paths hold "/" on Linux, so only the last "/" of the tail is the interrupt
// switch, and only when at most one non-blank character follows it.
CommandLine ParseCommandTail(std::string_view tail) {
  const size_t start = tail.find_first_not_of(' ');
  std::string text = UpperCased(start == std::string_view::npos ? "" : tail.substr(start));
  CommandLine command;
  const size_t slash = text.rfind('/');
  if (slash != std::string::npos) {
    const std::string after = text.substr(slash + 1);
    size_t nonBlank = 0;
    for (char c : after) nonBlank += c != ' ';
    if (nonBlank <= 1) {
      if (!after.empty() && after[0] >= '0' && after[0] <= '9') command.irq = after[0] - '0';
      text.erase(slash);
    }
  }
  command.configPath = Trimmed(text);
  return command;
}

[[noreturn]] void NoConfigurationStop(Door& door) {
  Screen& screen = door.screen();
  screen.SetColour(7, 0);
  screen.Clear();
  door.console().Beep();
  DrawBigError(screen, 8, 20);
  screen.MoveCursor(20, 20);
  ShowLocalLine(door, "No Configuration file has been specified!", 12, 0);
  door.WaitSeconds(5);
  throw ProgramEnd{0};
}

[[noreturn]] void UnknownKindStop(Door& door) {
  door.console().Beep();
  door.screen().NewLine();
  ShowLocalLine(door, "Configuration error!  You must specify the path to one of the following:", 7,
                0);
  ShowLocalLine(door, "USER.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,", 7, 0);
  ShowLocalLine(door, "DORINFOx.DEF, SFDOORS.DAT or CHAIN.TXT.", 7, 0);
  door.WaitSeconds(2);
  throw ProgramEnd{0};
}

[[noreturn]] void OldDosStop(Door& door) {
  Screen& screen = door.screen();
  door.console().Beep();
  screen.SetColour(7, 0);
  screen.Clear();
  screen.NewLine();
  ShowLocalLine(door, "This program requires the use of DOS 3.x and above!!", 7, 0);
  door.console().Beep();
  door.WaitSeconds(5);
  door.DoorExit("N");
}

// Four lines, whatever follows them; fewer is a failure.
void ReadConfiguration(Door& door, const std::string& path) {
  CallInfo& call = door.call;
  DropLines lines(ReadWholeFile(path), path, door.errorLocation);
  call.dropFilePath = UpperCased(Trimmed(lines.Next()));
  call.bbsName = Trimmed(lines.Next());
  lines.Next();
  lines.Next();
}

void RunDropFileReader(Door& door) {
  CallInfo& call = door.call;
  switch (DropKindOf(call.dropFilePath)) {
    case DropKind::kPcboardSys:
      return ReadPcboardSys(door);
    case DropKind::kUsersSys:
      return ReadUsersSys(door);
    case DropKind::kDoorSys:
      return ReadDoorSys(door);
    case DropKind::kCallinfoBbs:
      return ReadCallinfoBbs(door);
    case DropKind::kChainTxt:
      return ReadChainTxt(door);
    case DropKind::kDorinfo:
      return ReadDorinfo(door);
    case DropKind::kSfdoorsDat:
      return ReadSfdoorsDat(door);
    case DropKind::kDoor32Sys:
      return ReadDoor32Sys(door);
    case DropKind::kUserinfoDat:
      call.savedDropPath = call.dropFilePath;
      call.dropFilePath = WithoutLast(call.dropFilePath, 12) + "DOOR.SYS";
      ReadDoorSys(door);
      call.dropFilePath = call.savedDropPath;
      return ReadUserinfoDat(door);
    case DropKind::kUnknown:
      break;
  }
  UnknownKindStop(door);
}

// A DOOR32.SYS handle that names an open socket or terminal is the caller's
// line, whatever the comm type says (packages differ there); telnet goes with
// a socket. True when the handle is taken.
bool TakeDoor32Handle(LineChoice& line, const CallInfo& call) {
  const HandleKind kind = KindOfHandle(call.door32Handle);
  if (kind != HandleKind::kSocket && kind != HandleKind::kTerminal) return false;
  line.address = "fd:" + std::to_string(call.door32Handle);
  if (kind == HandleKind::kSocket) line.telnet = true;
  return true;
}

}  // namespace

void Door::DoorStart(const DoorOptions& opts) {
  options = opts;
  if (opts.dosMajorVersion < 3) OldDosStop(*this);
  TimeAdjustMinutes = 0;
  const ClockReading now = clock().Now();
  DoorStartMinute = static_cast<int16_t>(now.MinuteOfDay());
  LastActivity = now.SecondsOfDay();

  const CommandLine command = ParseCommandTail(opts.commandTail);
  irqNumber = command.irq;
  if (command.configPath.empty()) NoConfigurationStop(*this);

  try {
    ReadConfiguration(*this, command.configPath);
  } catch (const FileError& failure) {
    TrapFailure(failure);
  }
  try {
    RunDropFileReader(*this);
  } catch (const FileError& failure) {
    LogErrorAndEnd(static_cast<int>(failure.code()), errorLocation);
  }
  errorLocation = 0;

  // With --line the caller is on that channel, whatever the drop file says.
  bool lineChosen = opts.lineGiven;
  if (call.fromDoor32Sys == 1 && !lineChosen) lineChosen = TakeDoor32Handle(options.line, call);
  call.localMode = call.baudText == "LOCAL" && !lineChosen ? 1 : 0;
  StartSupervision();
  // Port `comPort`, interrupt `irqNumber`, 8 data bits, no parity, the speed
  // the BBS left on the port, hardware flow control; the carrier event armed.
  if (call.localMode == 0) OpenLine();
  ClearScreen();
}

}  // namespace tangloom
