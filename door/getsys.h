// The drop-file readers: six text kinds and the two fixed-record kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"

namespace tangloom {

class Door;

/// The lines of a text file the door reads (drop files, PCBOARD.DAT, the door
/// configuration). CR LF, a lone CR and a lone LF each end a line; byte 26
/// ends the file. Each line read is numbered into `location`, so a failure
/// is logged with the line it happened on.
class DropLines {
 public:
  DropLines(std::string_view bytes, std::string path, int32_t& location);

  /// The next line as read, without its line end. FileError 62 past the end.
  std::string Next();
  /// True while lines remain.
  bool More() const { return pos_ < bytes_.size(); }

 private:
  std::string bytes_;
  std::string path_;
  size_t pos_ = 0;
  int32_t& location_;
};

/// The drop-file kinds start-up tells apart by the end of the path.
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

/// The kind for an upper-cased drop-file path; the first test that fits wins.
DropKind DropKindOf(std::string_view path);

// Each reader works on `call.dropFilePath`, sets its kind flag and fills the
// call record. Failures are FileError; the short-file stops end the program.
void ReadDoorSys(Door& door);
void ReadCallinfoBbs(Door& door);
void ReadChainTxt(Door& door);
void ReadDorinfo(Door& door);
void ReadSfdoorsDat(Door& door);
/// USERINFO.DAT only: start-up reads the DOOR.SYS beside it first.
void ReadUserinfoDat(Door& door);
/// DOOR32.SYS, the eleven-line file of today's BBS packages.
void ReadDoor32Sys(Door& door);
void ReadPcboardSys(Door& door);
void ReadUsersSys(Door& door);

}  // namespace tangloom
