// SPDX-License-Identifier: MIT
#include "common/game_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/byte_scan.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/textrec.h"

namespace tangloom {

namespace {

constexpr int kPlaceholderRecords = 10;
constexpr const char* kPlaceholderName = "Nobody";
constexpr const char* kFreshLeaderName = "Sysop";

std::string PlaceholderTable(std::string_view date, const Field& zeroScore) {
  std::string text = WriteRecord({Field::Integer(kPlaceholderRecords)});
  for (int i = 0; i < kPlaceholderRecords; ++i) {
    text += WriteRecord({Field::Text(kPlaceholderName), Field::Text(date), zeroScore});
  }
  return text;
}

}  // namespace

std::string WordListFile(int64_t number) {
  return "WORD" + PlainNumber(number) + ".TXT";
}

ScoreRecord ReadScoreRecord(RecordReader& in) {
  ScoreRecord record;
  record.name = in.ReadText();
  record.date = in.ReadText();
  record.score = RoundToInt32(in.ReadNumber());
  return record;
}

std::string ScoreRecordText(const ScoreRecord& record) {
  return WriteRecord(
      {Field::Text(record.name), Field::Text(record.date), Field::Integer(record.score)});
}

ScoreTable ReadScoreTable(std::string_view path) {
  RecordReader in = ReadRecords(path);
  const double declared = in.ReadNumber();
  ScoreTable table;
  for (double i = 1; i <= declared; ++i) table.records.push_back(ReadScoreRecord(in));
  return table;
}

std::string ScoreTableText(const ScoreTable& table) {
  std::string text = ScoreCountText(table.records.size());
  for (const ScoreRecord& record : table.records) text += ScoreRecordText(record);
  return text;
}

namespace {

constexpr size_t kReadBlock = 1 << 18;
// Bytes past the end of what was read that the scans may load (never use):
// they look at up to 64 at a time.
constexpr size_t kPadding = 64;
// The bytes first taken for a record read field by field; doubled while the
// record runs past them.
constexpr size_t kSlowWindow = 512;

int64_t ModifiedNs(const struct stat& st) {
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

using scan::FindStop;

}  // namespace

StreamedRecords::StreamedRecords(std::string_view name) : name_(name), path_(ResolvePath(name)) {
  fd_ = CurrentFileSystem().Open(path_, O_RDONLY | O_CLOEXEC, 0);
  if (fd_ < 0) ThrowFileError(errno, path_);
  struct stat st;
  int err = fstat(fd_, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err != 0) {
    CurrentFileSystem().Close(fd_);
    ThrowFileError(err, path_);
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  modified_ = ModifiedNs(st);
  buffer_.resize(kReadBlock + kPadding);
}

StreamedRecords::~StreamedRecords() {
  if (fd_ >= 0) CurrentFileSystem().Close(fd_);
}

bool StreamedRecords::StillTheFile() const {
  struct stat named;
  return stat(ResolvePath(name_).c_str(), &named) == 0 && named.st_dev == device_ &&
         named.st_ino == inode_ && named.st_size == size_ && ModifiedNs(named) == modified_;
}

void StreamedRecords::Rewind() {
  SeekTo(0);
}

void StreamedRecords::SeekTo(uint64_t offset) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) ThrowFileError(errno, path_);
  base_ = offset;
  pos_ = end_ = classified_ = 0;
  eof_ = false;
}

void StreamedRecords::CopyTo(uint64_t from, uint64_t to, ReplacementWriter& out) {
  out.CopyFrom(fd_, from, to - from);
}

// At least `wanted` bytes ahead of the position, unless the file ends first.
bool StreamedRecords::Fill(size_t wanted) {
  if (end_ - pos_ >= wanted) return true;
  if (eof_) return false;
  classified_ = 0;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    base_ += pos_;
    pos_ = 0;
  }
  if (buffer_.size() < wanted + kReadBlock + kPadding) {
    buffer_.resize(wanted + kReadBlock + kPadding);
  }
  while (end_ < wanted && !eof_) {
    const ssize_t n =
        CurrentFileSystem().Read(fd_, buffer_.data() + end_, buffer_.size() - kPadding - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path_);
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<size_t>(n);
  }
  return end_ >= wanted;
}

