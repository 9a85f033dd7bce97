// SPDX-License-Identifier: MIT
#include "faults/data_files.h"

namespace tangloom::faults {

namespace {

// Checks that the data files in a game directory are whole and well formed, so that a torn or
// half-written file shows up as a line of text. CheckDataFiles reads each file through the GameDir
// and gathers every problem it meets instead of stopping at the first. CrlfLines does the
// splitting for nearly all of the checks and refuses text whose last line is cut off; small
// predicates then judge the fields. ParseScores and Find also hand the score records to callers
// that want to compare their contents. No state is kept between calls.
bool Digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A quoted text without quotes inside, then `rest`.
bool QuotedThen(std::string_view text, std::string_view rest) {
  // The length test makes room for both quotes and `rest`, and keeps front() off an empty text.
  if (text.size() < 2 + rest.size() || text.front() != '"') return false;
  const size_t close = text.find('"', 1);
  return close != std::string_view::npos && text.substr(close + 1) == rest;
}

bool IsScore(std::string_view text) {
  if (text == "\"0\"") return true;  // the reset's quoted zero
  // One leading minus is allowed; a lone "-" then leaves nothing and fails in Digits.
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return Digits(text);
}

// A single-precision value as Write record gives it: digits with a point
// where there is a fraction, or the exponent form.
bool IsSingle(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const size_t exponent = text.find('E');
  if (exponent != std::string_view::npos) {
    const std::string_view power = text.substr(exponent + 1);
    // The power is a sign and exactly two digits: "1E+30" passes, "1E+5" and "1E30" do not.
    if (power.size() != 3 || (power[0] != '+' && power[0] != '-') || !Digits(power.substr(1))) {
      return false;
    }
    text = text.substr(0, exponent);
  }
  // A point may lead or trail, as in ".5", but a second one makes find and rfind disagree and is
  // refused.
  return !text.empty() && text != "." &&
         text.find_first_not_of("0123456789.") == std::string_view::npos &&
         text.find('.') == text.rfind('.');
}

// A quoted field at `pos`, moving past it.
std::optional<std::string> Quoted(std::string_view line, size_t& pos) {
  // On failure `pos` stays where it was; on success it is just past the closing quote.
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  const size_t close = line.find('"', pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string text(line.substr(pos + 1, close - pos - 1));
  pos = close + 1;
  return text;
}

// Takes a line such as "ANN","01-02-99",120 from left to right: `pos` is 5 after the name, 6 after
// the comma, 16 after the date and 17 at the score, which runs to the end of the line.
std::optional<ScoreLine> ScoreRecord(std::string_view line) {
  size_t pos = 0;
  ScoreLine record;
  std::optional<std::string> name = Quoted(line, pos);
  // The bounds test must come before line[pos++], which both checks the comma and steps over it.
  if (!name || pos >= line.size() || line[pos++] != ',') return std::nullopt;
  std::optional<std::string> date = Quoted(line, pos);
  if (!date || pos >= line.size() || line[pos++] != ',') return std::nullopt;
  const std::string score(line.substr(pos));
  if (!IsScore(score)) return std::nullopt;
  // The quoted zero becomes a plain 0, so callers see one form of score whichever way the file
  // spelled it.
  return ScoreLine{*name, *date, score == "\"0\"" ? "0" : score};
}

// A leader file is a number, a comma, a quoted text and one CRLF, with nothing after it. Splitting
// at the first comma is enough because the number holds none, so the quoted text may contain
// commas itself.
void CheckLeader(const GameDir& dir, const char* name, std::vector<std::string>& problems) {
  const std::optional<std::string> text = dir.ReadIfThere(name);
  if (!text) {
    problems.push_back(std::string(name) + " missing");
  } else if (const size_t comma = text->find(',');
             comma == std::string::npos || !IsSingle(std::string_view(*text).substr(0, comma)) ||
             !QuotedThen(std::string_view(*text).substr(comma + 1), "\r\n")) {
    problems.push_back(std::string(name) + " not one leader record: " + *text);
  }
}

// A file absent, or of `count` lines each of two quoted texts.
void CheckPairs(const GameDir& dir, const char* name, size_t count,
                std::vector<std::string>& problems) {
  const std::optional<std::string> text = dir.ReadIfThere(name);
  if (!text) return;
  const std::optional<std::vector<std::string>> lines = CrlfLines(*text);
  if (!lines || lines->size() != count) {
    problems.push_back(std::string(name) + " is not " + std::to_string(count) + " whole lines");
    return;
  }
  for (const std::string& line : *lines) {
    // `comma` is the index of the first text's closing quote, not of the comma. For
    // "HORSE","ANIMAL" it is 6: the first 7 characters are the first quoted text, and the second
    // begins at 8.
    const size_t comma = line.find("\",\"");
    if (comma == std::string::npos || !QuotedThen(line.substr(0, comma + 1), "") ||
        !QuotedThen(line.substr(comma + 2), "")) {
      problems.push_back(std::string(name) + " has the line " + line);
    }
  }
}

}  // namespace

// In `shape` a 9 stands for any digit; every other character must match itself, and the lengths
// must be equal.
bool Shaped(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// Empty text gives an empty list, while a tail without CRLF gives nullopt, so callers can tell an
// empty file from a torn one.
std::optional<std::vector<std::string>> CrlfLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) return std::nullopt;
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// `why` is written only on failure and must not be null.
std::optional<std::vector<ScoreLine>> ParseScores(std::string_view text, std::string* why) {
  const std::optional<std::vector<std::string>> lines = CrlfLines(text);
  if (!lines || lines->empty()) {
    *why = "not whole lines";
    return std::nullopt;
  }
  if (!Digits((*lines)[0])) {
    *why = "count line " + (*lines)[0];
    return std::nullopt;
  }
  const size_t count = std::stoul((*lines)[0]);
  // The first line counts the records after it: a count of 2 needs three lines in all. A lone "0"
  // line is a valid, empty table.
  if (count != lines->size() - 1) {
    *why =
        "count " + std::to_string(count) + " for " + std::to_string(lines->size() - 1) + " records";
    return std::nullopt;
  }
  std::vector<ScoreLine> table;
  for (size_t i = 1; i < lines->size(); ++i) {
    std::optional<ScoreLine> record = ScoreRecord((*lines)[i]);
    if (!record) {
      *why = "record " + (*lines)[i];
      return std::nullopt;
    }
    table.push_back(*record);
  }
  return table;
}

// An empty result means that every check passed.
std::vector<std::string> CheckDataFiles(const GameDir& dir) {
  std::vector<std::string> problems;
  // Stays 0 unless sysop.cfg passes its checks; tourny.txt, if present, must then have no lines.
  size_t puzzles = 0;
  if (const std::optional<std::string> config = dir.ReadIfThere("sysop.cfg"); !config) {
    problems.push_back("sysop.cfg missing");
  } else {
    const std::optional<std::vector<std::string>> lines = CrlfLines(*config);
    if (!lines || lines->size() != 7) {
      problems.push_back("sysop.cfg is not seven whole lines");
    } else {
      for (int i = 0; i < 4; ++i) {
        if (!Digits((*lines)[i])) problems.push_back("sysop.cfg line " + (*lines)[i]);
      }
      // sysop.cfg has to be checked first: only then does an empty `problems` mean that its own
      // lines were good.
      if (problems.empty()) puzzles = std::stoul((*lines)[0]);
    }
  }

  if (const std::optional<std::string> scores = dir.ReadIfThere("score.dat"); !scores) {
    problems.push_back("score.dat missing");
  } else if (std::string why; !ParseScores(*scores, &why)) {
    problems.push_back("score.dat: " + why);
  }
  CheckLeader(dir, "tangloom.sco", problems);
  CheckLeader(dir, "tangloom.mon", problems);

  if (const std::optional<std::string> date = dir.ReadIfThere("tdate.dat"); !date) {
    problems.push_back("tdate.dat missing");
  } else if (!Shaped(*date, "\"99-99-99\"\r\n") && !Shaped(*date, "\"99-99-9999\"\r\n")) {
    problems.push_back("tdate.dat holds " + *date);
  }

  if (const std::optional<std::string> log = dir.ReadIfThere("tangloom.log"); !log) {
    problems.push_back("tangloom.log missing");
  } else if (const std::optional<std::vector<std::string>> lines = CrlfLines(*log); !lines) {
    problems.push_back("tangloom.log ends in a partial line");
  } else {
    for (const std::string& line : *lines) {
      // Used as a shape for the end of a line; whatever precedes it, the caller's name, is not
      // checked. The size test below keeps the unsigned subtraction from wrapping on short lines.
      const std::string_view entry = " entered the game at 99:99:99 on 99-99-9999";
      if (line.rfind("Log file reset on ", 0) != 0 &&
          (line.size() < entry.size() ||
           !Shaped(std::string_view(line).substr(line.size() - entry.size()), entry))) {
        problems.push_back("tangloom.log has the line " + line);
      }
    }
  }

  CheckPairs(dir, "tourny.txt", puzzles, problems);
  // The bulletins may be absent, but one that exists must be complete: the opening screen codes
  // and the closing colour reset show that both ends were written.
  for (const char* colour : {"bullcol.ans", "highbull.dat"}) {
    const std::optional<std::string> text = dir.ReadIfThere(colour);
    const std::optional<std::vector<std::string>> lines =
        text ? CrlfLines(*text) : std::optional<std::vector<std::string>>();
    if (text &&
        (!lines || lines->size() != 14 || (*lines)[0] != "\x1b[40m\x1b[2J\x1b[2H" ||
         lines->back().size() < 4 || lines->back().substr(lines->back().size() - 4) != "\x1b[0m")) {
      problems.push_back(std::string(colour) + " is not a whole colour bulletin");
    }
  }
  if (const std::optional<std::string> plain = dir.ReadIfThere("bullmono.txt")) {
    const std::optional<std::vector<std::string>> lines = CrlfLines(*plain);
    // The line count is tested first, so that index 1 exists when the heading is compared.
    if (!lines || lines->size() != 18 ||
        (*lines)[1].rfind("  Tangloom's Top 10 Players!", 0) != 0) {
      problems.push_back("bullmono.txt is not a whole plain bulletin");
    }
  }
  if (const std::optional<std::string> drop = dir.ReadIfThere("DOOR.SYS"); !drop) {
    problems.push_back("DOOR.SYS missing");
  } else if (const std::optional<std::vector<std::string>> lines = CrlfLines(*drop);
             !lines || lines->size() != 52) {
    problems.push_back("DOOR.SYS is not 52 whole lines");
  }
  return problems;
}

// Names are compared exactly, and the first of several equal names wins; the result is a copy,
// independent of `table`.
std::optional<ScoreLine> Find(const std::vector<ScoreLine>& table, const std::string& name) {
  for (const ScoreLine& record : table) {
    if (record.name == name) return record;
  }
  return std::nullopt;
}

}  // namespace tangloom::faults
