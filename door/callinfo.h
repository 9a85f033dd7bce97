// SPDX-License-Identifier: MIT
// The door's one call record: who is calling, over which line, with how much
// time, from which drop file, and every drop-file value to be written back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tangloom {

/// A switch holds -1 (on) or 0 (off); a mark holds 1 (yes) or 0 (no).
using Switch = int16_t;
using Mark = int16_t;

struct CallInfo {
  // Door and BBS identity
  std::string doorName;
  std::string doorVersion;
  std::string bbsName;
  std::string systemName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopCallName;
  std::string sysopName;

  // Drop file and its kind: the mark of the kind read is 1 (a USERS.SYS call
  // also carries PCBOARD.SYS's, whose sysop flag it has)
  std::string dropFilePath;
  /// The text drop files read whose lines end in LF alone: they go back so.
  std::vector<std::string> lfLineEndFiles;
  std::string savedDropPath;  // USERINFO.DAT's path: the DOOR.SYS beside it stands in
  Mark fromPcboardSys = 0;
  Mark fromUsersSys = 0;
  Mark fromDoorSys = 0;
  Mark fromCallinfoBbs = 0;
  Mark fromChainTxt = 0;
  Mark fromDorinfo = 0;
  Mark fromSfdoorsDat = 0;
  Mark fromUserinfoDat = 0;
  Mark fromDoor32Sys = 0;
  std::string pcboardDatPath;
  std::string usersFilePath;

  // Caller
  std::string userName;          // as the door uses it (see CallerNameInUse)
  std::string dropFileUserName;  // as the drop file gave it, and gets it back
  std::string firstName;
  std::string lastName;
  std::string aliasName;
  std::string location;
  std::string homePhone;
  std::string dataPhone;
  std::string userPassword;  // carried for write-back only; never shown or logged
  int16_t userRecord = 0;
  int16_t isSysop = 0;
  int32_t securityLevel = 0;
  int16_t timesOn = 0;
  std::string lastCallDate;
  std::string lastCallDateText;
  /// DOOR.SYS line 17 when it is no date of the form MM/DD/YY ("Never."):
  /// written back as read.
  std::optional<std::string> lastCallNotADate;
  std::string birthDate;
  std::string userComment;
  std::string expertMode;
  std::string protocol;

  // Time
  int16_t entryMinutesLeft = 0;
  int16_t minutesLeft = 0;
  int16_t minutesUsed = 0;
  int16_t minutesInDoor = 0;
  int16_t minutesAllowed = 0;
  int16_t minutesToday = 0;
  std::string logonTime;
  int16_t logonMinute = 0;
  int32_t logonSeconds = 0;
  std::string logonTimeText;
  std::string secondsLeftText;
  int16_t timeCredit = 0;
  std::string eventTime;
  std::string lastCallTime;

  // Line and terminal
  Mark localMode = 0;
  std::string baudText;
  int16_t comPort = 0;
  std::string comPortText;
  std::string baudLineText;
  std::string dteRateText;
  std::string baudParityText;
  int16_t dataBits = 0;
  std::string dataBitsText;
  int16_t nodeNumber = 0;
  Switch ansiOn = 0;
  Switch colourOn = 0;
  std::string graphicsText;
  int16_t pageLength = 0;
  std::string screenWidthText;
  int16_t errorCorrected = 0;
  std::string connectTypeText;
  int16_t defaultColour = 0;
  std::string ansiNgText;

  // Sysop switches and PCBOARD.SYS bytes
  Switch localDisplay = 0;
  Switch printerOn = 0;
  Switch pageBell = 0;
  Switch callerAlarm = 0;
  std::string sysopFlagText;
  std::string nodeChatText;

  // Carried account data
  std::string conferences;
  std::string conferenceExited;
  std::string expirationDate;
  std::string lastScanDate;
  int16_t uploads = 0;
  int16_t downloads = 0;
  double downloadKToday = 0;
  double downloadKLimit = 0;
  double uploadKTotal = 0;
  double downloadKTotal = 0;
  int16_t filesToday = 0;
  int16_t maxDailyFiles = 0;
  int16_t doorsOpened = 0;
  // Held as 32 bits so that the USERS.SYS values above 32767 survive the call.
  int32_t messagesLeft = 0;
  int32_t messagesRead = 0;
  std::string mainDirectory;
  std::string genDirectory;
  std::string recordLockingText;
  int32_t dailyDownloadBytes = 0;
  double downloadBytesAllowed = 0;
  int16_t lastConference = 0;
  int32_t totalDownloadBytes = 0;
  int32_t totalUploadBytes = 0;
  int16_t deleteFlag = 0;
  std::string dorinfoExtraLine;
  std::string callsign;
  std::string age;
  std::string sex;
  std::string gold;
  std::string gfilesDirectory;
  std::string dataDirectory;
  std::string sysopLogName;
  std::string callinfoLine10;
  double callinfoLine16 = 0;
  std::string callinfoLine24;
  std::string callinfoLine27;
  std::string callinfoLocalText;
  std::string callinfoLine32;
  std::string callinfoLine34;
  std::string callinfoLine36;
  int32_t sfdoorsLine8 = 0;
  std::string sfdoorsLine9;
  std::string sfdoorsAnsiText;
  int32_t sfdoorsLine16 = 0;
  std::string sfdoorsLine17;
  std::string sfdoorsLine18;
  std::string sfdoorsLine19;
  std::string sfdoorsLine20;
  std::string sfdoorsLine22;
  std::string sfdoorsLine23;
  int16_t sfdoorsLine25 = 0;
  int16_t sfdoorsLine26 = 0;

  // DOOR32.SYS lines as read: every line but the minutes left goes back so.
  std::string door32CommTypeText;  // line 1: 0 local, 1 serial, 2 telnet
  int16_t door32CommType = 0;
  std::string door32HandleText;   // line 2: the inherited descriptor of the line
  int32_t door32Handle = -1;      // -1 when line 2 is no descriptor number
  std::string door32BaudText;     // line 3
  std::string door32BbsSoftware;  // line 4
  std::string door32UserRecordText;
  std::string door32UserNameText;
  std::string door32AliasText;
  std::string door32SecurityText;
  std::string door32EmulationText;  // line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
  std::string door32NodeText;

  // The fixed records as read, so that write-back changes only its fields.
  std::string pcboardSysRecord;  // the whole PCBOARD.SYS file as read
  std::string pcboardSysPath;    // where it was read (beside USERS.SYS or the drop file)
  std::string usersSysRecord;    // the whole USERS.SYS file as read

  // The questions the door asks of the record, by name.
  /// A call from the sysop's keyboard: the line is never read or written.
  bool LocalCall() const { return localMode == 1; }
  bool RemoteCall() const { return localMode != 1; }
  /// The sysop's screen shows the call.
  bool LocalDisplayOn() const { return localDisplay == -1; }
  /// The caller's terminal takes ANSI escape sequences.
  bool AnsiOn() const { return ansiOn == -1; }
  /// The caller's terminal takes colours.
  bool ColourOn() const { return colourOn != 0; }
};

}  // namespace tangloom
