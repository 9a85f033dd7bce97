// SPDX-License-Identifier: MIT
#include "util/check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

// Examines a game directory and prints what would stop or disturb the game, one finding a line,
// then a summary. A Scanner cuts the bytes of a file into Tokens that know their lines, a
// RecordStream groups them into Records and marks those out of step, and ForEachRecord turns a run
// of such records into a single finding. Checker::Run calls the steps in an order that matters,
// because later ones use what earlier ones stored: the settings, the categories seen, the paths
// looked at. The result is 1 when there was an error and 0 otherwise; warnings and notes do not
// change it.
constexpr int kMostLists = kMostWordLists;
constexpr int kBonusCategories = 20;
constexpr int kConfigValues = 7;

// The order is relied on twice: Findings::Add uses the value as an index into its labels, and
// Checker::Run converts the severity of a league finding straight to this type. A new value or
// another order must be carried through to both.
enum class Severity { kError, kWarning, kNote };

// Prints a finding at once and counts errors and warnings for the summary and the exit value.
// Notes are printed but not counted. The stream is held by reference and must outlive the object.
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
// LF each end one; a last line without an end counts too. Only where each
// begins is kept: a score table may hold a million lines.
class Lines {
 public:
  // Keeps a reference to the bytes, so the string must live as long as this object; a temporary
  // would leave it dangling.
  explicit Lines(const std::string& bytes) : bytes_(bytes) {
    size_t start = 0;
    // For "a", CR LF, LF, "b" the starts are 0, 3 and 4, which gives three lines, the middle one
    // empty. An empty file has no lines at all, which is why callers that report its last line
    // raise the number to at least 1.
    while (start < bytes.size()) {
      starts_.push_back(start);
      size_t end = bytes.find_first_of("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      start = end;
      if (start < bytes.size() && bytes[start] == '\r') {
        ++start;
        if (start < bytes.size() && bytes[start] == '\n') ++start;
      } else if (start < bytes.size()) {
        ++start;
      }
    }
  }
  size_t size() const { return starts_.size(); }
  /// The line at `index` (from 0), without its end.
  std::string operator[](size_t index) const {
    // The index is not checked. Callers pass the line of a token less one, which fits because
    // Scanner counts line ends in the same way.
    const size_t start = starts_[index];
    size_t end = bytes_.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes_.size();
    return bytes_.substr(start, end - start);
  }

 private:
  const std::string& bytes_;
  std::vector<size_t> starts_;
};

// The text fields Read field takes from one line: a blank line is one empty
// field, a comma at the end starts one more.
std::vector<std::string> LineFields(const std::string& line) {
  const std::string trimmed = Trimmed(line);
  if (trimmed.empty()) return {""};
  std::vector<std::string> fields;
  RecordReader in(line, "");
  while (!in.AtEnd()) fields.push_back(in.ReadText());
  // The loop stops once the comma at the end is consumed, so the empty field behind it has to be
  // added: "a,b," counts as three fields.
  if (trimmed.back() == ',') fields.emplace_back();
  return fields;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The whole text is one decimal number (sign, digits, point, exponent), as a
// sysop would write one; Read field reads only the number at its start.
bool IsNumberText(std::string_view text) {
  // Accepts "-1.5E+3", "5." and ".5"; refuses ".", which has no digit, and "1E", whose exponent
  // has none. The exponent letter may be D as well as E.
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    // digits() must be called before `any` is looked at. The other way round, a digit before the
    // point would skip the call, and in "2.5" the 5 would never be passed over.
    any = digits() || any;
  }
  if (!any) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

// "MM-DD-YYYY" naming a day of the calendar.
bool IsDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  // With digits proved at these places, std::stoi below cannot throw.
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = std::stoi(std::string(text.substr(0, 2)));
  const int day = std::stoi(std::string(text.substr(3, 2)));
  const int year = std::stoi(std::string(text.substr(6, 4)));
  // February has 29 here, so that the last line alone decides on leap years: 02-29-2024 passes,
  // 02-29-2023 and 02-29-1900 do not.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day < 29 || leap;
}

bool IsFlag(std::string_view text) {
  return text == "Y" || text == "y" || text == "N" || text == "n";
}

// A text as a finding shows it: quoted, control bytes as "^[" and so on, cut
// when long.
std::string Shown(std::string_view text) {
  constexpr size_t kLongest = 40;
  std::string shown = "\"";
  for (size_t i = 0; i < text.size() && i < kLongest; ++i) {
    // Taken as unsigned so that bytes from 0x80 up are not negative, and so less than 0x20, where
    // char is signed. A control byte is shown as the character 0x40 above it: ESC, 0x1B, becomes
    // "^[".
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) {
      shown += '^';
      shown += static_cast<char>(c + 0x40);
    } else if (c == 0x7F) {
      shown += "^?";
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (text.size() > kLongest) shown += "...";
  return shown + "\"";
}

std::string LineSpan(int first, int last) {
  if (last <= first) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + " to " + std::to_string(last) + " (" +
         std::to_string(last - first + 1) + " lines)";
}

// One field as Read field takes it, with where it stands and what is wrong
// with its form.
struct Token {
  std::string text;  // what the game reads (for a number: the text of it)
  bool quoted = false;
  bool pastEnd = false;  // the file ended before it
  // Where the field begins, from 1, and in endLine where it ends. The two differ only for a quoted
  // text that runs over line ends.
  int line = 0;
  int endLine = 0;
  // What stopped the field. kOther means that something other than a comma or a line end followed
  // it, and the next field starts right there.
  enum class End { kComma, kLine, kFile, kOther } end = End::kFile;
  std::string fault;    // malformed quoting or field end; empty when sound
  bool spaced = false;  // quoted, with blanks between the quotes and the comma
};

// Reads fields exactly as RecordReader does, keeping the line of each.
class Scanner {
 public:
  // Works on its own copy of the bytes. The position and the line number must move together, so a
  // line end is passed over only in SkipLineEnd.
  explicit Scanner(std::string bytes) : bytes_(std::move(bytes)) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }

  // An unquoted text runs to the comma or the line end; blanks inside it stay and those at its end
  // are cut. On a blank line nothing is taken, and EndField then consumes the line end, so the
  // line counts as one empty field.
  Token Text() {
    Token token = Begin();
    if (token.pastEnd) return token;
    if (bytes_[pos_] == '"') {
      Quoted(token);
    } else {
      const size_t start = pos_;
      while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !AtLineEnd()) ++pos_;
      token.text = bytes_.substr(start, pos_ - start);
      while (!token.text.empty() && IsBlank(token.text.back())) token.text.pop_back();
      if (token.text.find('"') != std::string::npos) {
        token.fault = Shown(token.text) + " holds a double quote but does not begin with one";
      }
      token.endLine = line_;
    }
    EndField(token);
    return token;
  }

