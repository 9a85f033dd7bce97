// SPDX-License-Identifier: MIT
#include "door/getsys.h"

#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
#include "door/records.h"

namespace tangloom {

namespace {

// Turns the bytes of a drop file, or of a file beside it, into the fields of a CallInfo. The
// readers at the end pass their copy of the call and one parse function to Reading, which turns
// what the parsing throws into a failure value. Text kinds take their lines through DropLines, so
// the order of the next() calls is the file layout; record kinds cut fields from fixed places. For
// PCBoard the order of files matters: PCBOARD.SYS gives the path of PCBOARD.DAT and the user's
// record number, and PCBOARD.DAT gives the path of the user file.
constexpr char kEndOfFile = 26;
constexpr int kLightRed = 12;

// The number rule of the drop files, rounded to the field's type.
int16_t Number16(std::string_view line) {
  return RoundToInt16(ParseDropNumber(line));
}
int32_t Number32(std::string_view line) {
  return RoundToInt32(ParseDropNumber(line));
}
double NumberDouble(std::string_view line) {
  return ParseDropNumber(line);
}
// Exact comparison: a lower-case "y" or a padded "Y " counts as off, so callers trim the line
// first. A Switch is -1 when on, where a Mark is 1.
Switch YSwitch(std::string_view line) {
  return line == "Y" ? -1 : 0;
}
Mark YMark(std::string_view line) {
  return line == "Y" ? 1 : 0;
}

// Characters `start` (from 1) on, at most `count` of them; empty past the end.
std::string Mid(std::string_view text, size_t start, size_t count = std::string_view::npos) {
  // Without this check a start of 0 would wrap round and a start well past the end would make
  // substr throw; short lines give empty parts instead.
  if (start < 1 || start > text.size()) return {};
  return std::string(text.substr(start - 1, count));
}

std::string FirstChars(std::string_view text, size_t n) {
  return std::string(text.substr(0, n));
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Minute of the day from an "HH:MM" text: its first two and its last two
// characters as numbers.
int16_t MinuteFromTime(std::string_view time) {
  // "13:45" gives 13 * 60 + 45 = 825.
  return RoundToInt16(ParseDropNumber(FirstChars(time, 2)) * 60 +
                      ParseDropNumber(LastChars(time, 2)));
}

// Seconds to whole minutes, remainder dropped.
int16_t SecondsToMinutes(std::string_view line) {
  // The division is between integers, so 119 seconds are already 1 minute before the rounding,
  // which has no fraction left to raise.
  return RoundToInt16(static_cast<double>(Number32(line) / 60));
}

// The port of "COM1" to "COM4", written bare and/or with a colon; 0 otherwise.
enum class PortForm { kColon, kBare, kEither };
int16_t ComPortOf(std::string_view text, PortForm form) {
  // The whole text must match, capitals included: "COM1:" passes as kColon or kEither, while
  // "com1" and "COM5" give 0. What 0 means is up to the caller.
  for (int16_t port = 1; port <= 4; ++port) {
    const std::string bare = "COM" + std::to_string(port);
    if (form != PortForm::kColon && text == bare) return port;
    if (form != PortForm::kBare && text == bare + ":") return port;
  }
  return 0;
}

// A drop file too short to be one; the reading stops there.
[[noreturn]] void ShortFileStop(const std::string& notice, int colour, double seconds) {
  throw DropFailure::ShortFile(notice, colour, seconds);
}

// The size check of the kinds that have one.
void SizeCheck(const DropInput& in, int colour) {
  // Runs before the first line is taken, so a nearly empty file ends with the short-file notice
  // and not as a missing line.
  if (in.bytes.size() < 12) ShortFileStop("Error reading " + in.path, colour, 3);
}

// The time of day for the kinds that carry no logon time.
void LogonNow(CallInfo& call, const ClockReading& now) {
  // Text and minute come from the same clock reading, so they cannot disagree across a change of
  // minute.
  call.logonTime = now.HourMinuteText();
  call.logonMinute = MinuteFromTime(call.logonTime);
}

using Parse = void (*)(const DropInput& in, CallInfo& call, int32_t& line);

// One file read by `parse`: a line missing (FileError) and the stops it
// throws become the failure value, with the line being read.
DropRead Reading(const DropInput& in, CallInfo call, Parse parse) {
  // Declared outside the try block because the handler needs it: DropLines counts in it by
  // reference, so after a throw it holds the line that failed. The record kinds leave it at 0. A
  // half-filled call is dropped on failure, since it is this function's own copy.
  int32_t line = 0;
  try {
    parse(in, call, line);
  } catch (const FileError& failure) {
    return DropFailure::Error(failure.code(), line);
  } catch (const DropFailure& failure) {
    return failure;
  }
  return call;
}

// Zero bytes become blanks before the trimming, so zero padding at the end disappears, while a
// zero between two letters stays as a blank.
std::string WithoutZeros(std::string text) {
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return Trimmed(text);
}

// "YYMMDD" as "MM-DD-YY".
std::string DateFromYymmdd(std::string_view text) {
  // "240131" gives "01-31-24". An empty text gives "--", because Mid returns empty parts.
  return Mid(text, 3, 2) + "-" + Mid(text, 5, 2) + "-" + Mid(text, 1, 2);
}

// PCBOARD.SYS, record 1: the call then carries its sysop flag. `asDropFile`
// is false beside a USERS.SYS, where the password, time used and name come
// from elsewhere.
void ParsePcboardRecord(const DropInput& in, CallInfo& call, bool asDropFile) {
  namespace f = records::pcboard_sys;
  using records::GetByte;
  using records::GetInt;
  using records::GetText;
  const std::string& path = in.path;
  if (in.bytes.size() < f::kSize) {
    // The flag changes the notice and the wait, not the outcome: both calls throw, so the code
    // below can rely on a full record.
    if (asDropFile) ShortFileStop("Error reading " + path, 7, 2);
    ShortFileStop("Error reading PCBOARD.SYS", 7, 4);
  }
  const std::string_view record(in.bytes.data(), f::kSize);

  call.fromPcboardSys = 1;
  call.baudText = UpperCased(Trimmed(GetText(record, f::kBaud)));
  call.dteRateText = Trimmed(GetText(record, f::kDteRate));
  if (call.baudText.empty()) throw DropFailure::Silent();  // the BBS wants no door run

  // These switches are stored as the two characters "-1", not as binary integers; other text means
  // off.
  auto switchAt = [&](records::Field field) -> Switch {
    return GetText(record, field) == "-1" ? -1 : 0;
  };
  call.localDisplay = switchAt(f::kLocalDisplay);
  call.printerOn = switchAt(f::kPrinterOn);
  call.pageBell = switchAt(f::kPageBell);
  call.callerAlarm = switchAt(f::kCallerAlarm);
  call.sysopFlagText = Trimmed(GetText(record, f::kSysopFlag));
  call.errorCorrected = GetText(record, f::kErrorCorrected) == "-1" ? 1 : 0;
  const bool graphics = GetText(record, f::kGraphics) == "Y";
  call.graphicsText = graphics ? "Y" : "N";
  call.colourOn = graphics ? -1 : 0;
  call.nodeChatText = GetText(record, f::kNodeChat);
  call.userRecord = GetInt(record, f::kUserRecord);
  call.firstName = Trimmed(GetText(record, f::kFirstName));
  if (asDropFile) call.userPassword = Trimmed(GetText(record, f::kPassword));
  call.logonMinute = GetInt(record, f::kLogonMinute);
  if (asDropFile) call.minutesUsed = GetInt(record, f::kMinutesUsed);
  call.logonTime = GetText(record, f::kLogonTime);
  call.minutesAllowed = GetInt(record, f::kMinutesAllowed);
  // The record holds the allowance in K: 100 becomes 102400 bytes.
  call.downloadBytesAllowed = GetInt(record, f::kDownloadK) * 1024.0;
  call.conferenceExited = GetText(record, f::kConferenceExited);
  if (asDropFile) call.userName = Trimmed(GetText(record, f::kUserName));
  call.entryMinutesLeft = GetInt(record, f::kMinutesLeft);
  call.nodeNumber = static_cast<int16_t>(GetByte(record, f::kNode));
  // The port is a single digit character: '2' gives 2, and a character that is not a digit gives
  // 0.
  const char port = GetText(record, f::kComPort)[0];
  call.comPort = static_cast<int16_t>(port >= '0' && port <= '9' ? port - '0' : 0);

  // The whole file is kept, including bytes past the kSize that were parsed above.
  call.pcboardSysRecord = in.bytes;
  call.pcboardSysPath = path;
  // Swaps the three-letter ending, so PCBOARD.SYS becomes PCBOARD.DAT in the same directory. The
  // path must end in such an extension.
  call.pcboardDatPath = WithoutLast(Trimmed(path), 3) + "DAT";
}

void ParsePcboardDat(const DropInput& in, CallInfo& call, int32_t& location) {
  DropLines lines(in.bytes, in.path, location);
  for (int n = 1; n <= 90; ++n) {
    std::string line = lines.Next();
    if (n == 29) call.usersFilePath = line;
  }
}

// The caller's record of the BBS user file. `all` is false for USERS.SYS,
// which takes only the three dates from it.
void ParseUserRecord(const DropInput& in, CallInfo& call, bool all) {
  namespace f = records::users_file;
  using records::GetByte;
  using records::GetInt;
  using records::GetText;
  // Record numbers count from 1, and userRecord must already be set by the reading of PCBOARD.SYS.
  // Zero or less would put the start before the file.
  if (call.userRecord <= 0) throw FileError(ErrorCode::kBadRecordNumber, in.path);
  // Record 3 starts at 2 * kSize. The cast comes before the multiplication so that the product is
  // formed as size_t.
  const size_t start = static_cast<size_t>(call.userRecord - 1) * f::kSize;
  // The whole record must lie inside the file, as the view below is built from a raw pointer and
  // checks nothing itself.
  if (in.bytes.size() < start + f::kSize) throw FileError(ErrorCode::kInputPastEnd, in.path);
  const std::string_view record(in.bytes.data() + start, f::kSize);

  // This date is turned round from YYMMDD; the other two are stored as the record has them.
  call.lastCallDate = DateFromYymmdd(Trimmed(GetText(record, f::kLastCallDate)));
  call.lastScanDate = GetText(record, f::kLastScanDate);
  call.expirationDate = GetText(record, f::kExpirationDate);
  // Beside USERS.SYS the remaining fields come from that file, so going on here would overwrite
  // them with this record's values.
  if (!all) return;
  call.location = Trimmed(GetText(record, f::kLocation));
  call.dataPhone = Trimmed(GetText(record, f::kDataPhone));
  call.homePhone = Trimmed(GetText(record, f::kHomePhone));
  call.expertMode = GetText(record, f::kExpertMode);
  call.protocol = GetText(record, f::kProtocol);
  call.securityLevel = static_cast<int32_t>(GetByte(record, f::kSecurityLevel));
  call.timesOn = GetInt(record, f::kTimesOn);
  call.pageLength = static_cast<int16_t>(GetByte(record, f::kPageLength));
  call.uploads = GetInt(record, f::kUploads);
  call.downloads = GetInt(record, f::kDownloads);
  call.userComment = GetText(record, f::kComment);
  call.minutesToday = GetInt(record, f::kMinutesToday);
}

// ---- The six text kinds ----

// MM/DD/YY or MM-DD-YY, the year also with four digits.
bool IsSlashDate(std::string_view text) {
  // Checks the form and not the calendar: "01/31/2024" passes, and so does "99-99-99". The
  // separators sit at index 2 and 5 for both lengths.
  if (text.size() != 8 && text.size() != 10) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool separator = i == 2 || i == 5;
    const char c = text[i];
    if (separator ? c != '/' && c != '-' : c < '0' || c > '9') return false;
  }
  return true;
}

// Reads 52 lines, each trimmed, and none is optional: a shorter file fails at its first missing
// line. Lines are told apart by position alone, so adding or dropping one next() shifts every
// field after it.
void ParseDoorSys(const DropInput& in, CallInfo& call, int32_t& location) {
  SizeCheck(in, 7);
  DropLines lines(in.bytes, in.path, location);
  auto next = [&] { return Trimmed(lines.Next()); };

  call.comPortText = next();
  call.comPort = ComPortOf(call.comPortText, PortForm::kColon);
  call.baudLineText = next();
  call.baudText = call.baudLineText;
  // Line 1 rules over line 2: no COM port means a local call.
  if (call.comPort == 0) call.baudText = "LOCAL";
  call.dataBitsText = next();
  call.dataBits = Number16(call.dataBitsText);
  call.nodeNumber = Number16(next());
  call.dteRateText = next();
  call.localDisplay = YSwitch(next());
  call.printerOn = YSwitch(next());
  call.pageBell = YSwitch(next());
  call.callerAlarm = YSwitch(next());
  call.userName = next();
  call.location = next();
  call.homePhone = next();
  call.dataPhone = next();
  call.userPassword = next();
  call.securityLevel = Number32(next());
  call.timesOn = Number16(next());
  const std::string date = next();
  // "01/31/2024" becomes "01-31-24": the year is taken from the end, so two and four digits both
  // work.
  call.lastCallDate = Mid(date, 1, 2) + "-" + Mid(date, 4, 2) + "-" + LastChars(date, 2);
  // Text that is no date still goes through the cutting above and comes out as fragments; the
  // original is kept here so that it is not lost.
  if (!IsSlashDate(date)) call.lastCallNotADate = date;
  call.secondsLeftText = next();
  // The minutes have a line of their own and are not worked out from the seconds line before them.
  call.entryMinutesLeft = Number16(next());
  call.graphicsText = next();
  call.colourOn = call.graphicsText == "GR" ? -1 : 0;
  call.pageLength = Number16(next());
  call.expertMode = next();
  call.conferences = next();
  call.conferenceExited = next();
  call.expirationDate = next();
  call.userRecord = Number16(next());
  call.protocol = next();
  call.uploads = Number16(next());
  call.downloads = Number16(next());
  call.downloadKToday = NumberDouble(next());
  call.downloadKLimit = NumberDouble(next());
  call.birthDate = next();
  call.mainDirectory = next();
  call.genDirectory = next();
  call.sysopCallName = next();
  call.aliasName = next();
  call.eventTime = next();
  call.errorCorrected = YMark(next());
  call.ansiNgText = next();
  call.recordLockingText = next();
  call.defaultColour = Number16(next());
  call.timeCredit = Number16(next());
  call.lastScanDate = next();
  call.logonTime = next();
  call.logonMinute = MinuteFromTime(call.logonTime);
  call.lastCallTime = next();
  call.maxDailyFiles = Number16(next());
  call.filesToday = Number16(next());
  call.uploadKTotal = NumberDouble(next());
  call.downloadKTotal = NumberDouble(next());
  call.userComment = next();
  call.doorsOpened = Number16(next());
  call.messagesLeft = Number32(next());
}

// Reads 30 required lines and up to six more. Lines are not trimmed on reading, so comparisons
// that must bear padding trim for themselves.
void ParseCallinfoBbs(const DropInput& in, CallInfo& call, int32_t& location) {
  SizeCheck(in, kLightRed);
  DropLines lines(in.bytes, in.path, location);
  auto next = [&] { return lines.Next(); };

  call.userName = next();
  const std::string speed = next();
  static constexpr const char* kSpeeds[] = {"2400", "300", "1200", "9600", "19200", "LOCAL"};
  call.baudText = speed;
  // The speed line may be a code that indexes the table: "3" means 9600 and "5" means LOCAL, so
  // the order of the table matters. Text that is no code, such as "14400", stays as it is.
  for (int code = 0; code < 6; ++code) {
    if (speed == std::to_string(code)) call.baudText = kSpeeds[code];
  }
  call.location = next();
  call.securityLevel = Number32(next());
  call.entryMinutesLeft = Number16(next());
  call.graphicsText = next();
  call.colourOn = Trimmed(call.graphicsText) == "COLOR" ? -1 : 0;
  call.userPassword = next();
  call.userRecord = Number16(next());
  call.minutesUsed = Number16(next());
  call.callinfoLine10 = next();
  call.logonTimeText = next();
  // The time is the first five characters of the line; the full line stays in logonTimeText.
  call.logonTime = Trimmed(FirstChars(call.logonTimeText, 5));
  call.logonMinute = MinuteFromTime(call.logonTime);
  call.conferences = next();
  call.filesToday = Number16(next());
  call.downloadKLimit = NumberDouble(next());
  call.downloadKToday = NumberDouble(next());
  call.callinfoLine16 = NumberDouble(next());
  call.homePhone = next();
  call.lastCallDateText = next();
  // "01/31/24" followed by more text becomes "01-31-24", the dashed form the other readers build
  // too.
  call.lastCallDate = FirstChars(call.lastCallDateText, 8);
  for (char& c : call.lastCallDate) {
    if (c == '/') c = '-';
  }
  call.expertMode = next();
  call.protocol = next();
  call.lastScanDate = next();
  call.timesOn = Number16(next());
  call.pageLength = Number16(next());
  call.callinfoLine24 = next();
  call.uploads = Number16(next());
  call.downloads = Number16(next());
  call.callinfoLine27 = next();
  call.callinfoLocalText = next();
  // A call is local if this line says so or if the next one names no port from 1 to 4; either is
  // enough.
  if (UpperCased(Trimmed(call.callinfoLocalText)) == "LOCAL") call.baudText = "LOCAL";
  call.comPortText = next();
  call.comPort = ComPortOf(call.comPortText, PortForm::kEither);
  if (call.comPort == 0) call.baudText = "LOCAL";
  call.birthDate = next();
  call.nodeNumber = 1;
  // The six lines of newer BBS versions, each present only when the file goes on.
  if (lines.More()) call.dteRateText = next();
  if (lines.More()) call.callinfoLine32 = next();
  if (lines.More()) {
    call.connectTypeText = next();
    if (Contains(call.connectTypeText, "MNP")) call.errorCorrected = -1;
  }
  if (lines.More()) call.callinfoLine34 = next();
  if (lines.More()) call.nodeNumber = Number16(next());
  if (lines.More()) call.callinfoLine36 = next();
  // None of the lines read above carries this switch, so the local display is taken to be on.
  call.localDisplay = -1;
}

// Reads 21 required lines, then a block of nine. Two lines are taken and dropped, which keeps the
// later fields on their own lines.
void ParseChainTxt(const DropInput& in, CallInfo& call, int32_t& location) {
  DropLines lines(in.bytes, in.path, location);
  auto next = [&] { return lines.Next(); };

  call.userRecord = Number16(next());
  call.aliasName = next();
  call.userName = Trimmed(next());
  // A name of one word leaves firstName as it came in with the call.
  if (const size_t blank = call.userName.find(' '); blank != std::string::npos) {
    call.firstName = call.userName.substr(0, blank);
  }
  call.callsign = next();
  call.age = next();
  call.sex = next();
  call.gold = next();
  call.lastCallDate = Trimmed(next());
  call.screenWidthText = next();
  call.pageLength = Number16(next());
  call.securityLevel = Number32(next());
  next();
  call.sysopName = next();
  call.isSysop = Number16(call.sysopName);
  // This can switch colour on but not off: without a "1" in the line, the value the call came with
  // stays.
  if (Contains(next(), "1")) call.colourOn = -1;
  next();  // a local call shows in line 20
  call.entryMinutesLeft = SecondsToMinutes(next());
  call.gfilesDirectory = next();
  call.dataDirectory = next();
  call.sysopLogName = next();
  const std::string speed = next();
  // "KB" in the speed line marks a call from the local keyboard.
  call.baudText = Contains(speed, "KB") ? "LOCAL" : Trimmed(speed);
  call.comPortText = next();
  // The port is a plain number here, not a name such as "COM1".
  call.comPort = Number16(call.comPortText);
  if (lines.More()) {
    call.systemName = next();
    call.sysopName = next();
    call.logonSeconds = Number32(next());
    call.minutesUsed = SecondsToMinutes(next());
    call.uploadKTotal = NumberDouble(next());
    call.uploads = Number16(next());
    call.downloadKTotal = NumberDouble(next());
    call.downloads = Number16(next());
    call.dataBitsText = next();
  }
  call.localDisplay = -1;
  call.nodeNumber = 1;
}

// Reads 12 required lines and one optional one. What the file does not carry is filled in
// afterwards from the path, the clock and fixed values.
void ParseDorinfo(const DropInput& in, CallInfo& call, int32_t& location) {
  SizeCheck(in, kLightRed);
  DropLines lines(in.bytes, in.path, location);
  auto next = [&] { return lines.Next(); };

  call.systemName = next();
  call.sysopFirstName = next();
  call.sysopLastName = next();
  call.comPortText = next();
  call.baudParityText = next();
  // "2400 BAUD,N,8,1" gives "2400". A line without a blank leaves baudText as it came in.
  if (const size_t blank = call.baudParityText.find(' '); blank != std::string::npos) {
    call.baudText = call.baudParityText.substr(0, blank);
  }
  // COM0 stands for a local call, but comPort still becomes 1, so it is baudText that tells a
  // local call from a remote one.
  if (call.comPortText == "COM0") {
    call.comPort = 1;
    call.baudText = "LOCAL";
  } else {
    call.comPort = ComPortOf(call.comPortText, PortForm::kBare);
    // An unknown port name falls back to port 1 and the speed read above stays, so this does not
    // make the call local.
    if (call.comPort == 0) call.comPort = 1;
  }
  call.recordLockingText = next();
  call.firstName = next();
  call.lastName = next();
  call.userName = call.firstName + " " + call.lastName;
  call.location = next();
  call.graphicsText = next();
  // Colour is off for "0" alone; other text, and an empty line too, turns it on.
  call.colourOn = LeftTrimmed(call.graphicsText) == "0" ? 0 : -1;
  call.securityLevel = Number32(next());
  call.entryMinutesLeft = Number16(next());
  if (lines.More()) call.dorinfoExtraLine = next();

  // The x of DORINFOx.DEF is the node; a letter or 0 means node 1.
  call.nodeNumber = Number16(Mid(LastChars(in.path, 12), 8, 1));
  if (call.nodeNumber == 0) call.nodeNumber = 1;
  call.localDisplay = -1;
  // Must follow the port handling above, so that a local call carries "LOCAL" here as well.
  call.dteRateText = call.baudText;
  LogonNow(call, in.now);
  // The file has no line for the number of calls or the date of the last one, so fixed values fill
  // both.
  call.timesOn = 1;
  call.lastCallDate = "01-01-80";
}

// Reads 32 required lines. The values the file has no line for are set first, and the numbers in
// names like sfdoorsLine8 are line positions in the file.
void ParseSfdoorsDat(const DropInput& in, CallInfo& call, int32_t& location) {
  call.localDisplay = -1;
  call.lastCallDate = in.now.ShortDateText();
  LogonNow(call, in.now);
  call.timesOn = 1;
  DropLines lines(in.bytes, in.path, location);
  auto next = [&] { return lines.Next(); };

  call.userRecord = Number16(next());
  call.userName = Trimmed(next());
  call.userPassword = Trimmed(next());
  call.firstName = Trimmed(next());
  const std::string speed = next();
  // A speed of 0, or text that reads as 0, means a local call; otherwise the line is kept as text.
  call.baudText = ParseDropNumber(speed) != 0 ? speed : "LOCAL";
  call.comPortText = next();
  call.comPort = Number16(call.comPortText);
  call.entryMinutesLeft = Number16(next());
  call.sfdoorsLine8 = Number32(next());
  call.sfdoorsLine9 = next();
  call.sfdoorsAnsiText = next();
  // Anything but TRUE leaves both switches as they came in; capitals and padding do not matter.
  if (UpperCased(Trimmed(call.sfdoorsAnsiText)) == "TRUE") {
    call.ansiOn = -1;
    call.colourOn = -1;
  }
  call.securityLevel = Number32(next());
  call.uploads = Number16(next());
  call.downloads = Number16(next());
  call.minutesAllowed = Number16(next());
  // 3900 seconds become "1:5" below. MinuteFromTime needs two characters on either side of the
  // colon, so it is not used on that text.
  call.logonSeconds = Number32(next());
  // Hours and minutes without leading zeros; the logon minute stays "now".
  call.logonTime = std::to_string(call.logonSeconds / 3600) + ":" +
                   std::to_string(call.logonSeconds % 3600 / 60);
  call.sfdoorsLine16 = Number32(next());
  call.sfdoorsLine17 = next();
  call.sfdoorsLine18 = next();
  call.sfdoorsLine19 = next();
  call.sfdoorsLine20 = next();
  if (UpperCased(next()) == "TRUE") call.errorCorrected = 1;
  call.sfdoorsLine22 = next();
  call.sfdoorsLine23 = next();
  call.nodeNumber = Number16(next());
  call.sfdoorsLine25 = Number16(next());
  call.sfdoorsLine26 = Number16(next());
  next();
  call.downloadKToday = NumberDouble(next());
  call.uploadKTotal = NumberDouble(next());
  call.downloadKTotal = NumberDouble(next());
  call.homePhone = next();
  call.location = next();
}

// Reads 18 lines and uses eight of them. The path is saved too, before the first line is taken.
void ParseUserinfoDat(const DropInput& in, CallInfo& call, int32_t& location) {
  DropLines lines(in.bytes, in.path, location);
  call.savedDropPath = in.path;
  auto next = [&] { return lines.Next(); };

  call.userName = next();
  call.baudText = next();
  next();
  call.ansiNgText = next();
  call.errorCorrected = YMark(Trimmed(next()));
  call.logonTimeText = next();
  call.logonTime = Trimmed(FirstChars(call.logonTimeText, 5));
  call.logonMinute = MinuteFromTime(call.logonTime);
  next();
  call.entryMinutesLeft = Number16(next());
  for (int n = 9; n <= 14; ++n) next();
  call.aliasName = next();
  // Nothing is kept from these lines; reading them makes a file with fewer than 18 lines fail as
  // too short.
  for (int n = 16; n <= 18; ++n) next();
}

// A descriptor number, or -1 for anything else (some packages write -1, or
// nothing, when the caller is not on a handle of theirs).
int32_t HandleNumber(std::string_view line) {
  const std::string text = Trimmed(line);
  // Nine digits at most keeps the sum below within int32_t: 999999999 fits, while ten digits might
  // not.
  if (text.empty() || text.size() > 9) return -1;
  int32_t handle = 0;
  for (char c : text) {
    // The minus sign of "-1" ends here as well, so negative numbers need no case of their own.
    if (c < '0' || c > '9') return -1;
    handle = handle * 10 + (c - '0');
  }
  return handle;
}

// Reads 11 required lines. Most are kept as raw text next to the value made from them, so padding
// that is trimmed for use is not lost.
void ParseDoor32Sys(const DropInput& in, CallInfo& call, int32_t& location) {
  call.localDisplay = -1;
  call.lastCallDate = in.now.ShortDateText();
  LogonNow(call, in.now);
  call.timesOn = 1;
  DropLines lines(in.bytes, in.path, location);
  auto next = [&] { return lines.Next(); };

  call.door32CommTypeText = next();
  call.door32CommType = Number16(call.door32CommTypeText);
  call.door32HandleText = next();
  call.door32Handle = HandleNumber(call.door32HandleText);
  call.door32BaudText = next();
  // Start-up decides whether the handle carries the call after all.
  call.baudText = call.door32CommType == 0 ? "LOCAL" : Trimmed(call.door32BaudText);
  call.door32BbsSoftware = next();
  call.door32UserRecordText = next();
  call.userRecord = Number16(call.door32UserRecordText);
  call.door32UserNameText = next();
  call.userName = Trimmed(call.door32UserNameText);
  call.door32AliasText = next();
  call.aliasName = Trimmed(call.door32AliasText);
  call.door32SecurityText = next();
  call.securityLevel = Number32(call.door32SecurityText);
  call.entryMinutesLeft = Number16(next());
  call.door32EmulationText = next();
  // An emulation number of 1 or more turns on both switches; 0 leaves them as they came in with
  // the call.
  if (Number16(call.door32EmulationText) >= 1) {
    call.ansiOn = -1;
    call.colourOn = -1;
  }
  call.door32NodeText = next();
  call.nodeNumber = Number16(call.door32NodeText);
}

// ---- The fixed-record kinds and the files beside them ----

void ParsePcboardSys(const DropInput& in, CallInfo& call, int32_t&) {
  ParsePcboardRecord(in, call, true);
}

void ParsePcboardSysBesideUsersSys(const DropInput& in, CallInfo& call, int32_t&) {
  ParsePcboardRecord(in, call, false);
}

void ParseUsersFileRecord(const DropInput& in, CallInfo& call, int32_t&) {
  ParseUserRecord(in, call, true);
}

void ParseUsersFileDates(const DropInput& in, CallInfo& call, int32_t&) {
  ParseUserRecord(in, call, false);
}

void ParseUsersSys(const DropInput& in, CallInfo& call, int32_t&) {
  namespace f = records::users_sys;
  using records::GetByte;
  using records::GetInt;
  using records::GetLong;
  using records::GetText;
  // A short USERS.SYS is reported as a read past the end, where a short PCBOARD.SYS gives the
  // short-file notice.
  if (in.bytes.size() < f::kSize) throw FileError(ErrorCode::kInputPastEnd, in.path);
  const std::string_view record(in.bytes.data(), f::kSize);
  // Name, location, password and comment may be padded with zero bytes, which a plain trim is not
  // relied on to remove.
  call.userName = WithoutZeros(GetText(record, f::kUserName));
  call.location = WithoutZeros(GetText(record, f::kLocation));
  call.userPassword = WithoutZeros(GetText(record, f::kPassword));
  call.dataPhone = Trimmed(GetText(record, f::kDataPhone));
  call.homePhone = Trimmed(GetText(record, f::kHomePhone));
  // The flag is a number in this record and becomes the "Y" or "N" text used for the PCBoard user
  // file.
  call.expertMode = GetByte(record, f::kExpertMode) == 1 ? "Y" : "N";
  call.protocol = GetText(record, f::kProtocol);
  call.securityLevel = GetInt(record, f::kSecurityLevel);
  call.timesOn = GetInt(record, f::kTimesOn);
  call.pageLength = static_cast<int16_t>(GetByte(record, f::kPageLength));
  call.uploads = GetInt(record, f::kUploads);
  call.downloads = GetInt(record, f::kDownloads);
  call.dailyDownloadBytes = GetLong(record, f::kDailyDownloadBytes);
  call.userComment = WithoutZeros(GetText(record, f::kComment));
  call.minutesToday = GetInt(record, f::kMinutesToday);
  call.lastConference = GetInt(record, f::kLastConference);
  call.totalDownloadBytes = GetLong(record, f::kTotalDownloadBytes);
  call.totalUploadBytes = GetLong(record, f::kTotalUploadBytes);
  call.deleteFlag = static_cast<int16_t>(GetByte(record, f::kDeleteFlag));
  call.messagesRead = GetLong(record, f::kMessagesRead);
  call.messagesLeft = GetLong(record, f::kMessagesLeft);
  call.usersSysRecord = in.bytes;
}

}  // namespace

// ---- Lines ----

DropLines::DropLines(std::string_view bytes, std::string path, int32_t& location)
    : bytes_(bytes.substr(0, bytes.find(kEndOfFile))), path_(std::move(path)), location_(location) {
  // The count lives in the caller's variable, so it outlasts this object when a throw ends the
  // parsing. The text was cut at the first end-of-file character, so whatever follows it is not
  // seen as lines; without one the whole file counts.
  location_ = 0;
}

std::string DropLines::Next() {
  ++location_;  // a line missing is logged with its own number
  if (!More()) throw FileError(ErrorCode::kInputPastEnd, path_);
  // CR LF, CR alone and LF alone each end one line. "A\r\n\r\nB" gives "A", an empty line and "B".
  const size_t end = bytes_.find_first_of("\r\n", pos_);
  // The last line may lack a line end; the rest of the text is then the line.
  if (end == std::string::npos) {
    std::string line = bytes_.substr(pos_);
    pos_ = bytes_.size();
    return line;
  }
  std::string line = bytes_.substr(pos_, end - pos_);
  pos_ = end + 1;
  // Steps over the LF of a CR LF pair, which would otherwise show up as an extra empty line and
  // shift every field after it.
  if (bytes_[end] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  return line;
}

// ---- The readers ----

DropRead ReadDoorSys(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseDoorSys);
}

DropRead ReadCallinfoBbs(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseCallinfoBbs);
}

DropRead ReadChainTxt(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseChainTxt);
}

DropRead ReadDorinfo(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseDorinfo);
}

DropRead ReadSfdoorsDat(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseSfdoorsDat);
}

DropRead ReadUserinfoDat(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseUserinfoDat);
}

DropRead ReadDoor32Sys(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseDoor32Sys);
}

DropRead ReadPcboardSys(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParsePcboardSys);
}

DropRead ReadPcboardSysBesideUsersSys(const DropInput& in, CallInfo call) {
  // For a call whose drop file is USERS.SYS: the password, minutes used and name in the call are
  // left alone.
  return Reading(in, std::move(call), ParsePcboardSysBesideUsersSys);
}

DropRead ReadPcboardDat(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParsePcboardDat);
}

DropRead ReadUsersFileRecord(const DropInput& in, CallInfo call) {
  // Needs the userRecord of an earlier reading; with 0 or less the result is a bad-record failure.
  return Reading(in, std::move(call), ParseUsersFileRecord);
}

DropRead ReadUsersFileDates(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseUsersFileDates);
}

DropRead ReadUsersSys(const DropInput& in, CallInfo call) {
  return Reading(in, std::move(call), ParseUsersSys);
}

}  // namespace tangloom