// Bytes told at once by their masks: bit i of mask n is byte 64 n + i.
void StreamedRecords::ClassifyBuffer() {
  const size_t blocks = (end_ + 63) / 64;
  if (stopMasks_.size() < blocks) {
    stopMasks_.resize(blocks);
    quoteMasks_.resize(blocks);
    lineEndMasks_.resize(blocks);
  }
  const scan::Classifier classify;
  for (size_t n = classified_ / 64; n < blocks; ++n) {
    const scan::Masks64 m = classify(buffer_.data() + 64 * n);
    stopMasks_[n] = m.quotes | m.controls;
    quoteMasks_[n] = m.quotes;
    lineEndMasks_[n] = m.lineEnds;
  }
  classified_ = blocks * 64;
}

namespace {

// The 64 bits of `masks` from bit `at` on.
[[gnu::always_inline]] inline uint64_t MaskAt(const std::vector<uint64_t>& masks, size_t at) {
  const size_t n = at / 64;
  const unsigned shift = at % 64;
  return shift == 0 ? masks[n] : (masks[n] >> shift) | (masks[n + 1] << (64 - shift));
}

}  // namespace

[[gnu::always_inline]] inline int StreamedRecords::LineAhead(uint64_t& stops, uint64_t& quotes) {
  if (end_ - pos_ < 64) return -1;
  if (classified_ < pos_ + 64) ClassifyBuffer();
  // The line ends at the first LF: the only step that waits on the line
  // before, so the tests of one line overlap the next.
  const uint64_t lineEnds = MaskAt(lineEndMasks_, pos_);
  if (lineEnds == 0) return -1;
  const int lf = __builtin_ctzll(lineEnds);
  const uint64_t inLine = lf == 63 ? ~uint64_t{0} : (uint64_t{1} << (lf + 1)) - 1;
  stops = MaskAt(stopMasks_, pos_) & inLine;
  quotes = MaskAt(quoteMasks_, pos_) & inLine;
  return lf;
}

// A record of the written form that lies whole in the next 64 bytes, with at
// most eight digits and eight bytes before its CR, told from the masks of the
// buffer (no byte-by-byte scan); false leaves it to FastRecord, which accepts
// the same records and decides every other case.
bool ScoreFileReader::WindowRecord() {
  const char* s = buffer_.data() + pos_;
  uint64_t stops, quotes;
  const int lf = LineAhead(stops, quotes);
  const int cr = lf - 1;
  if (cr < 8) return false;
  // Four quotes, the first leading, and no other stop but the CR LF.
  if ((stops & ~quotes) != (uint64_t{3} << cr) || s[cr] != '\r' || (quotes & 1) == 0) {
    return false;
  }
  quotes &= quotes - 1;
  const int nameEnd = __builtin_ctzll(quotes | uint64_t{1} << 63);
  quotes &= quotes - 1;
  const int dateStart = __builtin_ctzll(quotes | uint64_t{1} << 63);
  quotes &= quotes - 1;
  const int dateEnd = __builtin_ctzll(quotes | uint64_t{1} << 63);
  quotes &= quotes - 1;
  if (quotes != 0 || dateEnd >= cr || dateStart != nameEnd + 2 || s[nameEnd + 1] != ',' ||
      s[dateEnd + 1] != ',') {
    return false;
  }
  const bool negative = s[dateEnd + 2] == '-';
  const int digits = dateEnd + 2 + (negative ? 1 : 0);
  const int count = cr - digits;
  if (count < 1 || count > 8) return false;
  if (s[digits] == '0' && (count > 1 || negative)) return false;
  // The eight bytes before the CR, those before the digits taken as '0' (the
  // first digit in the lowest byte).
  constexpr uint64_t kZeros = 0x3030303030303030ULL;
  const uint64_t used = ~uint64_t{0} << (8 * (8 - count));
  uint64_t u;
  std::memcpy(&u, s + cr - 8, 8);
  u = (u & used) | (kZeros & ~used);
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL;
  if (((u & kHighNibbles) | (((u + 0x0606060606060606ULL) & kHighNibbles) >> 4)) !=
      0x3333333333333333ULL) {
    return false;
  }
  u -= kZeros;
  u = (u * 10 + (u >> 8)) & 0x00FF00FF00FF00FFULL;
  u = (u * 100 + (u >> 16)) & 0x0000FFFF0000FFFFULL;
  u = (u * 10000 + (u >> 32)) & 0xFFFFFFFFULL;
  const int64_t value = negative ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
  view_.name = std::string_view(s + 1, nameEnd - 1);
  view_.date = std::string_view(s + nameEnd + 3, dateEnd - nameEnd - 3);
  view_.score = static_cast<int32_t>(value);
  view_.text = std::string_view(s, cr + 2);
  pos_ += view_.text.size();
  return true;
}

