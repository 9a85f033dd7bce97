// Start-up: the command line, the door configuration, the drop-file reader,
// local or remote, supervision on, the line opened, the screens cleared.
#include <string>
#include <utility>
#include <variant>

#include "common/failure.h"
#include "common/files.h"
#include "common/text.h"
#include "door/charset_probe.h"
#include "door/door.h"
#include "door/dropkinds.h"
#include "door/errors.h"
#include "door/getsys.h"
#include "door/names.h"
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
void ReadConfiguration(CallInfo& call, const std::string& path, int32_t& location) {
  DropLines lines(ReadWholeFile(path), path, location);
  call.dropFilePath = UpperCased(Trimmed(lines.Next()));
  call.bbsName = Trimmed(lines.Next());
  lines.Next();
  lines.Next();
}

// What start-up does with a drop file that gives no call.
[[noreturn]] void DropFailureStop(Door& door, const DropFailure& failure) {
  switch (failure.stop) {
    case DropFailure::Stop::kError:
      door.LogErrorAndEnd(static_cast<int>(failure.code), failure.line);
    case DropFailure::Stop::kShortFile:
      door.console().Beep();
      ShowLocalLine(door, failure.notice, failure.colour, 0);
      door.WaitSeconds(failure.seconds);
      break;
    case DropFailure::Stop::kSilent:
      break;
  }
  throw ProgramEnd{0};
}

// Far above any drop file a BBS writes; a device or a runaway file is no call.
constexpr size_t kMostDropFileBytes = 1 << 20;

void RunDropFileReader(Door& door) {
  const DropKindRow* kind = DropKindRowOf(door.call.dropFilePath);
  if (kind == nullptr) UnknownKindStop(door);
  std::string fileLine;  // what a file that is no drop file was
  auto source = [&fileLine](const std::string& path) {
    try {
      return ReadRegularFile(path, kMostDropFileBytes);
    } catch (const FileError& failure) {
      fileLine = FileLine("tangl30", failure);
      throw;
    }
  };
  DropRead read = ReadDropFiles(*kind, door.call, door.clock().Now(), source);
  if (const auto* failure = std::get_if<DropFailure>(&read)) {
    if (!fileLine.empty()) door.console().LocalMessage(fileLine);
    DropFailureStop(door, *failure);
  }
  door.call = std::get<CallInfo>(std::move(read));
  // Shown to later callers, stored and logged in the one safe form; the drop
  // file goes back with the bytes it had.
  door.call.dropFileUserName = door.call.userName;
  door.call.userName = CallerNameInUse(door.call.userName);
}

// A DOOR32.SYS handle that names an open socket is the caller's line, whatever
// the comm type says (packages write 0 with a live socket); a terminal is the
// caller's line unless the comm type says local (it may be the sysop's own).
// Telnet goes with an Internet socket: a bridge's Unix-domain socket carries
// plain bytes. True when the handle is taken.
bool TakeDoor32Handle(LineChoice& line, const CallInfo& call) {
  const HandleKind kind = KindOfHandle(call.door32Handle);
  const bool socket = kind == HandleKind::kInternetSocket || kind == HandleKind::kSocket;
  const bool terminal = kind == HandleKind::kTerminal && call.door32CommType != 0;
  if (!socket && !terminal) return false;
  line.address = "fd:" + std::to_string(call.door32Handle);
  if (kind == HandleKind::kInternetSocket) line.telnet = true;
  return true;
}

}  // namespace

void Door::DoorStart(const DoorOptions& opts) {
  options_ = opts;
  if (opts.dosMajorVersion < 3) OldDosStop(*this);
  supervisor_.SetTimeAdjustMinutes(0);
  const ClockReading now = clock().Now();
  supervisor_.SetDoorStartMinute(static_cast<int16_t>(now.MinuteOfDay()));
  input_.SetLastActivity(now.SecondsOfDay());

  const CommandLine command = ParseCommandTail(opts.commandTail);
  irqNumber_ = command.irq;
  if (command.configPath.empty()) NoConfigurationStop(*this);

  try {
    ReadConfiguration(call, command.configPath, errorLocation_);
  } catch (const FileError& failure) {
    TrapFailure(failure);
  }
  RunDropFileReader(*this);
  errorLocation_ = 0;

  // With --line the caller is on that channel, whatever the drop file says.
  bool lineChosen = opts.lineGiven;
  if (call.fromDoor32Sys == 1 && !lineChosen) lineChosen = TakeDoor32Handle(options_.line, call);
  call.localMode = call.baudText == "LOCAL" && !lineChosen ? 1 : 0;
  supervisor_.Start();
  // Port `comPort`, interrupt `irqNumber`, 8 data bits, no parity, the speed
  // the BBS left on the port, hardware flow control; the carrier event armed.
  if (call.localMode == 0) OpenLine();
  // --charset auto: the caller's terminal says which coding it speaks.
  if (call.localMode == 0 && options_.line.probeCharset && line_ != nullptr) {
    options_.line.utf8 = CallerSpeaksUtf8(*this);
    line_->SetUtf8(options_.line.utf8);
  }
  printer_.ClearScreen();
}

}  // namespace tangloom
