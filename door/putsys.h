// SPDX-License-Identifier: MIT
// The drop-file writers: each kind's bytes as they go back to the BBS, in the
// layout they were read in. The exit path writes them (door/dropkinds.h says
// where and how).
#pragma once

#include <cstdint>
#include <string>

#include "door/callinfo.h"

namespace tangloom {

// Text drop files, whole, with CR LF line ends.
std::string DoorSysText(const CallInfo& call);
std::string CallinfoBbsText(const CallInfo& call);
std::string DorinfoText(const CallInfo& call);
std::string SfdoorsDatText(const CallInfo& call);
std::string ChainTxtText(const CallInfo& call);
/// Every line as read, the minutes left on line 9.
std::string Door32SysText(const CallInfo& call);

// Fixed records: the record as read with the written-back fields put in. It
// goes over the start of its file; every later byte of the file stays.
std::string PcboardSysRecord(const CallInfo& call);
/// The minutes today gain this call's minutes and the sysop's adjustment.
std::string UsersSysRecord(const CallInfo& call, int16_t timeAdjustMinutes);

}  // namespace tangloom