  // Unlike a text, an unquoted number also ends at a blank. From "12 34" it takes "12"; EndField
  // then finds the 3, records a fault, and the next field starts at "34".
  Token Number() {
    Token token = Begin();
    if (token.pastEnd) return token;
    if (bytes_[pos_] == '"') {
      Quoted(token);
    } else {
      const size_t start = pos_;
      while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsBlank(bytes_[pos_]) &&
             !AtLineEnd()) {
        ++pos_;
      }
      token.text = bytes_.substr(start, pos_ - start);
      token.endLine = line_;
    }
    EndField(token);
    return token;
  }

 private:
  // Skips blanks but not line ends, so the line stored is the one the field stands on. When only
  // blanks are left in the file, the token is marked pastEnd and the callers return it without
  // looking at the bytes.
  Token Begin() {
    const size_t before = pos_;
    while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
    Token token;
    token.line = token.endLine = line_;
    token.pastEnd = AtEnd();
    token.spaced = pos_ > before && !AtEnd() && bytes_[pos_] == '"';
    return token;
  }

  bool AtLineEnd() const {
    return pos_ < bytes_.size() && (bytes_[pos_] == '\r' || bytes_[pos_] == '\n');
  }

  // CR LF counts as one end, and so does a lone CR or a lone LF. This must agree with Lines, since
  // token lines are used to look up its text.
  void SkipLineEnd() {
    if (pos_ >= bytes_.size()) return;
    if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  // To the next double quote, line ends included, as the reader does.
  void Quoted(Token& token) {
    ++pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '"') {
      if (AtLineEnd()) {
        token.text += '\n';
        SkipLineEnd();
      } else {
        token.text += bytes_[pos_++];
      }
    }
    token.quoted = true;
    token.endLine = line_;
    if (AtEnd()) {
      token.fault =
          "a double quote opens a text that is never closed; the game reads the rest "
          "of the file as that one text";
    } else if (token.endLine != token.line) {
      token.fault = "a double quote opens a text that is closed only on line " +
                    std::to_string(token.endLine) +
                    "; the game reads the lines between as part "
                    "of it";
    }
    // At the end of the file there is no closing quote to step over.
    if (!AtEnd()) ++pos_;
  }

  // Skips blanks and then consumes one comma or one line end, never both. After a comma at the end
  // of a line, the next field therefore begins at the line end and is read as empty.
  void EndField(Token& token) {
    const size_t before = pos_;
    while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
    if (AtEnd()) {
      token.end = Token::End::kFile;
    } else if (bytes_[pos_] == ',') {
      token.spaced = token.spaced || (token.quoted && pos_ > before);
      ++pos_;
      token.end = Token::End::kComma;
    } else if (AtLineEnd()) {
      SkipLineEnd();
      token.end = Token::End::kLine;
    } else {
      token.end = Token::End::kOther;
      // A fault found earlier is kept, as it is nearer to the cause. An unquoted text stops only
      // at a comma, a line end or the end of the file, so just quoted fields and numbers get here;
      // that is why the unquoted message speaks of a number.
      if (token.fault.empty()) {
        size_t stop = bytes_.find_first_of(",\r\n", pos_);
        if (stop == std::string::npos) stop = bytes_.size();
        const std::string rest = bytes_.substr(pos_, stop - pos_);
        token.fault = token.quoted
                          ? Shown(rest) + " follows the closing double quote of " +
                                Shown(token.text) + " without a comma"
                          : Shown(token.text + bytes_.substr(before, pos_ - before) + rest) +
                                " holds a blank; the game reads " + Shown(token.text) +
                                " as the number and " + Shown(rest) + " as the next field";
      }
    }
  }

  std::string bytes_;
  size_t pos_ = 0;
  int line_ = 1;
};

enum class Kind { kText, kNumber };

// One record of a file: its fields in the order the game reads them.
struct Record {
  // Must not be empty when line() or endLine() is called. RecordStream::Next keeps to this by
  // returning nothing when it read no field.
  std::vector<Token> fields;
  bool complete = true;  // the file did not end inside it
  // Stands alone on its own line in the written form.
  bool inStep = true;
  int line() const { return fields.front().line; }
  bool Spaced() const {
    return std::any_of(fields.begin(), fields.end(), [](const Token& t) { return t.spaced; });
  }
  // The record as the programs write it.
  std::string Written() const {
    std::string text;
    for (const Token& t : fields) {
      if (!text.empty()) text += ',';
      text += t.quoted ? "\"" + t.text + "\"" : t.text;
    }
    return text;
  }
  int endLine() const { return fields.back().endLine; }
  // The first fault in field order, or an empty text when the record has none.
  std::string Fault() const {
    for (const Token& t : fields) {
      if (!t.fault.empty()) return t.fault;
    }
    return {};
  }
};

// Up to `most` records of `kinds` each, one at a time, read on from `in`
// (whose last field ended with `lastEnd`).
class RecordStream {
 public:
  // The last argument tells how the field before the first record ended. At the start of a file it
  // is kLine; after the count of a score table it is the end of that count, so a comma behind the
  // count puts the first record out of step.
  RecordStream(Scanner& in, std::vector<Kind> kinds, int64_t most, Token::End lastEnd)
      : in_(in), kinds_(std::move(kinds)), most_(most), previous_(lastEnd) {}

  std::optional<Record> Next() {
    // A record cut off by the end of the file is the last one handed out, and no more than `most_`
    // are read even when the file goes on.
    if (done_ || read_ >= most_ || in_.AtEnd()) return std::nullopt;
    ++read_;
    Record record;
    for (const Kind kind : kinds_) {
      Token token = kind == Kind::kText ? in_.Text() : in_.Number();
      if (token.pastEnd) {
        record.complete = false;
        break;
      }
      record.fields.push_back(std::move(token));
    }
    // Only blanks were left in the file: that is its end, not a broken record.
    if (record.fields.empty()) return std::nullopt;
    // A record is in step when it starts on a fresh line, has no fault, stands on one line, has
    // commas between its fields and ends with the line or the file. With pairs, the lines "A,B,C"
    // and "D,E" give the records A and B, C and D, and a lone E. The first is out of step for its
    // closing comma, the second for starting behind one, the third for being cut off.
    record.inStep = record.complete && previous_ != Token::End::kComma &&
                    previous_ != Token::End::kOther && record.Fault().empty();
    for (size_t i = 0; record.inStep && i < record.fields.size(); ++i) {
      const Token& t = record.fields[i];
      const bool last = i + 1 == record.fields.size();
      record.inStep = t.line == record.line() && t.endLine == t.line &&
                      (last ? t.end == Token::End::kLine || t.end == Token::End::kFile
                            : t.end == Token::End::kComma);
    }
    previous_ = record.fields.back().end;
    done_ = !record.complete;
    return record;
  }

