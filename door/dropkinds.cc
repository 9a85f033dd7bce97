// SPDX-License-Identifier: MIT
#include "door/dropkinds.h"

#include <algorithm>
#include <utility>

#include "common/failure.h"
#include "common/text.h"
#include "door/putsys.h"

namespace tangloom {

namespace {

// ---- Where the files lie ----

std::string DropFile(const CallInfo& call) {
  return call.dropFilePath;
}

// USERINFO.DAT stays as it is: the DOOR.SYS beside it is read first and is
// the one written back.
std::string DoorSysBesideUserinfo(const CallInfo& call) {
  // The name USERINFO.DAT is 12 characters long, so cutting 12 leaves the directory with its
  // separator: C:\BBS\USERINFO.DAT gives C:\BBS\DOOR.SYS. A bare USERINFO.DAT gives a bare
  // DOOR.SYS.
  return WithoutLast(call.dropFilePath, 12) + "DOOR.SYS";
}

std::string PcboardSysBesideUsersSys(const CallInfo& call) {
  // USERS.SYS has 9 characters, so the cut leaves just the directory part.
  return WithoutLast(call.dropFilePath, 9) + "PCBOARD.SYS";
}

std::string PcboardSysRead(const CallInfo& call) {
  // Unlike the path above, this one comes from the call record. The USERS.SYS row uses it for
  // writing, when its readers have already run.
  return call.pcboardSysPath;
}

std::string PcboardDat(const CallInfo& call) {
  return call.pcboardDatPath;
}

std::string UsersFile(const CallInfo& call) {
  return call.usersFilePath;
}

// ---- How they go back ----

template <std::string (*Text)(const CallInfo&)>
std::string Whole(const CallInfo& call, int16_t) {
  // Fits a text function that takes only the call into the signature a WriteStep needs; the time
  // adjustment is dropped here.
  return Text(call);
}

std::string PcboardSysBack(const CallInfo& call, int16_t) {
  return PcboardSysRecord(call);
}

WriteStep Replaced(DropPath path, std::string (*bytes)(const CallInfo&, int16_t)) {
  return {path, bytes, WriteMode::kReplace};
}

WriteStep InPlace(DropPath path, std::string (*bytes)(const CallInfo&, int16_t)) {
  return {path, bytes, WriteMode::kInPlace};
}

// The table is built on the first call and lives until the program ends, so row pointers and spans
// handed out stay valid. Within a row the order of the reads matters: each path is worked out from
// the record as the earlier steps left it. DORINFO alone is matched inside the last 12 characters,
// because a digit and an extension follow it, as in DORINFO1.DEF.
const std::vector<DropKindRow>& Rows() {
  static const std::vector<DropKindRow> rows = {
      {DropKind::kUsersSys,
       "USERS.SYS",
       false,
       &CallInfo::fromUsersSys,
       {{PcboardSysBesideUsersSys, ReadPcboardSysBesideUsersSys},
        {PcboardDat, ReadPcboardDat},
        {UsersFile, ReadUsersFileDates},
        {DropFile, ReadUsersSys}},
       {InPlace(PcboardSysRead, PcboardSysBack), InPlace(DropFile, UsersSysRecord)}},
      {DropKind::kPcboardSys,
       "PCBOARD.SYS",
       false,
       &CallInfo::fromPcboardSys,
       {{DropFile, ReadPcboardSys}, {PcboardDat, ReadPcboardDat}, {UsersFile, ReadUsersFileRecord}},
       {InPlace(DropFile, PcboardSysBack)}},
      {DropKind::kCallinfoBbs,
       "CALLINFO.BBS",
       false,
       &CallInfo::fromCallinfoBbs,
       {{DropFile, ReadCallinfoBbs}},
       {Replaced(DropFile, Whole<CallinfoBbsText>)}},
      {DropKind::kDorinfo,
       "DORINFO",
       true,
       &CallInfo::fromDorinfo,
       {{DropFile, ReadDorinfo}},
       {Replaced(DropFile, Whole<DorinfoText>)}},
      {DropKind::kDoorSys,
       "DOOR.SYS",
       false,
       &CallInfo::fromDoorSys,
       {{DropFile, ReadDoorSys}},
       {Replaced(DropFile, Whole<DoorSysText>)}},
      {DropKind::kSfdoorsDat,
       "SFDOORS.DAT",
       false,
       &CallInfo::fromSfdoorsDat,
       {{DropFile, ReadSfdoorsDat}},
       {Replaced(DropFile, Whole<SfdoorsDatText>)}},
      {DropKind::kChainTxt,
       "CHAIN.TXT",
       false,
       &CallInfo::fromChainTxt,
       {{DropFile, ReadChainTxt}},
       {Replaced(DropFile, Whole<ChainTxtText>)}},
      {DropKind::kDoor32Sys,
       "DOOR32.SYS",
       false,
       &CallInfo::fromDoor32Sys,
       {{DropFile, ReadDoor32Sys}},
       {Replaced(DropFile, Whole<Door32SysText>)}},
      {DropKind::kUserinfoDat,
       "USERINFO.DAT",
       false,
       &CallInfo::fromUserinfoDat,
       {{DoorSysBesideUserinfo, ReadDoorSys}, {DropFile, ReadUserinfoDat}},
       {Replaced(DoorSysBesideUserinfo, Whole<DoorSysText>)}},
  };
  return rows;
}

// A text whose first line ends in LF without a CR before it.
bool EndsLinesInLf(std::string_view bytes) {
  // Only the first line decides, so a file with mixed line ends counts as whatever its first line
  // uses. The test for position 0 comes first because there is no byte before it to look at. Bytes
  // without any LF give false.
  const size_t lf = bytes.find('\n');
  return lf != std::string_view::npos && (lf == 0 || bytes[lf - 1] != '\r');
}

std::string WithLfLineEnds(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Drops a CR only when an LF follows directly, and checks the length before looking ahead.
    // "A\r\nB\r" becomes "A\nB\r": a lone CR is kept.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

bool ReadWithLf(const CallInfo& call, const std::string& path) {
  const std::vector<std::string>& files = call.lfLineEndFiles;
  // Compares whole path strings, so a file is recognised only if the write step spells its path
  // exactly as the read step did.
  return std::find(files.begin(), files.end(), path) != files.end();
}

bool Fits(const DropKindRow& row, std::string_view path) {
  // The comparison is case-sensitive, so a lower-case path matches no row.
  if (row.inLast12) return LastChars(path, 12).find(row.name) != std::string::npos;
  return path.ends_with(row.name);
}

}  // namespace

std::span<const DropKindRow> DropKinds() {
  return Rows();
}

const DropKindRow* DropKindRowOf(std::string_view path) {
  for (const DropKindRow& row : Rows()) {
    if (Fits(row, path)) return &row;
  }
  return nullptr;
}

DropKind DropKindOf(std::string_view path) {
  const DropKindRow* row = DropKindRowOf(path);
  return row != nullptr ? row->kind : DropKind::kUnknown;
}

const DropKindRow* DropKindRowRead(const CallInfo& call) {
  for (const DropKindRow& row : Rows()) {
    // A mark counts only when it equals 1; other values are passed over.
    if (call.*row.mark == 1) return &row;
  }
  return nullptr;
}

// The record is taken by value and handed from reader to reader, so a failure leaves the caller's
// own copy as it was.
DropRead ReadDropFiles(const DropKindRow& kind, CallInfo call, const ClockReading& now,
                       const FileSource& source) {
  for (const ReadStep& step : kind.reads) {
    DropInput in{step.path(call), {}, now};
    try {
      in.bytes = source(in.path);
    } catch (const FileError& failure) {
      return DropFailure::Error(failure.code(), 0);
    }
    // Has to come before the next line, which moves the record into the reader. The path is noted
    // so that DropWrites can restore the LF line ends later.
    if (EndsLinesInLf(in.bytes)) call.lfLineEndFiles.push_back(in.path);
    DropRead read = step.read(in, std::move(call));
    // After a failure the record has been moved away, so the function must leave here without
    // touching it again.
    if (std::holds_alternative<DropFailure>(read)) return read;
    call = std::get<CallInfo>(std::move(read));
  }
  // Reached only when every step succeeded, so a partly read call never gets this kind's mark from
  // here.
  call.*kind.mark = 1;
  return call;
}

// Builds the contents in memory and writes nothing to disk; the caller carries out the writes in
// the order returned.
std::vector<DropWrite> DropWrites(const DropKindRow& kind, const CallInfo& call,
                                  int16_t timeAdjustMinutes) {
  std::vector<DropWrite> writes;
  for (const WriteStep& step : kind.writes) {
    DropWrite write{step.path(call), step.bytes(call, timeAdjustMinutes), step.mode};
    // The records written in place are binary; a text goes back in the line
    // ends it came in (the writers end lines in CR LF).
    if (write.mode == WriteMode::kReplace && ReadWithLf(call, write.path)) {
      write.bytes = WithLfLineEnds(write.bytes);
    }
    writes.push_back(std::move(write));
  }
  return writes;
}

}  // namespace tangloom