// "NAME","DATE",SCORE CR LF with no double quote or control byte inside the
// texts and the score as PlainNumber writes an int32_t ("0", or digits
// without a leading zero, a minus sign when negative): written back, it gives
// the same bytes.
bool ScoreFileReader::FastRecord() {
  for (;;) {
    const char* start = buffer_.data() + pos_;
    const char* end = buffer_.data() + end_;
    bool more = start == end;
    if (!more && *start == '"') {
      const char* nameEnd = FindStop<true>(start + 1, end);
      if (nameEnd == nullptr || (*nameEnd == '"' && end - nameEnd < 3)) {
        more = true;
      } else if (*nameEnd == '"' && nameEnd[1] == ',' && nameEnd[2] == '"') {
        const char* date = nameEnd + 3;
        const char* dateEnd = FindStop<true>(date, end);
        if (dateEnd == nullptr || (*dateEnd == '"' && end - dateEnd < 2)) {
          more = true;
        } else if (*dateEnd == '"' && dateEnd[1] == ',') {
          const char* digits = dateEnd + 2;
          const bool negative = digits < end && *digits == '-';
          if (negative) ++digits;
          const char* d = digits;
          int64_t value = 0;
          while (d < end && static_cast<unsigned char>(*d - '0') < 10 && d - digits < 11) {
            value = value * 10 + (*d - '0');
            ++d;
          }
          const ptrdiff_t count = d - digits;
          if (negative) value = -value;
          if (end - d < 2) {
            more = true;
          } else if (d[0] == '\r' && d[1] == '\n' && count > 0 && count <= 10 &&
                     (digits[0] != '0' || (count == 1 && !negative)) && value >= INT32_MIN &&
                     value <= INT32_MAX) {
            view_.name = std::string_view(start + 1, nameEnd - start - 1);
            view_.date = std::string_view(date, dateEnd - date);
            view_.score = static_cast<int32_t>(value);
            view_.text = std::string_view(start, d + 2 - start);
            pos_ += view_.text.size();
            return true;
          }
        }
      }
    }
    if (!more || !Fill(end_ - pos_ + kReadBlock)) return false;
  }
}

// The parse of the whole file, made on the bytes ahead: when it stops short of
// their end it has looked at nothing beyond them, so it reads as it would on
// the whole file; otherwise more of the file is taken and it is made again.
template <typename Parse>
void StreamedRecords::ReadSlowly(Parse parse) {
  size_t window = kSlowWindow;
  for (;;) {
    Fill(window);
    // Only the window is copied, not the whole buffer ahead: a list whose
    // quotes are out of step is read this way record after record.
    const size_t ahead = std::min(end_ - pos_, window);
    const bool whole = eof_ && ahead == end_ - pos_;
    RecordReader in(std::string(buffer_.data() + pos_, ahead), name_);
    try {
      parse(in);
      if (in.position() < ahead || whole) {
        pos_ += in.position();
        return;
      }
    } catch (const FileError&) {
      if (whole) throw;
    }
    window = ahead * 2 + kSlowWindow;
  }
}

void ScoreFileReader::SlowRecord() {
  ReadSlowly([&](RecordReader& in) { slow_ = ReadScoreRecord(in); });
  slowText_ = ScoreRecordText(slow_);
  view_.name = slow_.name;
  view_.date = slow_.date;
  view_.score = slow_.score;
  view_.text = slowText_;
}

