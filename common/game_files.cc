#include "common/game_files.h"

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
  std::string text = WriteRecord({Field::Single(static_cast<float>(table.records.size()))});
  for (const ScoreRecord& record : table.records) text += ScoreRecordText(record);
  return text;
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
