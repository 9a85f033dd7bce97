#include "util/check.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "common/game_config.h"
#include "common/game_files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/textrec.h"
#include "util/league.h"

namespace tangloom::util {

namespace {

constexpr int kMostLists = kMostWordLists;
constexpr int kBonusCategories = 20;
constexpr int kConfigValues = 7;

enum class Severity { kError, kWarning, kNote };

class Findings {
 public:
  explicit Findings(std::ostream& out) : out_(out) {}

  // `line` 0: the file as a whole.
  void Add(Severity severity, std::string_view file, int line, std::string_view text) {
    std::string where(file);
    if (line > 0) where += ":" + std::to_string(line);
    static constexpr const char* kLabels[] = {"error", "warning", "note"};
    out_ << where << ": " << kLabels[static_cast<int>(severity)] << ": " << text << '\n';
    if (severity == Severity::kError) ++errors_;
    if (severity == Severity::kWarning) ++warnings_;
  }
  void Error(std::string_view file, int line, std::string_view text) {
    Add(Severity::kError, file, line, text);
  }
  void Warning(std::string_view file, int line, std::string_view text) {
    Add(Severity::kWarning, file, line, text);
  }
  void Note(std::string_view file, std::string_view text) { Add(Severity::kNote, file, 0, text); }

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

 private:
  std::ostream& out_;
  int errors_ = 0;
  int warnings_ = 0;
};

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A setting's value as the sysop wrote it, near enough: no leading blank.
std::string Value(float value) {
  return Trimmed(NumberText(value));
}

std::string Count(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The lines of a file as the reader splits them: CR LF, a lone CR and a lone
// LF each end one; a last line without an end counts too.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end;
    if (start < bytes.size() && bytes[start] == '\r') {
      ++start;
      if (start < bytes.size() && bytes[start] == '\n') ++start;
    } else if (start < bytes.size()) {
      ++start;
    }
  }
  return lines;
}

// The text fields Read field takes from one line: a blank line is one empty
// field, a comma at the end starts one more.
std::vector<std::string> LineFields(const std::string& line) {
  const std::string trimmed = Trimmed(line);
  if (trimmed.empty()) return {""};
  std::vector<std::string> fields;
  RecordReader in(line, "");
  while (!in.AtEnd()) fields.push_back(in.ReadText());
  if (trimmed.back() == ',') fields.emplace_back();
  return fields;
}

// The line on which field `index` (from 0) of the file starts.
int LineOfField(const std::vector<std::string>& lines, size_t index) {
  size_t seen = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    seen += LineFields(lines[i]).size();
    if (index < seen) return static_cast<int>(i) + 1;
  }
  return static_cast<int>(lines.size());
}

size_t FieldCount(const std::vector<std::string>& lines) {
  size_t count = 0;
  for (const std::string& line : lines) count += LineFields(line).size();
  return count;
}

