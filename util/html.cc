// SPDX-License-Identifier: MIT
#include "util/html.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/cp437.h"
#include "common/files.h"
#include "common/game_config.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/textrec.h"
#include "util/league.h"

namespace tangloom::util {

namespace {

// The bulletin's colours, the CGA palette, bright where the bulletin is bold;
// its blue lightened to #8080ff, which reads on black (6.4:1).
// The name column takes what the others leave; a long name wraps and is cut
// after two lines, so that no row grows taller on a phone.
constexpr const char* kStyle =
    "body{margin:0;padding:12px 8px;background:#000;color:#fff;"
    "font:15px/1.4 'DejaVu Sans Mono',monospace}"
    "main{max-width:72em;margin:0 auto}"
    "h1{margin:0 0 8px;padding:6px;border:2px solid #fff;color:#55ffff;font-size:1.3em;"
    "text-align:center;letter-spacing:.2em}"
    "h2{margin:0 auto 8px;padding:4px;max-width:14em;border:2px solid #fff;color:#ffff55;"
    "font-size:1em;text-align:center}"
    ".bbs{margin:0 0 8px;color:#fff;text-align:center;overflow-wrap:anywhere}"
    ".when{margin:0 0 12px;color:#aaaaaa;text-align:center}"
    "table{width:100%;border-collapse:collapse;table-layout:fixed}"
    "th{color:#55ff55;text-align:left;font-weight:normal;padding:2px 4px;white-space:nowrap}"
    "td{color:#8080ff;padding:2px 4px;vertical-align:top;white-space:nowrap}"
    "td.name div{white-space:normal;overflow-wrap:anywhere;overflow:hidden;display:-webkit-box;"
    "-webkit-box-orient:vertical;-webkit-line-clamp:2;line-clamp:2}"
    ".place{width:3ch;color:#aaaaaa;text-align:right}"
    ".score{width:9ch;text-align:right}"
    ".date{width:11ch}"
    "p.leader{color:#55ffff;margin:12px 0 0;overflow-wrap:anywhere}"
    "@media (max-width:480px){body{font-size:13px;padding:8px 4px}}";

// Indexed by month minus one, so a month must be checked to lie in 1 to 12 first.
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// The score is narrowed to single precision before it becomes text, and blanks around the text are
// dropped so that it fits into a sentence.
std::string Score(double score) {
  return Trimmed(NumberText(static_cast<float>(score)));
}

// The label goes in as it is and must already be HTML; the stored name is escaped here.
std::string LeaderLine(std::string_view label, const MonthLeader& leader) {
  return "<p class=\"leader\">" + std::string(label) + HtmlText(leader.name) + " with a score of " +
         Score(leader.score) + "</p>\n";
}

// The code points of `text` when it is well-formed UTF-8 with at least one
// character beyond ASCII; nothing otherwise.
bool DecodeUtf8(std::string_view text, std::u32string& out) {
  // Plain ASCII ends with false too. That costs nothing, since HtmlText's byte by byte path gives
  // the same characters for it.
  bool wide = false;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += c;
      ++i;
      continue;
    }
    int more = 0;
    char32_t code = 0;
    char32_t least = 0;
    // The lead byte tells how many bytes follow and the least code that needs that many. C0 and C1
    // are left out because they could only start overlong forms. C3 BC gives 3 << 6 | 3C, which is
    // U+00FC.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1, code = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, code = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + more, which must still lie inside the text; a cut
    // character makes the whole text count as not UTF-8.
    if (i + more >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Catches what the lead byte cannot: E0 80 80 decodes to 0, below the 0x800 that three bytes
    // are for. Codes past U+10FFFF and the surrogates are no characters either.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    out += code;
    wide = true;
    i += more + 1;
  }
  return wide;
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// The same minute twice: year first in the attribute for programs, month first in the text for
// readers.
std::string Updated(const ClockReading& t) {
  const std::string date =
      TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + std::to_string(t.year);
  const std::string time = TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
  const std::string iso =
      std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + "T" + time;
  return "<time datetime=\"" + iso + "\">" + date + " " + time + "</time>";
}

// The lines of "tangloom.web": the page's path, then perhaps the BBS's name.
std::vector<std::string> WebLines(const GameDir& dir) {
  // No file gives no lines, which callers take as no page and no name; a file that is there but
  // fails to read throws. Trimming keeps blanks at a line's end out of the path.
  const std::string named = dir.Path(kHtmlPathFile);
  if (!FileExists(named)) return {};
  const std::string bytes = ReadWholeFile(named);
  RecordReader in(bytes, named);
  std::vector<std::string> lines;
  while (!in.AtEnd() && lines.size() < 2) lines.push_back(Trimmed(in.ReadLine()));
  return lines;
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::u32string codes;
  if (!DecodeUtf8(text, codes)) {
    // A failed decoding may have left the characters before the bad byte in `codes`. The text is
    // then read again from its start, so one text is never half UTF-8 and half code page 437.
    codes.clear();
    for (const char byte : text) {
      const auto c = static_cast<unsigned char>(byte);
      // Bytes below 0x80 keep their values, so control bytes reach the caret branch below.
      codes += c < 0x80 ? char32_t{c} : Cp437ToUnicode(c);
    }
  }
  std::string out;
  for (const char32_t c : codes) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Quotes are escaped as well because ScoresPage also puts names inside a title attribute.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Caret notation: every font draws it, unlike the control pictures.
        if (c < 0x20) {
          out += '^';
          // Adding 0x40 gives the caret letter: 0x1B becomes 0x5B, "[", and 0 becomes "@".
          out += static_cast<char>(c + 0x40);
        } else if (c == 0x7F) {
          out += "^?";
        } else {
          AppendUtf8(out, c);
        }
    }
  }
  return out;
}