 private:
  Scanner& in_;
  std::vector<Kind> kinds_;
  int64_t most_;
  Token::End previous_;
  int64_t read_ = 0;
  bool done_ = false;
};

// A run of records read out of step: where it starts, its first fault, and
// where it ends.
struct StepRun {
  Record start;
  std::string cause;  // the first malformed field's fault, if any
  int causeLine = 0;
  size_t records = 0;
  int endLine = 0;
  bool complete = true;  // its last record was read whole

  // Extends the run by one record. The count, the end line and the completeness follow the latest
  // record, while the start and the first fault stay, since the finding is reported where the
  // trouble began.
  void Add(const Record& record) {
    if (records == 0) start = record;
    ++records;
    endLine = record.endLine();
    complete = record.complete;
    if (!cause.empty()) return;
    for (const Token& t : record.fields) {
      if (!t.fault.empty()) {
        cause = t.fault;
        causeLine = t.line;
        return;
      }
    }
  }
};

struct Pass {
  // Includes records out of step, as long as all their fields were read; `sound` is smaller when
  // such records occurred.
  size_t complete = 0;        // records read whole
  size_t sound = 0;           // records in step
  bool runsToTheEnd = false;  // a run reaches the end of the file
};

// Whole numbers of draws: a value of 2.5 draws from 1 to 3.
// (Far more records than any list holds count as that many.)
int64_t DrawLimit(float value) {
  // The cap is applied before the conversion, because converting a double too large for the
  // integer type is undefined.
  constexpr double kMost = 1e9;
  return static_cast<int64_t>(std::min(std::ceil(static_cast<double>(value)), kMost));
}

std::string DirectoryOf(const std::string& path) {
  // "a/b/c" gives "a/b", "/a" gives "/", and a bare name gives ".".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UserName(uid_t uid) {
  // The entry belongs to the C library and a later call may overwrite it, so the name is copied
  // into a string at once. An id without an entry is shown by its number.
  if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* gr = getgrgid(gid)) return gr->gr_name;
  return "gid " + std::to_string(gid);
}

