// SPDX-License-Identifier: MIT
// The fixed-record drop files: PCBOARD.SYS, USERS.SYS and the BBS user file.
// One table per layout; the readers (getsys) and the writers (putsys) both go
// through it, so a field is read and written back at the same place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tangloom::records {

enum class Form : uint8_t {
  kText,  // `width` characters
  kChar,  // one character as text
  kByte,  // one unsigned byte as its number
  kInt,   // 16-bit little-endian signed
  kLong,  // 32-bit little-endian signed
};

struct Field {
  uint16_t offset;
  Form form;
  uint8_t width;  // bytes
};

constexpr Field Text(uint16_t offset, uint8_t width) {
  return {offset, Form::kText, width};
}
constexpr Field Char(uint16_t offset) {
  return {offset, Form::kChar, 1};
}
constexpr Field Byte(uint16_t offset) {
  return {offset, Form::kByte, 1};
}
constexpr Field Int(uint16_t offset) {
  return {offset, Form::kInt, 2};
}
constexpr Field Long(uint16_t offset) {
  return {offset, Form::kLong, 4};
}

// The layouts. "back" marks the fields the exit path writes back; every
// other byte of a record goes back as it was read.
// clang-format off

/// PCBOARD.SYS, record 1.
namespace pcboard_sys {
inline constexpr size_t kSize = 128;
inline constexpr Field kLocalDisplay     = Text(0, 2);    // back; "-1" or " 0"
inline constexpr Field kPrinterOn        = Text(2, 2);    // back
inline constexpr Field kPageBell         = Text(4, 2);    // back
inline constexpr Field kCallerAlarm      = Text(6, 2);    // back
inline constexpr Field kSysopFlag        = Char(8);       // back
inline constexpr Field kErrorCorrected   = Text(9, 2);
inline constexpr Field kGraphics         = Char(11);      // back; "Y" or "N"
inline constexpr Field kNodeChat         = Char(12);      // back
inline constexpr Field kDteRate          = Text(13, 5);
inline constexpr Field kBaud             = Text(18, 5);
inline constexpr Field kUserRecord       = Int(23);
inline constexpr Field kFirstName        = Text(25, 15);
inline constexpr Field kPassword         = Text(40, 12);
inline constexpr Field kLogonMinute      = Int(52);
inline constexpr Field kMinutesUsed      = Int(54);       // back
inline constexpr Field kLogonTime        = Text(56, 5);
inline constexpr Field kMinutesAllowed   = Int(61);
inline constexpr Field kDownloadK        = Int(63);       // back; kilobytes
inline constexpr Field kConferenceExited = Char(65);
inline constexpr Field kUserName         = Text(84, 25);
inline constexpr Field kMinutesLeft      = Int(109);      // back
inline constexpr Field kNode             = Byte(111);
inline constexpr Field kComPort          = Char(125);     // a digit
inline constexpr Field kAll[] = {
    kLocalDisplay, kPrinterOn, kPageBell, kCallerAlarm, kSysopFlag, kErrorCorrected, kGraphics,
    kNodeChat, kDteRate, kBaud, kUserRecord, kFirstName, kPassword, kLogonMinute, kMinutesUsed,
    kLogonTime, kMinutesAllowed, kDownloadK, kConferenceExited, kUserName, kMinutesLeft, kNode,
    kComPort,
};
}  // namespace pcboard_sys

/// The BBS user file named in PCBOARD.DAT: records of 400 bytes, never written.
namespace users_file {
inline constexpr size_t kSize = 400;
inline constexpr Field kLocation       = Text(25, 24);
inline constexpr Field kDataPhone      = Text(61, 13);
inline constexpr Field kHomePhone      = Text(74, 13);
inline constexpr Field kLastCallDate   = Text(87, 6);   // YYMMDD
inline constexpr Field kExpertMode     = Char(98);
inline constexpr Field kProtocol       = Char(99);
inline constexpr Field kLastScanDate   = Text(101, 6);
inline constexpr Field kSecurityLevel  = Byte(107);
inline constexpr Field kTimesOn        = Int(108);
inline constexpr Field kPageLength     = Byte(110);
inline constexpr Field kUploads        = Int(111);
inline constexpr Field kDownloads      = Int(113);
inline constexpr Field kComment        = Text(123, 30);
inline constexpr Field kMinutesToday   = Int(183);
inline constexpr Field kExpirationDate = Text(185, 6);
inline constexpr Field kAll[] = {
    kLocation, kDataPhone, kHomePhone, kLastCallDate, kExpertMode, kProtocol, kLastScanDate,
    kSecurityLevel, kTimesOn, kPageLength, kUploads, kDownloads, kComment, kMinutesToday,
    kExpirationDate,
};
}  // namespace users_file

