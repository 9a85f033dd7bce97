// The one orderly end of a call: goodbye, write-back, pending failure logged.
#include <algorithm>
#include <string>

#include "common/failure.h"
#include "door/door.h"
#include "door/errors.h"
#include "door/getsys.h"
#include "door/putsys.h"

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
  CallInfo& call = door.call;
  if (call.fromUsersSys == 1) {
    WriteUsersSys(door);
  } else if (call.fromPcboardSys == 1) {
    WritePcboardSys(door);
  } else if (call.fromCallinfoBbs == 1) {
    WriteCallinfoBbs(door);
  } else if (call.fromDorinfo == 1) {
    WriteDorinfo(door);
  } else if (call.fromDoorSys == 1) {
    WriteDoorSys(door);
  } else if (call.fromSfdoorsDat == 1) {
    WriteSfdoorsDat(door);
  } else if (call.fromChainTxt == 1) {
    WriteChainTxt(door);
  } else if (call.fromDoor32Sys == 1) {
    WriteDoor32Sys(door);
  } else if (call.fromUserinfoDat == 1) {
    // USERINFO.DAT stays as it is; the DOOR.SYS beside it goes back.
    call.savedDropPath = call.dropFilePath;
    call.dropFilePath = WithoutLast(call.dropFilePath, 12) + "DOOR.SYS";
    WriteDoorSys(door);
    call.dropFilePath = call.savedDropPath;
  } else {
    door.console().Beep();
    ShowLocalLine(door, "Error writing " + call.dropFilePath, 7, 0);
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
    TrapFailure(failure);
  }
  if (errorCode_ != 0) AppendErrorLog(ExitLogLine(errorCode_, errorLocation_, clock().Now()));
  if (call.localMode == 0 && line() != nullptr) line()->Close();
  throw ProgramEnd{0};
}

}  // namespace tangloom