double ScoreFileReader::ReadCount() {
  double count = 0;
  ReadSlowly([&](RecordReader& in) { count = in.ReadNumber(); });
  return count;
}

const ScoreRecordView& ScoreFileReader::Next() {
  start_ = base_ + pos_;
  fast_ = WindowRecord() || FastRecord();
  if (!fast_) SlowRecord();
  return view_;
}

// "WORD","CATEGORY" CR LF lying whole in the next 64 bytes with no control
// byte inside, told from the masks; false leaves it to Next, which accepts
// the same lines and decides every other case.
bool WordListReader::WindowEntry() {
  uint64_t stops, quotes;
  const int lf = LineAhead(stops, quotes);
  const int cr = lf - 1;
  if (cr < 4) return false;
  const char* s = buffer_.data() + pos_;
  if ((stops & ~quotes) != (uint64_t{3} << cr) || s[cr] != '\r' || (quotes & 1) == 0) {
    return false;
  }
  quotes &= quotes - 1;
  const int wordEnd = __builtin_ctzll(quotes | uint64_t{1} << 63);
  quotes &= quotes - 1;
  const int category = __builtin_ctzll(quotes | uint64_t{1} << 63);
  quotes &= quotes - 1;
  // The fourth and last quote is the one before the CR.
  if (quotes != (uint64_t{1} << (cr - 1)) || category != wordEnd + 2 || s[wordEnd + 1] != ',') {
    return false;
  }
  entry_.word = std::string_view(s + 1, wordEnd - 1);
  entry_.category = std::string_view(s + category + 1, cr - 2 - category);
  pos_ += static_cast<size_t>(lf + 1);
  return true;
}

namespace {

// Bit i set when an odd number of the bits 0 to i of `x` are.
[[gnu::always_inline]] inline uint64_t PrefixParity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

}  // namespace

// The lines ahead told 64 bytes at a time, without a look at each. A line
// starting at s and ending with the LF at e is "TEXT","TEXT" CR LF with
// neither text holding a quote or control byte exactly when, over its bytes
// (with the quote parity even before s):
//  - its only control bytes are a CR at e - 1 and the LF;
//  - its opening quotes (odd parity) are s and the byte after its comma
//    outside quotes, its closing quotes those before that comma and the CR;
//  - it holds exactly one comma outside quotes and ends at even parity.
// The four quotes then stand in order, so Read field takes the two texts and
// stops after the LF, as Next does. Every test is made on each byte, so the
// lines before the first byte that fails one are proven.
size_t WordListReader::Skip(size_t most) {
  size_t passed = 0;
  const scan::Classifier classify;
  while (passed < most) {
    if (end_ - pos_ < 64 && !Fill(64) && end_ == pos_) break;
    // 64 bytes at a time from a line start, each block carrying on the
    // parities and the last bits of the one before.
    uint64_t prevLf = uint64_t{1} << 63, prevCr = 0, prevClosing = 0, prevComma = 0;
    uint64_t insideCarry = 0, eventCarry = 0;
    size_t lineEnd = pos_;  // after the last line proven
    bool stop = false;
    for (size_t at = pos_; !stop; at += 64) {
      const size_t ahead = end_ - at;
      if (ahead < 64 && at != pos_) break;
      const char* s = buffer_.data() + at;
      const scan::Masks64 masks = classify(s);
      const uint64_t q = masks.quotes, c = masks.controls, r = masks.returns, m = masks.commas;
      uint64_t l = masks.lineEnds;
      if (ahead < 64) {
        l &= (uint64_t{1} << ahead) - 1;
        stop = true;
      }
      const uint64_t starts = (l << 1) | (prevLf >> 63);
      const uint64_t inside = PrefixParity(q) ^ insideCarry;
      const uint64_t opening = q & inside;
      const uint64_t closing = q & ~inside;
      const uint64_t outComma = m & ~inside;
      const uint64_t eventParity = PrefixParity(starts | outComma) ^ eventCarry;
      const uint64_t fault = (c ^ (l | r)) | (((r << 1) | (prevCr >> 63)) ^ l) |
                             (opening ^ (starts | (outComma << 1) | (prevComma >> 63))) |
                             (((closing << 1) | (prevClosing >> 63)) ^ (outComma | r)) |
                             ((l | r) & inside) | (outComma & eventParity) |
                             (starts & ~eventParity) | (l & eventParity);
      // The LFs of the lines that lie wholly before the first fault.
      uint64_t proven = fault == 0 ? l : l & ((uint64_t{1} << __builtin_ctzll(fault)) - 1);
      size_t lines = static_cast<size_t>(__builtin_popcountll(proven));
      if (fault != 0 || lines >= most - passed) {
        stop = true;
        while (lines > most - passed) {
          proven &= ~(uint64_t{1} << (63 - __builtin_clzll(proven)));
          --lines;
        }
      }
      passed += lines;
      if (proven != 0) lineEnd = at + static_cast<size_t>(64 - __builtin_clzll(proven));
      prevLf = l;
      prevCr = r;
      prevClosing = closing;
      prevComma = outComma;
      insideCarry = static_cast<uint64_t>(-static_cast<int64_t>(inside >> 63));
      eventCarry = static_cast<uint64_t>(-static_cast<int64_t>(eventParity >> 63));
    }
    if (lineEnd == pos_) break;
    pos_ = lineEnd;
    if (stop) break;
  }
  return passed;
}

