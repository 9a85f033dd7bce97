#include "util/html.h"

#include <array>
#include <cstdint>

#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/textrec.h"

namespace tangloom::util {

namespace {

// Code page 437 from 0x80 on, as Unicode code points.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The bulletin's colours: the CGA palette, bright where the bulletin is bold.
constexpr const char* kStyle =
    "body{margin:0;padding:12px 8px;background:#000;color:#fff;"
    "font:15px/1.4 'DejaVu Sans Mono',monospace}"
    "main{max-width:40em;margin:0 auto}"
    "h1{margin:0 0 8px;padding:6px;border:2px solid #fff;color:#55ffff;font-size:1.3em;"
    "text-align:center;letter-spacing:.2em}"
    "h2{margin:0 auto 12px;padding:4px;max-width:14em;border:2px solid #fff;color:#ffff55;"
    "font-size:1em;text-align:center}"
    "table{width:100%;border-collapse:collapse;table-layout:fixed}"
    "th{color:#55ff55;text-align:left;font-weight:normal;padding:2px 4px}"
    "td{color:#5555ff;padding:2px 4px;vertical-align:top;overflow-wrap:anywhere}"
    ".place{width:2.2em;color:#aaaaaa}"
    ".score{width:4.5em;text-align:right}"
    ".date{width:6.5em}"
    "p{color:#55ffff;margin:12px 0 0;overflow-wrap:anywhere}";

std::string Score(double score) {
  return Trimmed(NumberText(static_cast<float>(score)));
}

std::string LeaderLine(std::string_view label, const MonthLeader& leader) {
  return "<p>" + std::string(label) + HtmlText(leader.name) + " with a score of " +
         Score(leader.score) + "</p>\n";
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string out;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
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
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (c < 0x20) {
          AppendUtf8(out, 0x2400 + c);  // the control pictures
        } else if (c == 0x7F) {
          AppendUtf8(out, 0x2421);
        } else if (c >= 0x80) {
          AppendUtf8(out, kHighHalf[c - 0x80]);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string ScoresPage(const TopTen& top, const MonthLeader& thisMonth,
                       const MonthLeader& lastMonth) {
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Tangloom's Top Ten Players</title>\n"
      "<style>";
  page += kStyle;
  page +=
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<main>\n"
      "<h1>TANGLOOM'S!!</h1>\n"
      "<h2>TOP TEN PLAYERS!</h2>\n"
      "<table>\n"
      "<thead><tr><th class=\"place\"></th><th>Player Name</th><th class=\"score\">Score</th>"
      "<th class=\"date\">Last Played</th></tr></thead>\n"
      "<tbody>\n";
  for (size_t i = 0; i < top.size(); ++i) {
    page += "<tr><td class=\"place\">" + std::to_string(i + 1) + "</td><td>" +
            HtmlText(top[i].name) + "</td><td class=\"score\">" + PlainNumber(top[i].score) +
            "</td><td class=\"date\">" + HtmlText(top[i].date) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n";
  page += LeaderLine("This month's high scorer: ", thisMonth);
  page += LeaderLine("Last month's high scorer: ", lastMonth);
  page += "</main>\n</body>\n</html>\n";
  return page;
}

void RunHtml(const GameDir& dir, const std::string& path) {
  const TopTen top = ReadTopTen(dir.Path(kScoreFile));
  const MonthLeader thisMonth = ReadMonthLeader(dir.Path(kLeaderFile));
  const MonthLeader lastMonth = ReadMonthLeader(dir.Path(kLastMonthFile));
  ReplaceFile(dir.Path(path), ScoresPage(top, thisMonth, lastMonth));
}

void RebuildNamedPage(const GameDir& dir) {
  const std::string named = dir.Path(kHtmlPathFile);
  if (!FileExists(named)) return;
  const std::string bytes = ReadWholeFile(named);
  if (bytes.empty()) return;
  const std::string path = Trimmed(RecordReader(bytes, named).ReadLine());
  if (!path.empty()) RunHtml(dir, path);
}

}  // namespace tangloom::util
