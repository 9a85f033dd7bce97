// SPDX-License-Identifier: MIT
#include "door/putsys.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "common/numbers.h"
#include "common/text.h"
#include "common/textrec.h"
#include "door/records.h"

namespace tangloom {

namespace {

// The plain and the spaced number forms; doubles in the drop files' double form.
template <typename T>
std::string Plain(T value) {
  // Chosen at compile time, so each type is compiled only against the conversion that fits it.
  if constexpr (std::is_floating_point_v<T>) {
    return DoubleText(value);
  } else {
    return PlainNumber(value);
  }
}

// A blank stands in the place of the sign when there is none: 110 gives " 110" and -10 gives
// "-10". DORINFO and CHAIN.TXT take their numbers in this form.
template <typename T>
std::string Spaced(T value) {
  return value < 0 ? Plain(value) : " " + Plain(value);
}

std::string YesNo(bool yes) {
  return yes ? "Y" : "N";
}

// The position in the list is the line number in the file. An empty string still takes up its
// line, so a field without a value must be passed as empty and not left out.
std::string LinesText(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += WriteLine(line);
  return bytes;
}

// DOOR.SYS line 18 (seconds left) agrees with line 19 (minutes left): once
// the minutes have changed, the seconds are those minutes; unchanged, or not
// a number, it goes back as the BBS wrote it.
std::string SecondsLeftText(const CallInfo& c) {
  const std::string seconds = Trimmed(c.secondsLeftText);
  const bool number = !seconds.empty() && std::all_of(seconds.begin(), seconds.end(),
                                                      [](char d) { return d >= '0' && d <= '9'; });
  if (!number || c.minutesLeft == c.entryMinutesLeft) return c.secondsLeftText;
  return Plain(static_cast<int32_t>(c.minutesLeft) * 60);
}

// The CALLINFO.BBS speed codes, the reverse of what the reader maps.
std::string SpeedCode(const std::string& baudText) {
  // The index is the code: "2400" gives "0" and "LOCAL" gives "5". Reordering the table would
  // change the meaning of the file.
  static constexpr const char* kSpeeds[] = {"2400", "300", "1200", "9600", "19200", "LOCAL"};
  // The bound must match the length of the table.
  for (int code = 0; code < 6; ++code) {
    if (baudText == kSpeeds[code]) return std::to_string(code);
  }
  // A speed without a code goes out as its own text.
  return baudText;
}

}  // namespace

// Only the fields put here change; every other byte of the record goes back as it was read.
std::string PcboardSysRecord(const CallInfo& call) {
  namespace f = records::pcboard_sys;
  using records::PutInt;
  using records::PutText;
  std::string record = call.pcboardSysRecord.substr(0, f::kSize);
  // Both results are two characters wide, so the new value covers the old one completely. Anything
  // but -1 counts as off.
  auto switchText = [](Switch s) { return s == -1 ? "-1" : " 0"; };
  PutText(record, f::kLocalDisplay, switchText(call.localDisplay));
  PutText(record, f::kPrinterOn, switchText(call.printerOn));
  PutText(record, f::kPageBell, switchText(call.pageBell));
  PutText(record, f::kCallerAlarm, switchText(call.callerAlarm));
  PutText(record, f::kSysopFlag, call.sysopFlagText);
  PutText(record, f::kGraphics, call.graphicsText);
  PutText(record, f::kNodeChat, call.nodeChatText);
  PutInt(record, f::kMinutesUsed, call.minutesUsed);
  // The record holds kilobytes: 512000 bytes give 500. The division drops a remainder, and the
  // cast narrows the result to the two-byte field.
  PutInt(record, f::kDownloadK,
         static_cast<int16_t>(RoundToInt32(call.downloadBytesAllowed) / 1024));
  PutInt(record, f::kMinutesLeft, call.minutesLeft);
  return record;
}

std::string DoorSysText(const CallInfo& c) {
  return LinesText({
      c.comPortText,
      c.baudLineText,
      Plain(c.dataBits),
      Plain(c.nodeNumber),
      c.dteRateText,
      YesNo(c.localDisplay == -1),
      YesNo(c.printerOn == -1),
      YesNo(c.pageBell == -1),
      "N",
      c.userName,
      c.location,
      c.homePhone,
      c.dataPhone,
      c.userPassword,
      Plain(c.securityLevel),
      Plain(c.timesOn),
      c.lastCallNotADate.value_or(c.lastCallDate),
      SecondsLeftText(c),
      Plain(c.minutesLeft),
      c.graphicsText,
      Plain(c.pageLength),
      c.expertMode,
      c.conferences,
      LeftTrimmed(c.conferenceExited),
      c.expirationDate,
      Plain(c.userRecord),
      c.protocol,
      Plain(c.uploads),
      Plain(c.downloads),
      Plain(c.downloadKToday),
      Plain(c.downloadKLimit),
      c.birthDate,
      c.mainDirectory,
      c.genDirectory,
      c.sysopCallName,
      c.aliasName,
      c.eventTime,
      YesNo(c.errorCorrected == 1),
      c.ansiNgText,
      c.recordLockingText,
      Plain(c.defaultColour),
      Plain(c.timeCredit),
      c.lastScanDate,
      c.logonTime,
      c.lastCallTime,
      Plain(c.maxDailyFiles),
      Plain(c.filesToday),
      Plain(c.uploadKTotal),
      Plain(c.downloadKTotal),
      c.userComment,
      Plain(c.doorsOpened),
      Plain(c.messagesLeft),
  });
}

std::string CallinfoBbsText(const CallInfo& c) {
  return LinesText({
      c.userName,
      SpeedCode(c.baudText),
      c.location,
      Plain(c.securityLevel),
      Plain(c.minutesLeft),
      c.graphicsText,
      c.userPassword,
      Plain(c.userRecord),
      Plain(c.minutesUsed),
      c.callinfoLine10,
      c.logonTimeText,
      c.conferences,
      Plain(c.filesToday),
      Plain(c.downloadKLimit),
      Plain(c.downloadKToday),
      Plain(c.callinfoLine16),
      c.homePhone,
      c.lastCallDateText,
      c.expertMode,
      c.protocol,
      c.lastScanDate,
      Plain(c.timesOn),
      Plain(c.pageLength),
      c.callinfoLine24,
      Plain(c.uploads),
      Plain(c.downloads),
      c.callinfoLine27,
      c.callinfoLocalText,
      c.comPortText,
      c.birthDate,
      c.dteRateText,
      c.callinfoLine32,
      c.connectTypeText,
      c.callinfoLine34,
      Plain(c.nodeNumber),
      c.callinfoLine36,
  });
}

// A local call is written as port COM0, whatever comPortText holds. Security level and minutes
// left are the two lines in the spaced form.
std::string DorinfoText(const CallInfo& c) {
  std::string bytes = LinesText({
      Trimmed(c.systemName),
      c.sysopFirstName,
      c.sysopLastName,
      c.localMode == 1 ? std::string("COM0") : c.comPortText,
      c.baudParityText,
      c.recordLockingText,
      c.firstName,
      c.lastName,
      c.location,
      c.graphicsText,
      Spaced(c.securityLevel),
      Spaced(c.minutesLeft),
  });
  // The thirteenth line is added only when there is text for it, so a file of twelve lines does
  // not grow by an empty one.
  if (!c.dorinfoExtraLine.empty()) bytes += WriteLine(c.dorinfoExtraLine);
  return bytes;
}

std::string SfdoorsDatText(const CallInfo& c) {
  return LinesText({
      Plain(c.userRecord),
      c.userName,
      c.userPassword,
      c.firstName,
      c.baudText == "LOCAL" ? std::string("0") : c.baudText,
      c.comPortText,
      Plain(c.minutesLeft),
      Plain(c.sfdoorsLine8),
      c.sfdoorsLine9,
      c.sfdoorsAnsiText,
      Plain(c.securityLevel),
      Plain(c.uploads),
      Plain(c.downloads),
      Plain(c.minutesAllowed),
      Plain(c.logonSeconds),
      Plain(c.sfdoorsLine16),
      c.sfdoorsLine17,
      c.sfdoorsLine18,
      c.sfdoorsLine19,
      c.sfdoorsLine20,
      c.errorCorrected == 1 ? "TRUE" : "FALSE",
      c.sfdoorsLine22,
      c.sfdoorsLine23,
      Plain(c.nodeNumber),
      Plain(c.sfdoorsLine25),
      Plain(c.sfdoorsLine26),
      "0",
      Plain(c.downloadKToday),
      Plain(c.uploadKTotal),
      Plain(c.downloadKTotal),
      c.homePhone,
      c.location,
  });
}

std::string ChainTxtText(const CallInfo& c) {
  // Line 20 goes back as the BBS wrote it for a local call ("KB"), else the speed.
  const std::string speed = c.baudText == "LOCAL" ? std::string("KB") : c.baudText;
  return LinesText({
      Spaced(c.userRecord),
      c.aliasName,
      c.userName,
      c.callsign,
      c.age,
      c.sex,
      c.gold,
      c.lastCallDate,
      c.screenWidthText,
      Spaced(c.pageLength),
      Spaced(c.securityLevel),
      " 0",
      Spaced(c.isSysop),
      c.colourOn == -1 ? "1" : "0",
      c.localMode == 1 ? "0" : "1",
      Spaced(static_cast<int64_t>(c.minutesLeft) * 60),
      c.gfilesDirectory,
      c.dataDirectory,
      c.sysopLogName,
      speed,
      Spaced(c.comPort),
      c.systemName,
      c.sysopName,
      Spaced(c.logonSeconds),
      Spaced(static_cast<int64_t>(c.minutesUsed) * 60),
      Spaced(c.uploadKTotal),
      Spaced(c.uploads),
      Spaced(c.downloadKTotal),
      Spaced(c.downloads),
      c.dataBitsText,
  });
}

// Apart from the minutes, each line comes from a text field of its own. The security line, for
// example, is door32SecurityText and not securityLevel.
std::string Door32SysText(const CallInfo& c) {
  return LinesText({
      c.door32CommTypeText,
      c.door32HandleText,
      c.door32BaudText,
      c.door32BbsSoftware,
      c.door32UserRecordText,
      c.door32UserNameText,
      c.door32AliasText,
      c.door32SecurityText,
      Plain(c.minutesLeft),
      c.door32EmulationText,
      c.door32NodeText,
  });
}

// Starts from the record as read, so bytes without a field below survive the rewrite.
std::string UsersSysRecord(const CallInfo& c, int16_t timeAdjustMinutes) {
  namespace f = records::users_sys;
  using records::PutByte;
  using records::PutInt;
  using records::PutLong;
  using records::PutText;
  std::string record = c.usersSysRecord.substr(0, f::kSize);
  PutByte(record, f::kUpdated, 1);
  PutText(record, f::kProtocol, c.protocol);
  // The field has two bytes, so a larger level wraps: 70000 is stored as 4464.
  PutInt(record, f::kSecurityLevel, static_cast<int16_t>(c.securityLevel));
  PutByte(record, f::kPageLength, static_cast<unsigned>(c.pageLength));
  PutInt(record, f::kUploads, c.uploads);
  PutInt(record, f::kDownloads, c.downloads);
  PutLong(record, f::kDailyDownloadBytes, c.dailyDownloadBytes);
  // The sum is worked out as an int and narrowed only at the end: 30 minutes before the call, 12
  // in the door and an adjustment of 5 give 47.
  PutInt(record, f::kMinutesToday,
         static_cast<int16_t>(c.minutesToday + c.minutesInDoor + timeAdjustMinutes));
  PutInt(record, f::kLastConference, c.lastConference);
  PutLong(record, f::kTotalDownloadBytes, c.totalDownloadBytes);
  PutLong(record, f::kTotalUploadBytes, c.totalUploadBytes);
  PutByte(record, f::kDeleteFlag, static_cast<unsigned>(c.deleteFlag));
  PutLong(record, f::kMessagesRead, c.messagesRead);
  PutLong(record, f::kMessagesLeft, c.messagesLeft);
  return record;
}

}  // namespace tangloom
