// SPDX-License-Identifier: MIT
// The data files the game and the utility share: their names, and each
// record as both programs read and write it, so that the two agree byte for
// byte. The settings of "sysop.cfg" are in game_config.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tangloom {

class RecordReader;
class ReplacementWriter;

// The names both programs open (the resolver finds them whatever their case).
inline constexpr const char* kConfigFile = "sysop.cfg";
inline constexpr const char* kScoreFile = "score.dat";
inline constexpr const char* kLeaderFile = "tangloom.sco";
inline constexpr const char* kLastMonthFile = "tangloom.mon";
inline constexpr const char* kCategoryFile = "tangloom.cat";
inline constexpr const char* kListDateFile = "tdate.dat";
inline constexpr const char* kLogFile = "tangloom.log";
inline constexpr const char* kTournamentFile = "tourny.txt";
/// The colour bulletin the game shows after a game.
inline constexpr const char* kHighBulletinFile = "highbull.dat";
/// The word list when the settings name only one.
inline constexpr const char* kSingleWordListFile = "word1.txt";
/// The word list of that number when there are several: "WORDn.TXT".
std::string WordListFile(int64_t number);

/// The game plays only words of this many characters, blanks included.
inline constexpr size_t kShortestWord = 4;
inline constexpr size_t kLongestWord = 12;
/// A ListCount above this draws from this many lists.
inline constexpr int kMostWordLists = 50;

/// One player of the month in "score.dat". The name is kept in its stored form.
struct ScoreRecord {
  std::string name;
  std::string date;
  int32_t score = 0;
};

/// The month's players in file order. It grows as players enrol: no caller is
/// turned away for want of room.
struct ScoreTable {
  std::vector<ScoreRecord> records;
};

/// Three fields: the name, the date, the score (rounded to a whole number, so
/// a quoted "0" reads as 0).
ScoreRecord ReadScoreRecord(RecordReader& in);
/// The Write record of the name, the date and the score as an integer.
std::string ScoreRecordText(const ScoreRecord& record);

/// "score.dat": the count, then every record it declares, however many.
ScoreTable ReadScoreTable(std::string_view path);
/// The count (as a single-precision number), then the records.
std::string ScoreTableText(const ScoreTable& table);

/// A record as it streams past: views into the reader's buffer, valid until
/// the next read. `text` is the record as ScoreRecordText writes it.
struct ScoreRecordView {
  std::string_view name;
  std::string_view date;
  int32_t score = 0;
  std::string_view text;
};

/// A data file read record by record through a small buffer, as RecordReader
/// reads the whole file: the readers below take records written in the usual
/// form as they stand and read any other form field by field.
class StreamedRecords {
 public:
  /// FileError as ReadRecords gives (53 when the file is missing).
  explicit StreamedRecords(std::string_view name);
  ~StreamedRecords();
  StreamedRecords(const StreamedRecords&) = delete;
  StreamedRecords& operator=(const StreamedRecords&) = delete;

  /// Back to the start of the same open file.
  void Rewind();
  /// True while the name still leads to the file this reader has open, of
  /// the size and modification time it had when opened.
  bool StillTheFile() const;
  /// Where the next read begins.
  uint64_t Offset() const { return base_ + pos_; }
  /// Reads on from `offset`, the start of a record.
  void SeekTo(uint64_t offset);
  /// The file's bytes from `from` to `to`, as they stand, to `out`.
  void CopyTo(uint64_t from, uint64_t to, ReplacementWriter& out);

 protected:
  /// At least `wanted` bytes ahead of `pos_`, unless the file ends first.
  bool Fill(size_t wanted);
  void ClassifyBuffer();
  /// Runs `parse` on a RecordReader over the bytes ahead, taking more of
  /// the file until the parse is the one the whole file gives.
  template <typename Parse>
  void ReadSlowly(Parse parse);

  std::string name_;
  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  uint64_t base_ = 0;  // the file offset of the buffer's first byte
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  /// The masks of the line starting at the position when it lies whole in
  /// the next 64 bytes: bit i for the byte i ahead, up to its LF. `stops`:
  /// double quotes and control bytes (the CR LF among them), `quotes`: the
  /// double quotes. The LF's place, or -1.
  int LineAhead(uint64_t& stops, uint64_t& quotes);

  size_t classified_ = 0;            // the buffer's bytes the masks below describe
  std::vector<uint64_t> stopMasks_;  // per 64 bytes of the buffer
  std::vector<uint64_t> quoteMasks_;
  std::vector<uint64_t> lineEndMasks_;  // LFs
  uint64_t device_ = 0, inode_ = 0;
  int64_t size_ = 0, modified_ = 0;  // at the opening; modified in nanoseconds
};

/// "score.dat" read record by record, as ReadScoreTable reads it but without
/// holding the table: a month of a million players streams through.
class ScoreFileReader : public StreamedRecords {
 public:
  explicit ScoreFileReader(std::string_view name) : StreamedRecords(name) {}

  /// The count on the first line.
  double ReadCount();
  /// The next record; FileError (past the end) when there is none.
  const ScoreRecordView& Next();
  /// Where the last record read begins in the file, and whether its bytes
  /// there are its `text`.
  uint64_t RecordStart() const { return start_; }
  bool RecordAsWritten() const { return fast_; }

 private:
  bool WindowRecord();
  bool FastRecord();
  void SlowRecord();

  uint64_t start_ = 0;
  bool fast_ = false;
  ScoreRecordView view_;
  ScoreRecord slow_;
  std::string slowText_;
};

/// A word list read two text fields (the word, its category) at a time.
class WordListReader : public StreamedRecords {
 public:
  struct Entry {
    std::string_view word;
    std::string_view category;
  };
  explicit WordListReader(std::string_view name) : StreamedRecords(name) {}
  /// The next word and category, valid until the next read; FileError (past
  /// the end) when the list has no more.
  const Entry& Next();
  /// Passes over up to `most` records as Next would read them, taking only
  /// lines it can tell whole from their bytes ("WORD","CATEGORY" CR LF with
  /// no double quote or control byte in the texts); stops before the first
  /// other line. The number passed over.
  size_t Skip(size_t most);

 private:
  bool WindowEntry();
  Entry entry_;
  std::string slowWord_;
  std::string slowCategory_;
};

/// The count line of a table of `records` records.
std::string ScoreCountText(size_t records);

/// "score.dat" after the game's monthly reset: the count 10, then ten
/// "Nobody" records of `date` with the score 0.
std::string FreshScoreTableText(std::string_view date);
/// The same after the utility's RESET, whose score fields are the quoted text
/// "0" (read as 0).
std::string UtilityFreshScoreTableText(std::string_view date);

/// A month's best in "tangloom.sco" (this month) or "tangloom.mon" (last
/// month): the score and who reached it.
struct MonthLeader {
  float score = 0;
  std::string name;
};

/// The leader right after a reset: Sysop with `score` (the game's starting
/// score after its monthly reset, 0 after RESET).
MonthLeader FreshMonthLeader(float score);
MonthLeader ReadMonthLeader(std::string_view path);
/// The Write record of the score (single precision) and the name.
std::string MonthLeaderText(const MonthLeader& leader);
void WriteMonthLeader(std::string_view path, const MonthLeader& leader);

/// "tdate.dat" before any list is drawn: older than every real date, so the
/// next call draws one.
inline constexpr const char* kNoListDate = "01-01-90";
/// The day of the last tournament list, "MM-DD-YYYY".
std::string ReadListDate(std::string_view path);
std::string ListDateText(std::string_view date);

}  // namespace tangloom
