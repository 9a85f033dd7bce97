// SPDX-License-Identifier: MIT
// The one orderly end of a call: goodbye, write-back, pending failure logged.
#include <algorithm>
#include <string>

#include "common/failure.h"
#include "common/files.h"
#include "common/text.h"
#include "door/door.h"
#include "door/dropkinds.h"
#include "door/errors.h"

namespace tangloom {

namespace {

// Blanks that centre a text of `length` characters (at most 78 counted),
// halves going to the even number.
std::string Indent(size_t length) {
  const size_t room = 80 - std::min<size_t>(length, 78);
  size_t half = room / 2;
  if (room % 2 == 1 && half % 2 == 1) ++half;
  return std::string(half, ' ');
}

void Goodbye(Door& door) {
  const std::string& doorName = door.call.doorName;
  const std::string bbsName = Trimmed(door.call.bbsName);
  door.printer().LineBreaks(2);
  const std::string thanks = "Thank you for using ";
  door.printer().DoorPrint(Indent(thanks.size() + doorName.size()) + thanks + "^" + doorName + "^",
                           {.fg = 14, .newline = true});
  door.printer().LineBreaks(1);
  const std::string wait = "Please wait while ";
  const std::string reloads = " reloads.";
  door.printer().DoorPrint(
      Indent(wait.size() + bbsName.size() + reloads.size()) + wait + "|" + bbsName + "|" + reloads,
      {.fg = 11});
  door.printer().DoorPrint(" ", {.fg = 15, .newline = true});
  door.printer().LineBreaks(2);
}

// The drop file of the kind that was read, in the layout it was read in.
void WriteBack(Door& door) {
  CallInfo call = door.call;
  if (!call.dropFileUserName.empty()) call.userName = call.dropFileUserName;
  const DropKindRow* kind = DropKindRowRead(call);
  if (kind == nullptr) {
    door.console().Beep();
    ShowLocalLine(door, "Error writing " + call.dropFilePath, 7, 0);
    return;
  }
  for (const DropWrite& write : DropWrites(*kind, call, door.supervisor().TimeAdjustMinutes())) {
    if (write.mode == WriteMode::kInPlace) {
      WriteInPlace(write.path, write.bytes);
    } else {
      ReplaceFile(write.path, write.bytes);
    }
  }
}

}  // namespace

void Door::DoorExit(std::string_view mode) {
  if (UpperCased(mode) == "Y") Goodbye(*this);
  supervisor_.UpdateTimeLeft();  // the minutes left as they are now go back to the BBS
  try {
    WriteBack(*this);
  } catch (const FileError& failure) {
    if (inErrorTrap_) LogErrorAndEnd(static_cast<int>(failure.code()), 0);
    errorLocation_ = 0;
    TrapFailure(failure, "the drop file the door writes back for the BBS");
  }
  // A failure pending makes this the end of a failed call.
  const int status = errorCode_ != 0 ? kFailedCallStatus : 0;
  if (errorCode_ != 0) {
    AppendErrorLog(*this, ExitLogLine(errorCode_, errorLocation_, clock().Now()));
  }
  if (call.localMode == 0 && line() != nullptr) line()->Close();
  throw ProgramEnd{status};
}

}  // namespace tangloom