// "WORD","CATEGORY" CR LF with no double quote inside the texts.
const WordListReader::Entry& WordListReader::Next() {
  if (WindowEntry()) return entry_;
  for (;;) {
    const char* start = buffer_.data() + pos_;
    const char* end = buffer_.data() + end_;
    bool more = start == end;
    if (!more && *start == '"') {
      const char* wordEnd = FindStop<false>(start + 1, end);
      if (wordEnd == nullptr || end - wordEnd < 3) {
        more = true;
      } else if (wordEnd[1] == ',' && wordEnd[2] == '"') {
        const char* category = wordEnd + 3;
        const char* categoryEnd = FindStop<false>(category, end);
        if (categoryEnd == nullptr || end - categoryEnd < 3) {
          more = true;
        } else if (categoryEnd[1] == '\r' && categoryEnd[2] == '\n') {
          entry_.word = std::string_view(start + 1, wordEnd - start - 1);
          entry_.category = std::string_view(category, categoryEnd - category);
          pos_ = static_cast<size_t>(categoryEnd + 3 - buffer_.data());
          return entry_;
        }
      }
    }
    if (!more || !Fill(end_ - pos_ + kReadBlock)) break;
  }
  ReadSlowly([&](RecordReader& in) {
    slowWord_ = in.ReadText();
    slowCategory_ = in.ReadText();
  });
  entry_.word = slowWord_;
  entry_.category = slowCategory_;
  return entry_;
}

std::string ScoreCountText(size_t records) {
  return WriteRecord({Field::Single(static_cast<float>(records))});
}

std::string FreshScoreTableText(std::string_view date) {
  return PlaceholderTable(date, Field::Integer(0));
}

std::string UtilityFreshScoreTableText(std::string_view date) {
  return PlaceholderTable(date, Field::Text("0"));
}

MonthLeader FreshMonthLeader(float score) {
  return {score, kFreshLeaderName};
}

MonthLeader ReadMonthLeader(std::string_view path) {
  RecordReader in = ReadRecords(path, kMostWholeFileBytes);
  MonthLeader leader;
  leader.score = ToSingle(in.ReadNumber());
  leader.name = in.ReadText();
  return leader;
}

std::string MonthLeaderText(const MonthLeader& leader) {
  return WriteRecord({Field::Single(leader.score), Field::Text(leader.name)});
}

void WriteMonthLeader(std::string_view path, const MonthLeader& leader) {
  ReplaceFile(path, MonthLeaderText(leader));
}

std::string ReadListDate(std::string_view path) {
  return ReadRecords(path, kMostWholeFileBytes).ReadText();
}

std::string ListDateText(std::string_view date) {
  return WriteRecord({Field::Text(date)});
}

}  // namespace tangloom
