// SPDX-License-Identifier: MIT
#include "door/errors.h"

#include <cerrno>

#include <utility>

#include "common/failure.h"
#include "common/files.h"
#include "door/door.h"

namespace tangloom {

namespace {

// The numbers have gaps (8 and 71 are absent, for example), so ErrorText searches for a number and
// does not use it as an index.
constexpr std::pair<int, const char*> kErrorTexts[] = {
    {1, "NEXT without FOR"},    {2, "Syntax Error"},           {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},         {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},       {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},   {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},     {26, "FOR without NEXT"},      {29, "WHILE without WEND"},
    {30, "WEND without WHILE"}, {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},     {54, "Bad File Mode"},         {55, "File already OPEN"},
    {57, "Device I/O Error"},   {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},     {63, "Bad record number"},     {64, "Bad file name"},
    {68, "Device unavailable"}, {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
};

constexpr const char* kErrorLog = "JAMBLN.ERR";

}  // namespace

std::string ErrorText(int code) {
  for (const auto& [number, text] : kErrorTexts) {
    if (number == code) return text;
  }
  return "Undefined error";
}

// 53 becomes " 53 ", 0 becomes " 0 " and -1 becomes "-1 ", where the minus sign takes the place of
// the leading blank.
std::string NumberField(int64_t value) {
  return (value < 0 ? "" : " ") + std::to_string(value) + " ";
}

std::string TrapLogLine(int code, int32_t location, const ClockReading& now) {
  return "Jambline: ERROR # " + NumberField(code) + " in Line" + NumberField(location) + " ON " +
         now.DateText() + " AT " + now.TimeText();
}

std::string ExitLogLine(int code, int32_t location, const ClockReading& now) {
  // Here "LINE " does end in a blank, so location 12 reads "AT LINE  12  ON", with two blanks on
  // each side.
  return "Jambline: ERROR # " + NumberField(code) + " AT LINE " + NumberField(location) + " ON " +
         now.DateText() + " AT " + now.TimeText();
}

void AppendErrorLog(Door& door, std::string_view line) {
  try {
    AppendToFile(kErrorLog, std::string(line) + "\r\n");
  } catch (const FileError& failure) {
    // The note goes out before the throw because the log can't hold the reason. Going back to the
    // trap would only try the same append again.
    NoteForSysop(door, kErrorLog, FailureWhat(failure),
                 FailureHint("tangl30", failure, "the door's error log"));
    throw ProgramEnd{kFailedCallStatus};
  }
}

void NoteForSysop(Door& door, std::string_view file, std::string_view what, std::string_view hint) {
  door.console().SysopNote(SysopLine("tangl30", file, what, hint));
}

void ShowLocalLine(Door& door, std::string_view text, int fg, int bg) {
  Screen& screen = door.screen();
  screen.SetColour(fg, bg);
  screen.Write(text);
  screen.NewLine();
  door.console().LocalMessage(text);
}

void Door::TrapFailure(const FileError& failure, std::string_view hint) {
  errorCode_ = static_cast<int16_t>(failure.code());
  // On a read-only file system, changing the file's permissions wouldn't help, so EROFS gets the
  // general hint.
  const bool denied =
      failure.code() == ErrorCode::kPermissionDenied && failure.systemError() != EROFS;
  // The note is only stored here; LogErrorAndEnd shows it after the error text.
  SetSysopNote(SysopLine("tangl30", failure.path(), FailureWhat(failure),
                         denied ? PermissionHint("tangl30", "this file", "readable and writable")
                                : FailureHint("tangl30", failure, hint)));
  ErrorTrap();
}

void Door::ErrorTrap() {
  inErrorTrap_ = true;
  Screen& s = screen();
  s.SetColour(7, 0);
  s.Clear();
  DrawBigError(s, 8, 15);
  // The sysop can end the call during this wait. The exit path then runs with the failure pending,
  // and the next line isn't reached.
  input_.WaitSeconds(5);
  LogErrorAndEnd(errorCode_, errorLocation_);
}

// Start-up may come here directly, which skips the big notice and its 5 seconds. It never returns:
// it ends by throwing ProgramEnd.
void Door::LogErrorAndEnd(int code, int32_t location) {
  inErrorTrap_ = true;
  errorCode_ = static_cast<int16_t>(code);
  errorLocation_ = location;
  const std::string text = ErrorText(code);
  Screen& s = screen();
  s.SetColour(28, 0);  // blinking light red
  console().Beep();
  s.NewLine();
  s.Write(text);
  s.SetColour(15, 0);
  s.Write("  Aborting.......");
  s.NewLine();
  console().LocalMessage(text + "  Aborting.......");
  if (!sysopNote_.empty()) console().SysopNote(sysopNote_);
  input_.WaitSeconds(2);
  console().Beep();
  // The clock is read after the wait, so the logged time is at least 2 seconds later than the
  // failure.
  AppendErrorLog(*this, TrapLogLine(code, location, clock().Now()));
  throw ProgramEnd{kFailedCallStatus};
}

}  // namespace tangloom
