#include "common/game_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
// Bytes past the end of what was read that the fast scan may load (never
// use): it looks at eight at a time.
constexpr size_t kPadding = 16;
// The bytes first taken for a record read field by field; doubled while the
// record runs past them.
constexpr size_t kSlowWindow = 512;

int64_t ModifiedNs(const struct stat& st) {
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// The first double quote in [p, end), or nullptr. Reads up to seven bytes
// past `end` (the buffer's padding).
// Written back, a control byte in a text becomes "?": such a record is not
// in the form it is written in.
bool HoldsControlBytes(const char* p, const char* end) {
  for (; p < end; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 32 || byte == 127) return true;
  }
  return false;
}

const char* FindQuote(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kQuotes = kOnes * '"';
  for (; p < end; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t x = word ^ kQuotes;
    const uint64_t found = (x - kOnes) & ~x & (kOnes << 7);
    if (found != 0) {
      const char* at = p + __builtin_ctzll(found) / 8;
      return at < end ? at : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

StreamedRecords::StreamedRecords(std::string_view name) : name_(name), path_(ResolvePath(name)) {
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) ThrowFileError(errno, path_);
  struct stat st;
  int err = fstat(fd_, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err != 0) {
    close(fd_);
    ThrowFileError(err, path_);
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  modified_ = ModifiedNs(st);
  buffer_.resize(kReadBlock + kPadding);
}

StreamedRecords::~StreamedRecords() {
  if (fd_ >= 0) close(fd_);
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
  pos_ = end_ = 0;
  eof_ = false;
}

void StreamedRecords::CopyTo(uint64_t from, uint64_t to, ReplacementWriter& out) {
  out.CopyFrom(fd_, from, to - from);
}

// At least `wanted` bytes ahead of the position, unless the file ends first.
bool StreamedRecords::Fill(size_t wanted) {
  if (end_ - pos_ >= wanted) return true;
  if (eof_) return false;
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
    const ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - kPadding - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path_);
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<size_t>(n);
  }
  return end_ >= wanted;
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
      const char* nameEnd = FindQuote(start + 1, end);
      if (nameEnd == nullptr || end - nameEnd < 3) {
        more = true;
      } else if (nameEnd[1] == ',' && nameEnd[2] == '"') {
        const char* date = nameEnd + 3;
        const char* dateEnd = FindQuote(date, end);
        if (dateEnd == nullptr || end - dateEnd < 2) {
          more = true;
        } else if (dateEnd[1] == ',') {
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
                     value <= INT32_MAX && !HoldsControlBytes(start + 1, nameEnd) &&
                     !HoldsControlBytes(date, dateEnd)) {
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
    const size_t ahead = end_ - pos_;
    RecordReader in(std::string(buffer_.data() + pos_, ahead), name_);
    try {
      parse(in);
      if (in.position() < ahead || eof_) {
        pos_ += in.position();
        return;
      }
    } catch (const FileError&) {
      if (eof_) throw;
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
  fast_ = FastRecord();
  if (!fast_) SlowRecord();
  return view_;
}

// "WORD","CATEGORY" CR LF with no double quote inside the texts.
const WordListReader::Entry& WordListReader::Next() {
  for (;;) {
    const char* start = buffer_.data() + pos_;
    const char* end = buffer_.data() + end_;
    bool more = start == end;
    if (!more && *start == '"') {
      const char* wordEnd = FindQuote(start + 1, end);
      if (wordEnd == nullptr || end - wordEnd < 3) {
        more = true;
      } else if (wordEnd[1] == ',' && wordEnd[2] == '"') {
        const char* category = wordEnd + 3;
        const char* categoryEnd = FindQuote(category, end);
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
  RecordReader in = ReadRecords(path);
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
  return ReadRecords(path).ReadText();
}

std::string ListDateText(std::string_view date) {
  return WriteRecord({Field::Text(date)});
}

}  // namespace tangloom
