#include "util/html.h"

#include <cstdint>

#include "common/cp437.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/textrec.h"
#include "util/league.h"

namespace tangloom::util {

namespace {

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
          AppendUtf8(out, Cp437ToUnicode(c));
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
  ReplaceFile(dir.Path(path), WithLeagueSection(dir, ScoresPage(top, thisMonth, lastMonth)));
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