/// USERS.SYS, record 1. Its texts may be padded with zero bytes.
namespace users_sys {
inline constexpr size_t kSize = 258;
inline constexpr Field kUpdated            = Byte(39);      // back; set to 1
inline constexpr Field kUserName           = Text(40, 26);
inline constexpr Field kLocation           = Text(66, 25);
inline constexpr Field kPassword           = Text(91, 13);
inline constexpr Field kDataPhone          = Text(104, 14);
inline constexpr Field kHomePhone          = Text(118, 14);
inline constexpr Field kExpertMode         = Byte(140);     // 1 for yes
inline constexpr Field kProtocol           = Char(141);     // back
inline constexpr Field kSecurityLevel      = Int(145);      // back
inline constexpr Field kTimesOn            = Int(147);
inline constexpr Field kPageLength         = Byte(149);     // back
inline constexpr Field kUploads            = Int(150);      // back
inline constexpr Field kDownloads          = Int(152);      // back
inline constexpr Field kDailyDownloadBytes = Long(154);     // back
inline constexpr Field kComment            = Text(158, 31);
inline constexpr Field kMinutesToday       = Int(220);      // back, with this call's minutes
inline constexpr Field kLastConference     = Int(226);      // back
inline constexpr Field kTotalDownloadBytes = Long(228);     // back
inline constexpr Field kTotalUploadBytes   = Long(232);     // back
inline constexpr Field kDeleteFlag         = Byte(236);     // back
inline constexpr Field kMessagesRead       = Long(250);     // back
inline constexpr Field kMessagesLeft       = Long(254);     // back
inline constexpr Field kAll[] = {
    kUpdated, kUserName, kLocation, kPassword, kDataPhone, kHomePhone, kExpertMode, kProtocol,
    kSecurityLevel, kTimesOn, kPageLength, kUploads, kDownloads, kDailyDownloadBytes, kComment,
    kMinutesToday, kLastConference, kTotalDownloadBytes, kTotalUploadBytes, kDeleteFlag,
    kMessagesRead, kMessagesLeft,
};
}  // namespace users_sys

// clang-format on

/// True when the fields lie inside the record, in order, without overlapping.
template <size_t N>
constexpr bool WellFormed(const Field (&fields)[N], size_t recordSize) {
  size_t end = 0;
  for (const Field& f : fields) {
    if (f.offset < end || f.offset + f.width > recordSize) return false;
    if ((f.form == Form::kInt && f.width != 2) || (f.form == Form::kLong && f.width != 4)) {
      return false;
    }
    end = f.offset + f.width;
  }
  return true;
}
static_assert(WellFormed(pcboard_sys::kAll, pcboard_sys::kSize));
static_assert(WellFormed(users_file::kAll, users_file::kSize));
static_assert(WellFormed(users_sys::kAll, users_sys::kSize));

// ---- Access to a record's bytes through a field of a table ----
// The record must hold at least the layout's size (the readers check it).

inline std::string GetText(std::string_view record, Field f) {
  return std::string(record.substr(f.offset, f.width));
}

inline unsigned GetByte(std::string_view record, Field f) {
  return static_cast<unsigned char>(record[f.offset]);
}

inline int16_t GetInt(std::string_view record, Field f) {
  const uint16_t v = static_cast<uint16_t>(static_cast<unsigned char>(record[f.offset]) |
                                           static_cast<unsigned char>(record[f.offset + 1]) << 8);
  return static_cast<int16_t>(v);
}

inline int32_t GetLong(std::string_view record, Field f) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = v << 8 | static_cast<unsigned char>(record[f.offset + i]);
  }
  return static_cast<int32_t>(v);
}

/// Puts `text` into the field: cut to its width, padded with blanks.
inline void PutText(std::string& record, Field f, std::string_view text) {
  std::string value(text.substr(0, f.width));
  value.resize(f.width, ' ');
  record.replace(f.offset, f.width, value);
}

inline void PutByte(std::string& record, Field f, unsigned value) {
  record[f.offset] = static_cast<char>(value & 0xFF);
}

inline void PutInt(std::string& record, Field f, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  record[f.offset] = static_cast<char>(v & 0xFF);
  record[f.offset + 1] = static_cast<char>(v >> 8);
}

inline void PutLong(std::string& record, Field f, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    record[f.offset + i] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
}

}  // namespace tangloom::records