std::string ModeText(mode_t mode) {
  // The mask drops the file type and keeps the permission, set-id and sticky bits. That is at most
  // four octal digits, which fit the buffer with the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A group of one: the owner's own group, which nobody else is in.
bool PrivateGroup(const struct stat& st) {
  // The group counts as private when it lists no members and bears the name of the file's owner. A
  // group that cannot be looked up does not count, so a file it can write is reported.
  const group* gr = getgrgid(st.st_gid);
  if (gr == nullptr) return false;
  const bool noMembers = gr->gr_mem == nullptr || gr->gr_mem[0] == nullptr;
  return noMembers && gr->gr_name == UserName(st.st_uid);
}

// What the door and the utility read, write or show: one of them in a
// directory makes it a game directory.
constexpr const char* kGameFiles[] = {kConfigFile,    kScoreFile,      kLeaderFile,  kLastMonthFile,
                                      kCategoryFile,  kListDateFile,   kLogFile,     "WORD1.TXT",
                                      "word1.txt",    kTournamentFile, "scr001.dat", "tangloom.hlp",
                                      "tangloom.lck", "tangloom.web"};

class Checker {
 public:
  // Holds references to both arguments, so they must outlive the object; RunCheck uses it within a
  // single expression.
  Checker(const GameDir& dir, std::ostream& out) : dir_(dir), out_(out), findings_(out) {}

  int Run() {
    // This step prints its own closing line when it fails, so Run leaves without Summarise.
    if (!LooksLikeGameDirectory()) return 1;
    CheckDirectory();
    const std::optional<GameConfig> config = CheckConfig();
    if (config) CheckLists(*config);
    // Without every list in use read whole, an unused category proves nothing.
    if (lists_ > 0 && lists_ == listsInUse_ && !outOfStep_) {
      CheckCategories();
    } else {
      // The entries are dropped here; the call is made for the findings about the file itself,
      // such as fewer than 20 categories.
      ReadCategoryFile();
    }
    CheckGameFiles();
    CheckScreens();
    if (config) CheckBulletins(*config);
    CheckNamedPage();
    // Has to come after the steps above, which fill looked_ with the paths whose permissions it
    // examines.
    CheckOthersCanWrite();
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
  // The first word met with a given set of letters and category, and where it stands.
  struct Twin {
    std::string word;
    std::string file;
    int line;
  };

  std::string PathOf(std::string_view name) const { return ResolvePath(dir_.Path(name)); }

  bool LooksLikeGameDirectory() {
    // "." named as the sysop sees it.
    std::string directory = dir_.Directory();
    if (directory == ".") {
      std::error_code error;
      // The error code keeps this from throwing; when it fails, the directory goes on being shown
      // as ".".
      const std::filesystem::path here = std::filesystem::current_path(error);
      if (!error) directory = here.string();
    }
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      findings_.Error(directory, 0, "not a directory; give the game directory");
      out_ << "1 error, 0 warnings: " << directory << " is not a game directory\n";
      return false;
    }
    // One known file is enough, so a damaged or half-filled game directory passes here and is
    // examined in detail by the later steps.
    for (const char* name : kGameFiles) {
      if (FileExists(PathOf(name))) return true;
    }
    findings_.Error(directory, 0,
                    "not a game directory: none of the game's files (sysop.cfg, score.dat, "
                    "tangloom.sco, WORD1.TXT ...) is there; run tglaux check in the directory "
                    "the door plays in, or give it as tglaux check DIR");
    out_ << "1 error, 0 warnings: " << directory << " is not a game directory\n";
    return false;
  }

  // The bytes of a file, or nothing (with the failure reported) when it cannot
  // be read.
  std::optional<std::string> Read(std::string_view name, Severity missing,
                                  std::string_view whatFor) {
    // A FileError becomes a finding and an empty result, so the check goes on with other files.
    // `missing` is the severity for a file that exists but cannot be read as well. Only a file
    // that was read enters looked_.
    try {
      std::string bytes = ReadWholeFile(PathOf(name));
      looked_.insert(PathOf(name));
      return bytes;
    } catch (const FileError& e) {
      if (e.code() == ErrorCode::kFileNotFound) {
        findings_.Add(missing, name, 0, "missing; " + std::string(whatFor));
      } else {
        findings_.Add(missing, name, 0, "cannot be read (" + FailureText(e.code()) + ")");
      }
      return std::nullopt;
    }
  }

  // Who may not write `path`: "the running user U cannot write it (owner O,
  // group G, mode 0444); fix: ...".
  std::string CannotWrite(const std::string& path, bool directory) const {
    const std::string me = UserName(geteuid());
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "the running user " + me + " cannot write it";
    const std::string owner = UserName(st.st_uid);
    // The owner can repair the mode alone, so chmod is proposed; for a file of someone else it is
    // chown, or running as the owner. A directory gets x as well as w, because creating an entry
    // in it needs both.
    const std::string fix =
        st.st_uid == geteuid()
            ? "chmod u+w" + std::string(directory ? "x " : " ") + path
            : "chown " + me + " " + path + " (as root), or run the programs as " + owner;
    return "the running user " + me + " cannot write it (owner " + owner + ", group " +
           GroupName(st.st_gid) + ", mode " + ModeText(st.st_mode) + "); fix: " + fix;
  }

  // For an existing file its own permission is tested; for one not there yet, whether the
  // directory exists and lets a file be created. The path is the resolved one, while the name is
  // what the finding shows.
  void CheckWritable(std::string_view name, const std::string& path) {
    if (FileExists(path)) {
      looked_.insert(path);
      if (access(path.c_str(), W_OK) != 0) {
        findings_.Error(name, 0, "the programs rewrite this file, but " + CannotWrite(path, false));
      }
      return;
    }
    const std::string directory = DirectoryOf(path);
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
      if (!FileExists(directory)) {
        findings_.Error(name, 0,
                        "cannot be created: the directory " + Quoted(directory) +
                            " does not exist; fix: mkdir " + directory);
      } else if (directory != dir_.Directory() || !directoryReported_) {
        findings_.Error(name, 0,
                        "the programs create this file in " + Quoted(directory) + ", but " +
                            CannotWrite(directory, true));
      }
    }
  }

  void CheckDirectory() {
    // Every file is replaced through a new file beside it.
    const std::string directory = dir_.Directory();
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
      directoryReported_ = true;
      findings_.Error(directory, 0,
                      "every data file is replaced through a new file beside it in the game "
                      "directory, but " +
                          CannotWrite(directory, true));
    }
  }

  // The value of one setting as the game reads it, with what it was written as
  // when that is not a plain number.
  static std::string NumberRead(const Token& t, double value) {
    // A plain number is shown alone. Anything else is shown as written, with the reason and the
    // value used: a quoted "12" reads as 0, and the text says so.
    if (!t.quoted && IsNumberText(t.text)) return Value(ToSingle(value));
    std::string why;
    if (t.text.empty() && !t.quoted) {
      why = "empty";
    } else if (t.quoted) {
      why = Shown(t.text) + ", a quoted text, not a number";
    } else {
      why = Shown(t.text) + ", not a number";
    }
    return why + " (read as " + Value(ToSingle(value)) + ")";
  }

  static double NumberOf(const Token& t) { return t.quoted ? 0 : ParseFieldNumber(t.text); }

  // Returns nothing when the file cannot be read, is malformed, too short or shifted, or when
  // PuzzlesPerGame is too high. Other bad settings are reported, but the configuration is still
  // returned, so the steps that need it can run.
  std::optional<GameConfig> CheckConfig() {
    const std::optional<std::string> bytes =
        Read(kConfigFile, Severity::kError, "the door and the utility read it first");
    if (!bytes) return std::nullopt;
    const Lines lines(*bytes);
    Scanner in(*bytes);
    static constexpr const char* kNames[] = {
        "PuzzlesPerGame", "ListCount",          "WordsPerList",     "ResetMonth",
        "TournamentFlag", "ColourBulletinFile", "PlainBulletinFile"};
    std::vector<Token> values;
    for (int i = 0; i < kConfigValues; ++i) {
      // The first four settings are numbers and the last three texts. The tests with 4 further
      // down depend on this split and on the order of kNames.
      Token t = i < 4 ? in.Number() : in.Text();
      if (!t.fault.empty()) {
        findings_.Error(kConfigFile, t.line, t.fault);
        return std::nullopt;
      }
      if (t.pastEnd) {
        // A value left out moves the later ones up: a text in a number's place.
        std::string shifted;
        // Looks for a text among the numbers. With the ListCount line left out of a file of seven,
        // "Y" moves up to the fourth place, so ResetMonth reads "Y" and is named as the place
        // where the shift shows.
        for (size_t k = 0; k < values.size() && k < 4 && shifted.empty(); ++k) {
          if (values[k].quoted || !IsNumberText(values[k].text)) {
            shifted = ", and the values look shifted: " + std::string(kNames[k]) + " reads " +
                      Shown(values[k].text) + " (line " + std::to_string(values[k].line) +
                      "), not a number, so a value seems left out before it";
          }
        }
        findings_.Error(kConfigFile, std::max<int>(1, static_cast<int>(lines.size())),
                        "holds " + Count(values.size(), "value", "values") + " of the " +
                            std::to_string(kConfigValues) + " the game reads (" +
                            std::string(kNames[values.size()]) + " is missing" + shifted +
                            "); the door and the utility stop (Input past end of file)");
        return std::nullopt;
      }
      values.push_back(std::move(t));
    }
    GameConfig config;
    config.PuzzlesPerGame = ToSingle(NumberOf(values[0]));
    config.ListCount = ToSingle(NumberOf(values[1]));
    config.WordsPerList = ToSingle(NumberOf(values[2]));
    config.ResetMonth = ToSingle(NumberOf(values[3]));
    config.TournamentFlag = values[4].text;
    config.ColourBulletinFile = values[5].text;
    config.PlainBulletinFile = values[6].text;

    // The programs write one value a line; a blank line, or a value too many
    // or too few on a line, moves every later value to the wrong setting.
    std::string shift;
    for (int i = 0; i < kConfigValues && shift.empty(); ++i) {
      const Token& t = values[i];
      // Only a line that is blank as a whole counts as a shift; an empty field between commas does
      // not.
      if (t.text.empty() && !t.quoted && Trimmed(lines[t.line - 1]).empty()) {
        shift =
            "line " + std::to_string(t.line) + " is blank and the game reads it as " + kNames[i];
      }
    }
    auto isNumber = [](const Token& t) { return !t.quoted && IsNumberText(t.text); };
    if (shift.empty()) {
      // Both kinds must be out of place: a bulletin name may look like a number, and a bad number
      // alone is reported as such further down. The second test catches a number too many: 10, 5,
      // 100, 12, 7, Y, ... puts 7 in TournamentFlag and Y in a bulletin name.
      int numbers = 0;
      for (int i = 4; i < kConfigValues; ++i) numbers += isNumber(values[i]) ? 1 : 0;
      int texts = 0;
      for (int i = 0; i < 4; ++i) texts += isNumber(values[i]) ? 0 : 1;
      if (numbers > 0 && texts > 0) {
        shift = "numbers stand where texts belong and texts where numbers belong";
      } else if (isNumber(values[4]) && (IsFlag(values[5].text) || IsFlag(values[6].text))) {
        shift = "TournamentFlag reads " + Shown(values[4].text) +
                ", a number, and a bulletin "
                "name reads a Y or an N";
      }
    }
    // A shift gives one finding that lists all seven values as read. Returning here keeps it from
    // being followed by complaints about settings that merely stand in the wrong place.
    if (!shift.empty()) {
      std::string read;
      for (int i = 0; i < kConfigValues; ++i) {
        if (i > 0) read += ", ";
        read += std::string(kNames[i]) + " " +
                (i < 4 ? NumberRead(values[i], NumberOf(values[i])) : Shown(values[i].text)) +
                " (line " + std::to_string(values[i].line) + ")";
      }
      findings_.Error(kConfigFile, values[0].line,
                      "the values look shifted: " + shift + "; the game reads " + read +
                          "; it takes the seven values in this order, one a line, and the "
                          "shift touches " +
                          LineSpan(values[0].line, values[6].endLine));
      return std::nullopt;
    }

    auto number = [&](int i) { return NumberRead(values[i], NumberOf(values[i])); };
    auto line = [&](int i) { return values[i].line; };
    // Text where a number belongs is an error even where the game copes:
    // what it plays is not what the sysop wrote.
    auto severity = [&](int i, Severity otherwise) {
      return isNumber(values[i]) ? otherwise : Severity::kError;
    };
    bool usable = true;
    // Written as a negation so that a value that is not a number (NaN), for which any such
    // comparison is false, is refused too.
    if (!(config.PuzzlesPerGame <= kMostPuzzlesPerGame)) {
      findings_.Error(kConfigFile, line(0),
                      "PuzzlesPerGame (puzzles in one game, also the words of the daily "
                      "tournament list) is " +
                          number(0) + "; the programs stop above " + Value(kMostPuzzlesPerGame) +
                          " (Bad record number)");
      usable = false;
    } else if (config.PuzzlesPerGame <= 0) {
      findings_.Add(severity(0, Severity::kWarning), kConfigFile, line(0),
                    "PuzzlesPerGame (puzzles in one game, also the words of the daily "
                    "tournament list) is " +
                        number(0) + "; 0 or less plays 10 puzzles");
    } else if (!isNumber(values[0])) {
      findings_.Error(kConfigFile, line(0),
                      "PuzzlesPerGame (puzzles in one game, also the words of the daily "
                      "tournament list) is " +
                          number(0));
    }
    if (config.ListCount < 1) {
      findings_.Error(kConfigFile, line(1),
                      "ListCount (how many word lists WORD1.TXT ... are in use) is " + number(1) +
                          "; it must be at least 1");
    } else if (config.ListCount > kMostLists) {
      findings_.Add(severity(1, Severity::kWarning), kConfigFile, line(1),
                    "ListCount (how many word lists WORD1.TXT ... are in use) is " + number(1) +
                        "; values above 50 count as 50");
    } else if (!isNumber(values[1])) {
      findings_.Error(kConfigFile, line(1),
                      "ListCount (how many word lists WORD1.TXT ... are in use) is " + number(1));
    }
    if (config.WordsPerList < 1) {
      findings_.Error(kConfigFile, line(2),
                      "WordsPerList (records drawn from each list: 1 to this number) is " +
                          number(2) + "; it must be at least 1");
    } else if (!isNumber(values[2])) {
      findings_.Error(
          kConfigFile, line(2),
          "WordsPerList (records drawn from each list: 1 to this number) is " + number(2));
    }
    // A month above 12 is an error because the reset would never come; one below 1 is a warning,
    // since the next call resets the scores. Text in place of the number makes that an error too.
    if (config.ResetMonth > 12) {
      findings_.Error(kConfigFile, line(3),
                      "ResetMonth (the month, 1 to 12, of the last monthly reset) is " + number(3) +
                          "; the scores would never be reset");
    } else if (config.ResetMonth < 1) {
      findings_.Add(severity(3, Severity::kWarning), kConfigFile, line(3),
                    "ResetMonth (the month, 1 to 12, of the last monthly reset) is " + number(3) +
                        "; the next call starts a new month and resets the scores");
    } else if (!isNumber(values[3])) {
      findings_.Error(kConfigFile, line(3),
                      "ResetMonth (the month, 1 to 12, of the last monthly reset) is " + number(3));
    }
    const std::string flag = config.TournamentFlag;
    if (flag != "Y" && flag != "y" && flag != "N" && flag != "n") {
      findings_.Warning(kConfigFile, line(4),
                        "TournamentFlag (Y: tournament play; N: normal play without the daily "
                        "list) is " +
                            Shown(flag) + "; it plays normally and still draws the daily list");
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
    // Kept for later steps: CheckLists reports WordsPerList at the third of these lines, and
    // CheckGameFiles needs the flag. Both are stored before the return below, so the flag is known
    // even when no configuration is returned.
    config_lines_ = {line(0), line(1), line(2)};
    flag_ = config.TournamentFlag;
    if (!usable) return std::nullopt;
    return config;
  }

  struct Short {
    std::string name;
    size_t records;
  };

  void CheckLists(const GameConfig& config) {
    // CheckConfig has already reported these values, and no list can be worked out from them.
    if (config.ListCount < 1 || config.WordsPerList < 1) return;
    const int64_t records = DrawLimit(config.WordsPerList);
    std::vector<std::string> names;
    // Exactly 1 uses the single list's own file name. Anything above, also a fraction such as 1.5,
    // which rounds up to 2, uses the numbered names.
    if (config.ListCount == 1) {
      names.push_back(kSingleWordListFile);
    } else {
      const int64_t count = std::min<int64_t>(DrawLimit(config.ListCount), kMostLists);
      for (int64_t n = 1; n <= count; ++n) names.push_back(WordListFile(n));
    }
    // Set before any list is read: Run compares it with lists_, which grows only for lists that
    // could be read.
    listsInUse_ = names.size();
    std::vector<Short> shorts;
    for (const std::string& name : names) CheckList(name, records, shorts);
    // Every list shorter than the draws: the setting is what is wrong.
    if (shorts.size() > 1 && shorts.size() == names.size()) {
      size_t most = 0;
      for (const Short& s : shorts) most = std::max(most, s.records);
      findings_.Error(kConfigFile, config_lines_[2],
                      "WordsPerList (records drawn from each list: 1 to this number) is " +
                          Value(config.WordsPerList) + ", but every list in use (" +
                          shorts.front().name + " to " + shorts.back().name + ") holds at most " +
                          Count(most, "record", "records") +
                          "; a draw past the end stops the game (Input past end of file)");
      return;
    }
    for (const Short& s : shorts) {
      findings_.Error(s.name, std::max<int>(1, static_cast<int>(s.records)),
                      "ends after " + Count(s.records, "record", "records") +
                          "; WordsPerList draws up to record " + std::to_string(records) +
                          ", and a draw past the end stops the game (Input past end of file)");
    }
  }

  // One finding for a run of records the game reads out of step, at its first
  // line: the cause, and how far it reaches.
  void OutOfStep(std::string_view name, const Lines& lines, const StepRun& run,
                 std::string_view recordForm, bool toTheEnd) {
    // A fault recorded in the run is the cause and is reported at its own line. Without one, the
    // line the run starts on is looked at again: it is blank or has the wrong number of fields.
    std::string cause = run.cause;
    int line = run.cause.empty() ? run.start.line() : run.causeLine;
    if (cause.empty()) {
      const std::string text = lines[line - 1];
      if (Trimmed(text).empty()) {
        cause = "is blank, which the game reads as one empty field";
      } else {
        cause = "holds " + Count(LineFields(text).size(), "field", "fields") + "; a record is " +
                std::string(recordForm);
      }
    }
    // The run may begin before the line of its fault, so the span starts at the earlier of the
    // two.
    const int firstLine = std::min(line, run.start.line());
    const int lastLine = run.endLine;
    std::string reach;
    if (toTheEnd) {
      reach = "; every record after it is read out of step to the end of the file, " +
              LineSpan(firstLine, lastLine);
    } else if (lastLine > firstLine) {
      reach = "; the game reads the records of " + LineSpan(firstLine, lastLine) + " out of step";
    }
    // For a lone record it is short enough to show what the game makes of it.
    if (run.records == 1 && run.start.complete) {
      std::string read;
      for (const Token& t : run.start.fields) {
        read += (read.empty() ? "" : " and ") + Shown(t.text);
      }
      reach += "; the game reads " + read;
    }
    findings_.Error(name, line, cause + reach);
  }

  // Goes through the records in order: a run of records read out of step is
  // reported once, at its start; `sound` is called for each record in step.
  template <typename Sound>
  Pass ForEachRecord(std::string_view name, const Lines& lines, RecordStream& records,
                     std::string_view recordForm, Sound sound) {
    Pass pass;
    std::optional<StepRun> run;
    // Called when a sound record follows and once more after the last record; without an open run
    // it does nothing. A run whose last record was cut off by the end of the file counts as
    // reaching that end, since the reading never got back in step.
    auto close = [&] {
      if (!run) return;
      const bool toTheEnd = !run->complete;
      pass.runsToTheEnd = pass.runsToTheEnd || toTheEnd;
      OutOfStep(name, lines, *run, recordForm, toTheEnd);
      // Also set for the score table, but by then Run has decided on the categories, so only word
      // lists affect that choice.
      outOfStep_ = true;
      run.reset();
    };
    while (const std::optional<Record> record = records.Next()) {
      if (record->complete) ++pass.complete;
      if (record->inStep) {
        close();
        ++pass.sound;
        sound(*record);
      } else {
        if (!run) run.emplace();
        run->Add(*record);
      }
    }
    close();
    return pass;
  }

  // Blanks outside the quotes: read as meant, but not the written form.
  void Spaced(std::string_view name, const Record& record) {
    if (!record.Spaced()) return;
    findings_.Warning(name, record.line(),
                      "blanks stand between the quotes and the comma; the game reads " +
                          record.Written() + ", the form to write it in");
  }

  // True when the word is playable.
  bool CheckWord(const std::string& name, const Record& record) {
    // Counts the word, stores its category and warns about what makes it unplayable or ambiguous.
    // A word that repeats another still counts as playable when its length and letters are right.
    Spaced(name, record);
    const std::string& word = record.fields[0].text;
    const std::string& category = record.fields[1].text;
    const int line = record.line();
    ++words_;
    // Stored in upper case, whatever the list has. CheckCategories looks entries up only when they
    // are in upper case themselves.
    categories_.insert(UpperCased(category));
    bool playable = false;
    if (word.size() < kShortestWord || word.size() > kLongestWord) {
      findings_.Warning(name, line,
                        Shown(word) + " has " + Count(word.size(), "character", "characters") +
                            "; the game plays only words of 4 to 12 and always skips it");
    } else if (UpperCased(word) != word) {
      findings_.Warning(name, line,
                        Shown(word) + " holds a lower-case letter; no answer can match it");
    } else {
      playable = true;
    }
    // emplace keeps the entry already there, so a third copy also points to the first place.
    // Leaving early keeps a repeated word from being reported a second time as having the letters
    // of itself.
    const auto [seen, first] = places_.emplace(word, Place{name, line});
    if (!first) {
      findings_.Warning(name, line,
                        Shown(word) + " also stands in " + seen->second.file + " line " +
                            std::to_string(seen->second.line));
      return playable;
    }
    // The sorted letters and the category make the key: LEAST and STALE both give AELST and
    // collide when their categories are the same but for case.
    std::string letters = word;
    std::sort(letters.begin(), letters.end());
    const auto [twin, single] =
        puzzles_.emplace(std::make_pair(letters, UpperCased(category)), Twin{word, name, line});
    if (!single) {
      findings_.Warning(name, line,
                        Shown(word) + " has the letters and the category of " +
                            Shown(twin->second.word) + " (" + twin->second.file + " line " +
                            std::to_string(twin->second.line) +
                            "); a caller cannot tell which answer counts");
    }
    return playable;
  }

  // Reads only the first `limit` records, the ones that can be drawn; what follows them in the
  // file is not examined. A list that ends too early is handed back in `shorts`, so that
  // CheckLists can judge all lists together.
  void CheckList(const std::string& name, int64_t limit, std::vector<Short>& shorts) {
    const std::optional<std::string> bytes =
        Read(name, Severity::kError, "the game draws its words from it");
    if (!bytes) return;
    ++lists_;
    const Lines lines(*bytes);
    Scanner in(*bytes);
    RecordStream records(in, {Kind::kText, Kind::kText}, limit, Token::End::kLine);
    size_t playable = 0;
    const Pass pass =
        ForEachRecord(name, lines, records, "two text fields, the word and its category",
                      [&](const Record& record) {
                        if (CheckWord(name, record)) ++playable;
                      });
    playable_ += playable;
    // When a run out of step reaches the end, its finding already explains the lacking records, so
    // the list is not called short as well.
    if (pass.complete < static_cast<size_t>(limit) && !pass.runsToTheEnd) {
      shorts.push_back({name, pass.complete});
    }
    // Said only when all records read whole are in step; otherwise the words were misread and the
    // count of playable ones proves nothing.
    if (pass.complete > 0 && playable == 0 && pass.sound == pass.complete) {
      findings_.Error(name, 0, "no word of the list is playable; the game draws again for ever");
    }
  }

  // The 20 entries of "tangloom.cat" with their lines; nothing when the file
  // cannot be used.
  std::vector<std::pair<std::string, int>> ReadCategoryFile() {
    const std::optional<std::string> bytes =
        Read(kCategoryFile, Severity::kError, "the game reads its 20 bonus categories");
    if (!bytes) return {};
    const Lines lines(*bytes);
    Scanner in(*bytes);
    std::vector<std::pair<std::string, int>> entries;
    // Entries may be split by commas or by lines, as they are read field by field. Reading stops
    // at 20, so further entries are neither checked nor reported. After a fault the result is
    // empty, because the later fields cannot be relied on.
    while (entries.size() < kBonusCategories) {
      const Token t = in.Text();
      if (t.pastEnd) break;
      if (!t.fault.empty()) {
        findings_.Error(kCategoryFile, t.line, t.fault);
        return {};
      }
      entries.emplace_back(t.text, t.line);
    }
    if (entries.size() < kBonusCategories) {
      findings_.Error(kCategoryFile, std::max<int>(1, static_cast<int>(lines.size())),
                      "holds " + Count(entries.size(), "category", "categories") +
                          "; the game reads 20 and stops when there are fewer");
      return {};
    }
    return entries;
  }

  void CheckCategories() {
    for (const auto& [entry, line] : ReadCategoryFile()) {
      if (UpperCased(entry) != entry) {
        findings_.Warning(kCategoryFile, line,
                          Shown(entry) + " holds a lower-case letter; it never matches");
      } else if (!categories_.contains(entry)) {
        findings_.Warning(kCategoryFile, line,
                          "no word in the lists in use carries the category " + Shown(entry) +
                              "; its bonus is never paid");
      }
    }
  }

  void CheckScore(const Record& record) {
    Spaced(kScoreFile, record);
    const Token& date = record.fields[1];
    const Token& score = record.fields[2];
    // All faults of one record are gathered here and printed as a single finding at its line.
    std::vector<std::string> wrong;
    // "0" in quotes is how RESET writes an empty table.
    if (!IsNumberText(score.text) || (score.quoted && score.text != "0")) {
      wrong.push_back("the score is " + NumberRead(score, NumberOf(score)));
    }
    if (!IsDate(date.text)) {
      wrong.push_back("the date is " + Shown(date.text) +
                      ", not a day MM-DD-YYYY (the game compares it with today's)");
    }
    if (wrong.empty()) return;
    std::string text = Shown(record.fields[0].text) + ": ";
    for (size_t w = 0; w < wrong.size(); ++w) text += (w > 0 ? "; " : "") + wrong[w];
    findings_.Error(kScoreFile, record.line(), text);
  }

  void CheckScoreTable() {
    const auto bytes = Read(kScoreFile, Severity::kError, "the month's score table");
    if (!bytes) return;
    const Lines lines(*bytes);
    Scanner in(*bytes);
    const Token count = in.Number();
    if (count.pastEnd) {
      findings_.Error(kScoreFile, 0,
                      "is empty; the game reads its count first (Input past end "
                      "of file)");
      return;
    }
    if (!count.fault.empty() || count.quoted || !IsNumberText(count.text)) {
      findings_.Error(kScoreFile, count.line,
                      count.fault.empty()
                          ? "the count of records is " + NumberRead(count, NumberOf(count))
                          : count.fault);
      return;
    }
    const double declared = ParseFieldNumber(count.text);
    // Rounded up and held between 0 and 1e9 before the conversion: a count of 10.5 asks for 11
    // records, a negative one for none.
    const int64_t wanted = static_cast<int64_t>(std::min(std::max(std::ceil(declared), 0.0), 1e9));
    RecordStream records(in, {Kind::kText, Kind::kText, Kind::kNumber}, wanted, count.end);
    const Pass pass =
        ForEachRecord(kScoreFile, lines, records, "three fields: the name, the date and the score",
                      [&](const Record& record) { CheckScore(record); });
    const size_t complete = pass.complete;
    // The finding for the run already tells why records are lacking, so the count is not blamed
    // too.
    if (pass.runsToTheEnd) return;
    if (complete < static_cast<size_t>(wanted)) {
      findings_.Error(kScoreFile, count.line,
                      "the count is " + count.text + ", but " +
                          Count(complete, "record follows", "records follow") + " (to line " +
                          std::to_string(lines.size()) +
                          "); the game stops reading (Input past end of file)");
    } else if (complete < 10) {
      findings_.Error(kScoreFile, count.line,
                      "holds " + Count(complete, "record", "records") +
                          ", fewer than 10; tglaux bull reads ten and stops");
    }
  }

  // "tangloom.sco", "tangloom.mon": the score, then the name.
  void CheckLeader(const char* name) {
    const auto bytes = Read(name, Severity::kError, "a month's best score and name");
    if (!bytes) return;
    const Lines lines(*bytes);
    Scanner in(*bytes);
    // Only the first record matters, a number and then a text; the rest of the file is not read.
    RecordStream records(in, {Kind::kNumber, Kind::kText}, 1, Token::End::kLine);
    const std::optional<Record> record = records.Next();
    if (!record || !record->complete) {
      findings_.Error(name, std::max<int>(1, static_cast<int>(lines.size())),
                      "needs a score and a name, as in 0,\"Sysop\" (Input past end of file)");
      return;
    }
    const Record& r = *record;
    const Token& score = r.fields[0];
    const std::string read = "; the door shows it as " + Shown(r.fields[1].text) + " with " +
                             Value(ToSingle(NumberOf(score)));
    // At most one of these findings is given, so the closest cause comes first: a malformed field,
    // then a score that is no number, and last a wrong number of fields.
    if (!r.Fault().empty()) {
      findings_.Error(name, score.line, r.Fault() + read);
    } else if (score.quoted || !IsNumberText(score.text)) {
      findings_.Error(name, score.line,
                      "the score is " + NumberRead(score, NumberOf(score)) + read);
    } else if (!r.inStep) {
      findings_.Error(name, score.line,
                      "holds " +
                          Count(LineFields(lines[score.line - 1]).size(), "field", "fields") +
                          "; the record is a score and a name, as in 0,\"Sysop\"" + read);
    }
  }

  void CheckListDate() {
    const auto bytes = Read(kListDateFile, Severity::kError, "the day of the last tournament list");
    if (!bytes) return;
    Scanner in(*bytes);
    const Token date = in.Text();
    if (date.pastEnd) {
      findings_.Error(kListDateFile, 0, "holds no date (Input past end of file)");
    } else if (!date.fault.empty()) {
      findings_.Error(kListDateFile, date.line, date.fault);
    } else if (!IsDate(date.text) && date.text != kNoListDate) {
      findings_.Warning(kListDateFile, date.line,
                        "holds " + Shown(date.text) +
                            ", not a day MM-DD-YYYY; the next call draws a new list and writes "
                            "its date");
    }
  }

  void CheckGameFiles() {
    CheckWritable(kConfigFile, PathOf(kConfigFile));
    CheckScoreTable();
    CheckWritable(kScoreFile, PathOf(kScoreFile));
    for (const char* name : {kLeaderFile, kLastMonthFile}) {
      CheckLeader(name);
      CheckWritable(name, PathOf(name));
    }
    // With the setting unknown, the file is looked at only when it is there.
    const bool dailyList = flag_ ? *flag_ != "N" : FileExists(PathOf(kListDateFile));
    if (dailyList) {
      CheckListDate();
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
      } else {
        looked_.insert(PathOf(name));
      }
    }
  }

  void CheckBulletins(const GameConfig& config) {
    std::set<std::string> seen;
    for (const std::string& name :
         {config.ColourBulletinFile, std::string(kHighBulletinFile), config.PlainBulletinFile}) {
      // A blank name was reported by CheckConfig. The set leaves out a name already handled, as
      // when ColourBulletinFile is "highbull.dat"; the comparison is by exact spelling.
      if (Trimmed(name).empty() || !seen.insert(name).second) continue;
      const std::string path = PathOf(name);
      if (!FileExists(path)) findings_.Note(name, "not there yet; tglaux bull writes it");
      CheckWritable(name, path);
    }
  }

  // The page "tangloom.web" names, which every tglaux bull rebuilds.
  void CheckNamedPage() {
    // The file is optional: without it, or when it is empty, nothing is reported. Only its first
    // line counts, with the blanks around it removed.
    if (!FileExists(PathOf("tangloom.web"))) return;
    const auto bytes = Read("tangloom.web", Severity::kError, "");
    if (!bytes || bytes->empty()) return;
    const std::string page = Trimmed(RecordReader(*bytes, "tangloom.web").ReadLine());
    if (page.empty()) {
      findings_.Warning("tangloom.web", 1, "line 1 is blank; no page is written");
      return;
    }
    CheckWritable(page, PathOf(page));
  }

  // Anybody who can write the game directory can plant files and links in
  // it; anybody who can write a game file can change the scores.
  static bool OthersCanWrite(const struct stat& st) {
    // Write permission for all users counts in any case, that for the group only when the group is
    // not the owner's private one. Mode 0664 with a private group passes, 0666 never does.
    if ((st.st_mode & S_IWOTH) != 0) return true;
    return (st.st_mode & S_IWGRP) != 0 && !PrivateGroup(st);
  }

  static std::string WhoElse(const struct stat& st) {
    // Meant for a file that OthersCanWrite has flagged: it tests for all users first and otherwise
    // names the group without looking at its bit.
    if ((st.st_mode & S_IWOTH) != 0) return "every user";
    return "the group " + GroupName(st.st_gid);
  }

  void CheckOthersCanWrite() {
    const std::string directory = dir_.Directory();
    struct stat st {};
    if (stat(directory.c_str(), &st) == 0 && OthersCanWrite(st)) {
      findings_.Warning(directory, 0,
                        WhoElse(st) + " can write the game directory (mode " +
                            ModeText(st.st_mode) +
                            "), so another user could plant files or links in it; fix: chmod "
                            "go-w " +
                            directory);
    }
    // These files are not all read by the earlier steps, so they are added to the paths here.
    for (const char* name : {"tangloom.web", "tangloom.lck", "tangloom.err"}) {
      if (FileExists(PathOf(name))) looked_.insert(PathOf(name));
    }
    std::vector<std::string> files;
    std::string who;
    // The set is sorted and holds a path once, however many steps looked at it. The first writable
    // file in that order heads the finding, and `who` describes that file only. A file that has
    // gone since is passed over.
    for (const std::string& path : looked_) {
      if (stat(path.c_str(), &st) != 0 || !OthersCanWrite(st)) continue;
      if (files.empty()) who = WhoElse(st) + " (mode " + ModeText(st.st_mode) + ")";
      files.push_back(path);
    }
    if (files.empty()) return;
    std::string list;
    // Seven files give five names and then " ...", so the proposed command does not cover the rest
    // by itself.
    for (size_t i = 0; i < files.size() && i < 5; ++i) list += (i > 0 ? " " : "") + files[i];
    if (files.size() > 5) list += " ...";
    findings_.Warning(
        files.front(), 0,
        (files.size() == 1 ? who + " can write this game file"
                           : Count(files.size(), "game file", "game files") +
                                 " can be written by other users, this one by " + who) +
            ", so another user could change the words or the scores; fix: chmod "
            "go-w " +
            list);
  }

  // Uses the counters the other steps have filled, so it must come last. The verdict follows the
  // errors alone: a directory with warnings only is still said to run.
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
  bool directoryReported_ = false;
  size_t listsInUse_ = 0;
  std::optional<std::string> flag_;  // TournamentFlag, when read
  bool outOfStep_ = false;           // some list is read out of step
  // The lines of PuzzlesPerGame, ListCount and WordsPerList; until CheckConfig sets them they are
  // those of a file with one value a line.
  std::vector<int> config_lines_ = {1, 2, 3};
  size_t lists_ = 0;
  size_t words_ = 0;
  size_t playable_ = 0;
  std::set<std::string> categories_;
  std::set<std::string> looked_;  // the files read or checked, by path
  // Where each word was first met, by its exact spelling, across all lists.
  std::map<std::string, Place> places_;
  // By sorted letters and category: the puzzle a word makes.
  std::map<std::pair<std::string, std::string>, Twin> puzzles_;
};

}  // namespace

int RunCheck(const GameDir& dir, std::ostream& out) {
  return Checker(dir, out).Run();
}

}  // namespace tangloom::util