// Whole numbers of draws: a value of 2.5 draws from 1 to 3.
// (Far more records than any list holds count as that many.)
int64_t DrawLimit(float value) {
  constexpr double kMost = 1e9;
  return static_cast<int64_t>(std::min(std::ceil(static_cast<double>(value)), kMost));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class Checker {
 public:
  Checker(const GameDir& dir, std::ostream& out) : dir_(dir), out_(out), findings_(out) {}

  int Run() {
    CheckDirectory();
    const std::optional<GameConfig> config = CheckConfig();
    if (config) {
      CheckLists(*config);
      CheckCategories();
    } else {
      CheckCategoryFileOnly();
    }
    CheckGameFiles(config);
    CheckScreens();
    if (config) CheckBulletins(*config);
    for (const LeagueFinding& f : CheckLeague(dir_))
      findings_.Add(Severity(f.severity), f.file, f.line, f.text);
    Summarise();
    return findings_.errors() == 0 ? 0 : 1;
  }

 private:
  struct Place {
    std::string file;
    int line;
  };
  struct Twin {
    std::string word;
    std::string file;
    int line;
  };

  std::string PathOf(std::string_view name) const { return ResolvePath(dir_.Path(name)); }

  // The bytes of a file, or nothing (with the failure reported) when it cannot
  // be read.
  std::optional<std::string> Read(std::string_view name, Severity missing,
                                  std::string_view whatFor) {
    try {
      return ReadWholeFile(PathOf(name));
    } catch (const FileError& e) {
      if (e.code() == ErrorCode::kFileNotFound) {
        findings_.Add(missing, name, 0, "missing; " + std::string(whatFor));
      } else {
        findings_.Add(missing, name, 0, "cannot be read (" + FailureText(e.code()) + ")");
      }
      return std::nullopt;
    }
  }

  void CheckWritable(std::string_view name, const std::string& path) {
    if (FileExists(path)) {
      if (access(path.c_str(), W_OK) != 0) {
        findings_.Error(name, 0,
                        "the running user cannot write this file, which the programs "
                        "rewrite");
      }
      return;
    }
    if (access(DirectoryOf(path).c_str(), W_OK | X_OK) != 0) {
      findings_.Error(name, 0,
                      "the running user cannot create this file in " + Quoted(DirectoryOf(path)));
    }
  }

  void CheckDirectory() {
    // Every file is replaced through a new file beside it.
    const std::string directory = dir_.Directory();
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
      findings_.Error(directory, 0,
                      "the running user cannot create files in the game directory; every data "
                      "file is replaced through a new file beside it");
    }
  }

  std::optional<GameConfig> CheckConfig() {
    const std::optional<std::string> bytes =
        Read(kConfigFile, Severity::kError, "the door and the utility read it first");
    if (!bytes) return std::nullopt;
    const std::vector<std::string> lines = SplitLines(*bytes);
    GameConfig config;
    try {
      config = ReadGameConfig(PathOf(kConfigFile));
    } catch (const FileError& e) {
      findings_.Error(kConfigFile, static_cast<int>(lines.size()),
                      "holds " + Count(FieldCount(lines), "value", "values") + " of the " +
                          std::to_string(kConfigValues) + " the game reads (" +
                          FailureText(e.code()) + ")");
      return std::nullopt;
    }
    auto line = [&](size_t index) { return LineOfField(lines, index); };
    if (config.PuzzlesPerGame <= 0) {
      findings_.Warning(kConfigFile, line(0),
                        "PuzzlesPerGame (puzzles in one game, also the words of the daily "
                        "tournament list) is " +
                            Value(config.PuzzlesPerGame) + "; 0 or less plays 10 puzzles");
    }
    if (config.ListCount < 1) {
      findings_.Error(kConfigFile, line(1),
                      "ListCount (how many word lists WORD1.TXT ... are in use) is " +
                          Value(config.ListCount) + "; it must be at least 1");
    } else if (config.ListCount > kMostLists) {
      findings_.Warning(kConfigFile, line(1),
                        "ListCount (how many word lists WORD1.TXT ... are in use) is " +
                            Value(config.ListCount) + "; values above 50 count as 50");
    }
    if (config.WordsPerList < 1) {
      findings_.Error(kConfigFile, line(2),
                      "WordsPerList (records drawn from each list: 1 to this number) is " +
                          Value(config.WordsPerList) + "; it must be at least 1");
    }
    if (config.ResetMonth > 12) {
      findings_.Error(kConfigFile, line(3),
                      "ResetMonth (the month, 1 to 12, of the last monthly reset) is " +
                          Value(config.ResetMonth) + "; the scores would never be reset");
    } else if (config.ResetMonth < 1) {
      findings_.Warning(kConfigFile, line(3),
                        "ResetMonth (the month, 1 to 12, of the last monthly reset) is " +
                            Value(config.ResetMonth) +
                            "; the next call starts a new month and resets the scores");
    }
    const std::string flag = config.TournamentFlag;
    if (flag != "Y" && flag != "y" && flag != "N" && flag != "n") {
      findings_.Warning(kConfigFile, line(4),
                        "TournamentFlag (Y: tournament play; N: normal play without the daily "
                        "list) is " +
                            Quoted(flag) + "; it plays normally and still draws the daily list");
    }
    if (Trimmed(config.ColourBulletinFile).empty()) {
      findings_.Error(kConfigFile, line(5),
                      "ColourBulletinFile (the colour high-score bulletin tglaux bull writes) "
                      "is empty");
    }
    if (Trimmed(config.PlainBulletinFile).empty()) {
      findings_.Error(kConfigFile, line(6),
                      "PlainBulletinFile (the plain high-score bulletin tglaux bull writes) is "
                      "empty");
    }
    return config;
  }

  void CheckLists(const GameConfig& config) {
    if (config.ListCount < 1 || config.WordsPerList < 1) return;
    const int64_t records = DrawLimit(config.WordsPerList);
    std::vector<std::string> names;
    if (config.ListCount == 1) {
      names.push_back(kSingleWordListFile);
    } else {
      const int64_t count = std::min<int64_t>(DrawLimit(config.ListCount), kMostLists);
      for (int64_t n = 1; n <= count; ++n) names.push_back(WordListFile(n));
    }
    for (const std::string& name : names) CheckList(name, records);
  }

  void CheckList(const std::string& name, int64_t records) {
    const std::optional<std::string> bytes =
        Read(name, Severity::kError, "the game draws its words from it");
    if (!bytes) return;
    ++lists_;
    const std::vector<std::string> lines = SplitLines(*bytes);
    const size_t used = std::min<size_t>(lines.size(), static_cast<size_t>(records));
    size_t playable = 0;
    for (size_t i = 0; i < used; ++i) {
      const int line = static_cast<int>(i) + 1;
      const std::vector<std::string> fields = LineFields(lines[i]);
      if (fields.size() != 2) {
        findings_.Error(name, line,
                        "holds " + Count(fields.size(), "field", "fields") +
                            "; a record is two text fields, the word and its category");
        continue;
      }
      const std::string& word = fields[0];
      ++words_;
      categories_.insert(UpperCased(fields[1]));
      if (word.size() < kShortestWord || word.size() > kLongestWord) {
        findings_.Warning(name, line,
                          Quoted(word) + " has " + Count(word.size(), "character", "characters") +
                              "; the game plays only words of 4 to 12 and always skips it");
      } else if (UpperCased(word) != word) {
        findings_.Warning(name, line,
                          Quoted(word) + " holds a lower-case letter; no answer can match it");
      } else {
        ++playable;
      }
      const auto [seen, first] = places_.emplace(word, Place{name, line});
      if (!first) {
        findings_.Warning(name, line,
                          Quoted(word) + " also stands in " + seen->second.file + " line " +
                              std::to_string(seen->second.line));
        continue;
      }
      std::string letters = word;
      std::sort(letters.begin(), letters.end());
      const auto [twin, single] =
          puzzles_.emplace(std::make_pair(letters, UpperCased(fields[1])), Twin{word, name, line});
      if (!single) {
        findings_.Warning(name, line,
                          Quoted(word) + " has the letters and the category of " +
                              Quoted(twin->second.word) + " (" + twin->second.file + " line " +
                              std::to_string(twin->second.line) +
                              "); a caller cannot tell which answer counts");
      }
    }
    playable_ += playable;
    if (lines.size() < static_cast<size_t>(records)) {
      findings_.Error(name, static_cast<int>(lines.size()),
                      "ends after " + Count(lines.size(), "record", "records") +
                          "; WordsPerList draws up to record " + std::to_string(records) +
                          ", and a draw past the end stops the game (Input past end of file)");
    }
    if (used > 0 && playable == 0) {
      findings_.Error(name, 0, "no word of the list is playable; the game draws again for ever");
    }
  }

  // The 20 entries of "tangloom.cat" with their lines; nothing when the file
  // cannot be used.
  std::vector<std::pair<std::string, int>> ReadCategoryFile() {
    const std::optional<std::string> bytes =
        Read(kCategoryFile, Severity::kError, "the game reads its 20 bonus categories");
    if (!bytes) return {};
    const std::vector<std::string> lines = SplitLines(*bytes);
    std::vector<std::pair<std::string, int>> entries;
    for (size_t i = 0; i < lines.size() && entries.size() < kBonusCategories; ++i) {
      for (const std::string& field : LineFields(lines[i])) {
        if (entries.size() < kBonusCategories) entries.emplace_back(field, i + 1);
      }
    }
    if (entries.size() < kBonusCategories) {
      findings_.Error(kCategoryFile, static_cast<int>(lines.size()),
                      "holds " + Count(entries.size(), "category", "categories") +
                          "; the game reads 20 and stops when there are fewer");
      return {};
    }
    return entries;
  }

  void CheckCategoryFileOnly() { ReadCategoryFile(); }

  void CheckCategories() {
    for (const auto& [entry, line] : ReadCategoryFile()) {
      if (UpperCased(entry) != entry) {
        findings_.Warning(kCategoryFile, line,
                          Quoted(entry) + " holds a lower-case letter; it never matches");
      } else if (!categories_.contains(entry)) {
        findings_.Warning(kCategoryFile, line,
                          "no word in the lists in use carries the category " + Quoted(entry) +
                              "; its bonus is never paid");
      }
    }
  }

  void CheckGameFiles(const std::optional<GameConfig>& config) {
    CheckWritable(kConfigFile, PathOf(kConfigFile));
    if (const auto bytes = Read(kScoreFile, Severity::kError, "the month's score table")) {
      try {
        if (ReadScoreTable(PathOf(kScoreFile)).records.size() < 10) {
          findings_.Error(kScoreFile, 0,
                          "holds fewer than 10 records; tglaux bull reads ten and stops");
        }
      } catch (const FileError& e) {
        findings_.Error(kScoreFile, static_cast<int>(SplitLines(*bytes).size()),
                        "holds fewer records than its count says (" + FailureText(e.code()) + ")");
      }
    }
    CheckWritable(kScoreFile, PathOf(kScoreFile));
    for (const char* name : {kLeaderFile, kLastMonthFile}) {
      if (const auto bytes = Read(name, Severity::kError, "a month's best score and name")) {
        try {
          ReadMonthLeader(PathOf(name));
        } catch (const FileError& e) {
          findings_.Error(name, static_cast<int>(SplitLines(*bytes).size()),
                          "needs a score and a name (" + FailureText(e.code()) + ")");
        }
      }
      CheckWritable(name, PathOf(name));
    }
    const bool dailyList = !config || config->TournamentFlag != "N";
    if (dailyList) {
      if (const auto bytes =
              Read(kListDateFile, Severity::kError, "the day of the last tournament list")) {
        try {
          ReadListDate(PathOf(kListDateFile));
        } catch (const FileError& e) {
          findings_.Error(kListDateFile, 0, "holds no date (" + FailureText(e.code()) + ")");
        }
      }
      CheckWritable(kListDateFile, PathOf(kListDateFile));
      CheckWritable(kTournamentFile, PathOf(kTournamentFile));
    }
    CheckWritable(kLogFile, PathOf(kLogFile));
  }

  void CheckScreens() {
    for (const char* name : {"scr001.dat", "scr003.dat", "scr004.dat", "scr006.dat", "tangloom.hlp",
                             "scr005.dat", "scr007.dat"}) {
      if (!FileExists(PathOf(name))) {
        findings_.Warning(name, 0, "missing; the screen stays empty where it would show");
      }
    }
  }

  void CheckBulletins(const GameConfig& config) {
    std::set<std::string> seen;
    for (const std::string& name :
         {config.ColourBulletinFile, std::string(kHighBulletinFile), config.PlainBulletinFile}) {
      if (Trimmed(name).empty() || !seen.insert(name).second) continue;
      const std::string path = PathOf(name);
      if (!FileExists(path)) findings_.Note(name, "not there yet; tglaux bull writes it");
      CheckWritable(name, path);
    }
  }

  void Summarise() {
    out_ << Count(lists_, "list", "lists") << ", " << Count(words_, "word", "words") << ", "
         << playable_ << " playable, " << Count(categories_.size(), "category", "categories")
         << '\n';
    out_ << Count(static_cast<size_t>(findings_.errors()), "error", "errors") << ", "
         << Count(static_cast<size_t>(findings_.warnings()), "warning", "warnings") << ": "
         << (findings_.errors() == 0 ? "the game directory would run"
                                     : "the game directory would not run")
         << '\n';
  }

  const GameDir& dir_;
  std::ostream& out_;
  Findings findings_;
  size_t lists_ = 0;
  size_t words_ = 0;
  size_t playable_ = 0;
  std::set<std::string> categories_;
  std::map<std::string, Place> places_;
  // By sorted letters and category: the puzzle a word makes.
  std::map<std::pair<std::string, std::string>, Twin> puzzles_;
};

}  // namespace

int RunCheck(const GameDir& dir, std::ostream& out) {
  return Checker(dir, out).Run();
}

}  // namespace tangloom::util
