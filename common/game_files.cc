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
// The bytes first taken for a record read field by field; doubled while the
// record runs past them.
constexpr size_t kSlowWindow = 512;

// A score as PlainNumber writes an int32_t: "0", or digits without a leading
// zero, with a minus sign when negative. False for any other form.
bool CanonicalScore(const char* p, const char* end, int32_t* score) {
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const size_t digits = static_cast<size_t>(end - p);
  if (digits == 0 || digits > 10 || (p[0] == '0' && (digits > 1 || negative))) return false;
  int64_t value = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *score = static_cast<int32_t>(value);
  return true;
}

}  // namespace

ScoreFileReader::ScoreFileReader(std::string_view name) : name_(name), path_(ResolvePath(name)) {
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) ThrowFileError(errno, path_);
  struct stat st;
  int err = fstat(fd_, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err != 0) {
    close(fd_);
    ThrowFileError(err, path_);
  }
  buffer_.resize(kReadBlock);
}

ScoreFileReader::~ScoreFileReader() {
  if (fd_ >= 0) close(fd_);
}

void ScoreFileReader::Rewind() {
  if (lseek(fd_, 0, SEEK_SET) != 0) ThrowFileError(errno, path_);
  pos_ = end_ = 0;
  eof_ = false;
}

// At least `wanted` bytes ahead of the position, unless the file ends first.
bool ScoreFileReader::Fill(size_t wanted) {
  if (end_ - pos_ >= wanted) return true;
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (buffer_.size() < wanted + kReadBlock) buffer_.resize(wanted + kReadBlock);
  while (end_ < wanted && !eof_) {
    const ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path_);
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<size_t>(n);
  }
  return end_ >= wanted;
}

// "NAME","DATE",SCORE CR LF with no double quote inside the texts and the
// score as PlainNumber writes it: written back, it gives the same bytes.
bool ScoreFileReader::FastRecord() {
  for (;;) {
    const char* start = buffer_.data() + pos_;
    const char* end = buffer_.data() + end_;
    const char* p = start;
    bool more = false;
    if (p < end && *p == '"') {
      const char* nameEnd = static_cast<const char*>(std::memchr(p + 1, '"', end - p - 1));
      if (nameEnd == nullptr || end - nameEnd < 3) {
        more = true;
      } else if (nameEnd[1] == ',' && nameEnd[2] == '"') {
        const char* date = nameEnd + 3;
        const char* dateEnd = static_cast<const char*>(std::memchr(date, '"', end - date));
        if (dateEnd == nullptr || end - dateEnd < 2) {
          more = true;
        } else if (dateEnd[1] == ',') {
          const char* number = dateEnd + 2;
          const char* numberEnd = number;
          while (numberEnd < end && *numberEnd != '\r' && numberEnd - number < 12) ++numberEnd;
          if (end - numberEnd < 2) {
            more = true;
          } else if (numberEnd[0] == '\r' && numberEnd[1] == '\n' &&
                     CanonicalScore(number, numberEnd, &view_.score)) {
            view_.name = std::string_view(p + 1, nameEnd - p - 1);
            view_.date = std::string_view(date, dateEnd - date);
            view_.text = std::string_view(start, numberEnd + 2 - start);
            pos_ += view_.text.size();
            return true;
          }
        }
      }
    } else if (p == end) {
      more = true;
    }
    if (!more || !Fill(end_ - pos_ + kReadBlock)) return false;
  }
}

// The parse of the whole file, made on the bytes ahead: when it stops short of
// their end it has looked at nothing beyond them, so it reads as it would on
// the whole file; otherwise more of the file is taken and it is made again.
template <typename Parse>
void ScoreFileReader::ReadSlowly(Parse parse) {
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
  if (!FastRecord()) SlowRecord();
  return view_;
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