// Builds the page from top to bottom in one string. Stored texts go through HtmlText, and an empty
// BBS name or a month outside 1 to 12 drops its part of the heading. WithLeagueSection later looks
// for the closing main tag written here to place the league's table.
std::string ScoresPage(const PageHeading& heading, const TopTen& top, const MonthLeader& thisMonth,
                       const MonthLeader& lastMonth) {
  const std::string month =
      heading.month >= 1 && heading.month <= 12
          ? std::string(kMonths[heading.month - 1]) + " " + std::to_string(heading.year)
          : std::string();
  const std::string bbs = HtmlText(heading.bbsName);
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Tangloom's Top Ten Players";
  if (!bbs.empty()) page += " on " + bbs;
  if (!month.empty()) page += ", " + month;
  page += "</title>\n<style>";
  page += kStyle;
  page +=
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<main>\n"
      "<h1>TANGLOOM'S!!</h1>\n";
  if (!bbs.empty()) page += "<p class=\"bbs\">on " + bbs + "</p>\n";
  page += "<h2>TOP TEN PLAYERS!</h2>\n";
  page += "<p class=\"when\">" + (month.empty() ? std::string() : month + ", ") + "updated " +
          Updated(heading.updated) + "</p>\n";
  page +=
      "<table>\n"
      "<thead><tr><th class=\"place\"></th><th>Player Name</th><th class=\"score\">Score</th>"
      "<th class=\"date\">Last Played</th></tr></thead>\n"
      "<tbody>\n";
  for (size_t i = 0; i < top.size(); ++i) {
    // Escaped once and used twice: as the visible name, which the style may cut, and as the
    // tooltip that holds all of it.
    const std::string name = HtmlText(top[i].name);
    page += "<tr><td class=\"place\">" + std::to_string(i + 1) + "</td><td class=\"name\">" +
            "<div title=\"" + name + "\">" + name + "</div></td><td class=\"score\">" +
            PlainNumber(top[i].score) + "</td><td class=\"date\">" + HtmlText(top[i].date) +
            "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n";
  page += LeaderLine("This month's high scorer: ", thisMonth);
  page += LeaderLine("Last month's high scorer: ", lastMonth);
  page += "</main>\n</body>\n</html>\n";
  return page;
}

void RunHtml(const GameDir& dir, const std::string& path, const ClockSource& clock) {
  // Everything is read before the page is replaced, so a missing score or leader file leaves the
  // old page in place.
  const TopTen top = ReadTopTen(dir.Path(kScoreFile));
  const MonthLeader thisMonth = ReadMonthLeader(dir.Path(kLeaderFile));
  const MonthLeader lastMonth = ReadMonthLeader(dir.Path(kLastMonthFile));
  const GameConfig config = ReadGameConfig(dir.Path(kConfigFile));
  PageHeading heading;
  heading.updated = clock();
  const std::vector<std::string> web = WebLines(dir);
  if (web.size() > 1) heading.bbsName = web[1];
  // The table holds the scores since the last reset, in its month.
  heading.year = heading.updated.year;
  heading.month = heading.updated.month;
  const float reset = config.ResetMonth;
  // The month in the configuration counts only when it is a whole number from 1 to 12; 0 or 2.5
  // leaves the clock's month.
  if (reset >= 1 && reset <= 12 && std::floor(reset) == reset) {
    heading.month = static_cast<int>(reset);
    // A reset month later than the current one was last year's: with 12 configured and a clock in
    // January 2025, the heading says December 2024.
    if (heading.month > heading.updated.month) --heading.year;
  }
  ReplaceFile(dir.Path(path),
              WithLeagueSection(dir, ScoresPage(heading, top, thisMonth, lastMonth)));
}

void RebuildNamedPage(const GameDir& dir, const ClockSource& clock) {
  const std::vector<std::string> web = WebLines(dir);
  // An empty first line names no page, even when a second line gives the BBS's name.
  if (!web.empty() && !web[0].empty()) RunHtml(dir, web[0], clock);
}

}  // namespace tangloom::util
