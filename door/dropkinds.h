// SPDX-License-Identifier: MIT
// The drop-file kinds in one table: the name that tells each apart, the files
// it reads (the drop file and those beside it) and the files it writes back.
// Start-up reads by it and the exit path writes by it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "door/callinfo.h"
#include "door/getsys.h"

namespace tangloom {

enum class DropKind {
  kUnknown,
  kPcboardSys,
  kUsersSys,
  kDoorSys,
  kCallinfoBbs,
  kChainTxt,
  kDorinfo,
  kSfdoorsDat,
  kUserinfoDat,
  kDoor32Sys,
};

/// Where a file of a kind lies, from the call record read so far.
using DropPath = std::string (*)(const CallInfo& call);

/// A file a kind reads, in its turn.
struct ReadStep {
  DropPath path;
  DropRead (*read)(const DropInput& in, CallInfo call);
};

enum class WriteMode : uint8_t {
  kReplace,  // the whole file replaced atomically
  kInPlace,  // written over the start of the file, the rest kept (shared with the BBS)
};

/// A file a kind writes back, in its turn.
struct WriteStep {
  DropPath path;
  std::string (*bytes)(const CallInfo& call, int16_t timeAdjustMinutes);
  WriteMode mode;
};

struct DropKindRow {
  DropKind kind;
  /// Fits an upper-cased path that ends with it, or, with `inLast12`, that
  /// holds it within its last 12 characters.
  const char* name;
  bool inLast12;
  /// Set on a call read from this kind; the exit path goes by it.
  Mark CallInfo::*mark;
  std::vector<ReadStep> reads;
  std::vector<WriteStep> writes;
};

/// Every kind. The names exclude one another, so the order only matters to
/// the exit path: the first row whose mark is set is written back (a USERS.SYS
/// call carries PCBOARD.SYS's mark as well).
std::span<const DropKindRow> DropKinds();

/// The row for an upper-cased drop-file path; nullptr for none.
const DropKindRow* DropKindRowOf(std::string_view path);
/// The kind for an upper-cased drop-file path.
DropKind DropKindOf(std::string_view path);
/// The row of the kind a call was read from, by its marks; nullptr for none.
const DropKindRow* DropKindRowRead(const CallInfo& call);

/// A file's bytes by path; FileError when it cannot be read (start-up's is
/// ReadWholeFile, a test's a few files in memory).
using FileSource = std::function<std::string(const std::string& path)>;

/// Every file of the kind in its turn, through `source`, put into `call`
/// (which names the drop file); the kind's mark set. The first failure stops
/// the reading; a file that cannot be read fails with its error number at
/// line 0.
DropRead ReadDropFiles(const DropKindRow& kind, CallInfo call, const ClockReading& now,
                       const FileSource& source);

/// A file the exit path writes.
struct DropWrite {
  std::string path;
  std::string bytes;
  WriteMode mode;
  bool operator==(const DropWrite&) const = default;
};

/// The files the kind writes back for the call, in their turn.
std::vector<DropWrite> DropWrites(const DropKindRow& kind, const CallInfo& call,
                                  int16_t timeAdjustMinutes);

}  // namespace tangloom
