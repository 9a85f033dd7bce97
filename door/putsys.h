// The drop-file writers of the exit path: each kind written back in the
// layout it was read in.
#pragma once

#include <string_view>

namespace tangloom {

class Door;

// Text drop files, replaced whole at `call.dropFilePath` (CR LF line ends).
void WriteDoorSys(Door& door);
void WriteCallinfoBbs(Door& door);
void WriteDorinfo(Door& door);
void WriteSfdoorsDat(Door& door);
void WriteChainTxt(Door& door);
/// Every line as read, the minutes left on line 9.
void WriteDoor32Sys(Door& door);

// Fixed-record files, rewritten in place: the record as read with the
// written-back fields put in, every other byte of the file kept.
void WritePcboardSys(Door& door);
/// The PCBOARD.SYS beside the USERS.SYS, then USERS.SYS itself.
void WriteUsersSys(Door& door);

}  // namespace tangloom
