// SPDX-License-Identifier: MIT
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
// `keepCase` keeps the letters as written, for naming the file to the sysop.
CommandLine ParseCommandTail(std::string_view tail, bool keepCase = false) {
  const size_t start = tail.find_first_not_of(' ');
  std::string text(start == std::string_view::npos ? "" : tail.substr(start));
  if (!keepCase) text = UpperCased(text);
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
  NoteForSysop(door, "", "no door configuration named", "usage: tangl30 [OPTION]... CONFIG[/IRQ]");
  door.WaitSeconds(5);
  throw ProgramEnd{kFailedCallStatus};
}

[[noreturn]] void UnknownKindStop(Door& door) {
  door.console().Beep();
  door.screen().NewLine();
  ShowLocalLine(door, "Configuration error!  You must specify the path to one of the following:", 7,
                0);
  ShowLocalLine(door, "USER.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,", 7, 0);
  ShowLocalLine(door, "DORINFOx.DEF, SFDOORS.DAT or CHAIN.TXT.", 7, 0);
  NoteForSysop(
      door, door.DropPathAsGiven(), "not a drop file the door reads",
      "name a DOOR.SYS, DOOR32.SYS, DORINFOx.DEF, CHAIN.TXT, CALLINFO.BBS, "
      "SFDOORS.DAT, USERINFO.DAT, PCBOARD.SYS or USERS.SYS" +
          std::string(door.options().dropFile.empty() ? " in line 1 of the door configuration"
                                                      : " with --dropfile"));
  door.WaitSeconds(2);
  throw ProgramEnd{kFailedCallStatus};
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

// Four lines, whatever follows them; fewer is a failure. Line 1 is the drop
// file's path unless --dropfile gives it; `dropPath` is that path as written.
void ReadConfiguration(CallInfo& call, const std::string& path, const std::string& dropFile,
                       std::string& dropPath, int32_t& location) {
  DropLines lines(ReadWholeFile(path, kMostWholeFileBytes), path, location);
  dropPath = Trimmed(lines.Next());
  call.bbsName = Trimmed(lines.Next());
  lines.Next();
  lines.Next();
  if (!dropFile.empty()) dropPath = Trimmed(dropFile);
  call.dropFilePath = UpperCased(dropPath);
}

// The file that failed while the drop files were read, and why.
struct DropFileTrail {
  std::string path;  // the last file asked for
  std::string bytes;
};

size_t LineCount(const std::string& bytes, const std::string& path) {
  int32_t ignored = 0;
  DropLines lines(bytes, path, ignored);
  size_t count = 0;
  for (; lines.More(); ++count) lines.Next();
  return count;
}

// The fewest lines the kind's reader takes from the file that ran short: the
// file padded with empty lines until the reader gets past it; 0 when no
// padding does.
size_t LinesNeeded(Door& door, const DropKindRow& kind, const DropFileTrail& trail) {
  std::string padded = trail.bytes;
  if (!padded.empty() && padded.back() != '\n' && padded.back() != '\r') padded += "\r\n";
  const size_t have = LineCount(padded, trail.path);
  for (size_t lines = have + 1; lines <= have + 200; ++lines) {
    padded += "\r\n";
    bool shortAgain = false;
    const DropRead read =
        ReadDropFiles(kind, door.call, door.clock().Now(), [&](const std::string& path) {
          if (path != trail.path) return ReadWholeFile(path);
          return padded;
        });
    if (const auto* failure = std::get_if<DropFailure>(&read)) {
      shortAgain = failure->code == ErrorCode::kInputPastEnd;
    }
    if (!shortAgain) return lines;
  }
  return 0;
}

std::string KindName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return UpperCased(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The sysop's log line for a drop file that gives no call.
std::string DropFailureLine(Door& door, const DropKindRow& kind, const DropFailure& failure,
                            const DropFileTrail& trail) {
  const bool mainFile = trail.path == door.call.dropFilePath;
  const std::string file = mainFile ? door.DropPathAsGiven() : trail.path;
  const std::string named = door.options().dropFile.empty()
                                ? "named in line 1 of the door configuration"
                                : "named with --dropfile";
  if (failure.stop == DropFailure::Stop::kShortFile) {
    return SysopLine(
        "tangl30", file,
        std::to_string(trail.bytes.size()) + " bytes, too short for a " + KindName(trail.path),
        "the BBS writes it for each call");
  }
  switch (failure.code) {
    case ErrorCode::kFileNotFound:
    case ErrorCode::kPathNotFound:
      return SysopLine("tangl30", file, FailureWhat(failure.code),
                       mainFile ? "the drop file the BBS writes for each call, " + named
                                : "read beside the drop file " + door.DropPathAsGiven());
    case ErrorCode::kInputPastEnd: {
      // PCBOARD.SYS, USERS.SYS and the BBS's user file hold fixed records.
      const bool records =
          (kind.kind == DropKind::kPcboardSys || kind.kind == DropKind::kUsersSys) &&
          KindName(trail.path) != "PCBOARD.DAT";
      if (records) {
        return SysopLine("tangl30", file,
                         "ends too early, after " + std::to_string(trail.bytes.size()) + " bytes",
                         "shorter than the record the door reads from it");
      }
      if (const size_t needed = LinesNeeded(door, kind, trail); needed > 0) {
        const size_t lines = LineCount(trail.bytes, trail.path);
        return SysopLine("tangl30", file,
                         std::to_string(lines) + (lines == 1 ? " line, a " : " lines, a ") +
                             KindName(trail.path) + " has at least " + std::to_string(needed),
                         "");
      }
      break;
    }
    case ErrorCode::kPermissionDenied:
      return SysopLine("tangl30", file, FailureWhat(failure.code),
                       PermissionHint("tangl30", "the drop file", "readable"));
    default:
      break;
  }
  return SysopLine("tangl30", file, FailureWhat(failure.code), "");
}

// What start-up does with a drop file that gives no call.
[[noreturn]] void DropFailureStop(Door& door, const DropFailure& failure, const std::string& note) {
  switch (failure.stop) {
    case DropFailure::Stop::kError:
      door.SetSysopNote(note);
      door.LogErrorAndEnd(static_cast<int>(failure.code), failure.line);
    case DropFailure::Stop::kShortFile:
      door.console().Beep();
      ShowLocalLine(door, failure.notice, failure.colour, 0);
      door.console().SysopNote(note);
      door.WaitSeconds(failure.seconds);
      throw ProgramEnd{kFailedCallStatus};
    case DropFailure::Stop::kSilent:
      break;
  }
  throw ProgramEnd{0};  // the BBS wants no door run
}

// Far above any drop file a BBS writes; a device or a runaway file is no call.
constexpr size_t kMostDropFileBytes = 1 << 20;

void RunDropFileReader(Door& door) {
  const DropKindRow* kind = DropKindRowOf(door.call.dropFilePath);
  if (kind == nullptr) UnknownKindStop(door);
  DropFileTrail trail;
  std::string fileLine;  // what a file that is no drop file was
  auto source = [&trail, &fileLine](const std::string& path) {
    trail = {path, {}};
    try {
      trail.bytes = ReadRegularFile(path, kMostDropFileBytes);
    } catch (const FileError& failure) {
      fileLine = FileLine("tangl30", failure);
      throw;
    }
    return trail.bytes;
  };
  DropRead read = ReadDropFiles(*kind, door.call, door.clock().Now(), source);
  if (const auto* failure = std::get_if<DropFailure>(&read)) {
    DropFailureStop(door, *failure,
                    fileLine.empty() ? DropFailureLine(door, *kind, *failure, trail) : fileLine);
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
    ReadConfiguration(call, command.configPath, opts.dropFile, dropPathAsGiven_, errorLocation_);
  } catch (const FileError& failure) {
    // Named as given on the command line, with what happened to it.
    const std::string given = ParseCommandTail(opts.commandTail, true).configPath;
    TrapFailure(failure.detail().empty()
                    ? FileError(failure.code(), given, failure.systemError())
                    : FileError(failure.code(), given, failure.text(), failure.detail()),
                failure.code() == ErrorCode::kInputPastEnd
                    ? "a door configuration has 4 lines: the drop file, the BBS's "
                      "name and two free lines"
                    : "the door configuration named on the command line");
  }
  RunDropFileReader(*this);
  errorLocation_ = 0;
  // --alias: the caller goes by the handle the drop file gives, in the same
  // safe form; the real name is what goes back to the BBS.
  if (opts.alias && !Trimmed(call.aliasName).empty()) {
    call.userName = CallerNameInUse(Trimmed(call.aliasName));
  }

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
