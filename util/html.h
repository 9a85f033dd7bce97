// SPDX-License-Identifier: MIT
// HTML: the month's top ten and the leaders as one web page.
#pragma once

#include <string>
#include <string_view>

#include "common/game_files.h"
#include "util/bulletin.h"
#include "util/game_dir.h"

namespace tangloom::util {

/// The file naming the page that BULL rebuilds after every game: the first
/// line is the page's path (relative to the game directory or absolute); a
/// second line, when there is one, is the BBS's name for the page's heading.
inline constexpr const char* kHtmlPathFile = "tangloom.web";

/// Stored text as UTF-8 HTML text, as a caller sees it: code page 437, or
/// UTF-8 when the bytes are UTF-8 (another tool wrote them); markup
/// characters as references, control bytes as "^[" and the like.
std::string HtmlText(std::string_view text);

/// What the page says beside the scores.
struct PageHeading {
  std::string bbsName;  // empty: none named
  int year = 0;         // of the scores' month
  int month = 0;        // 1 to 12
  ClockReading updated;
};

/// The whole page: no scripts, nothing loaded from elsewhere, the colour
/// bulletin's colours (lightened to read on black), one line a row on a
/// desktop, long names cut at two lines on a phone.
std::string ScoresPage(const PageHeading& heading, const TopTen& top, const MonthLeader& thisMonth,
                       const MonthLeader& lastMonth);

/// Reads "score.dat", "tangloom.sco", "tangloom.mon", "sysop.cfg" (the month
/// of the scores) and "tangloom.web" (the BBS's name) and replaces the page
/// at `path` atomically, updated at the clock's time. FileError stops it.
void RunHtml(const GameDir& dir, const std::string& path, const ClockSource& clock);

/// When the game directory holds `kHtmlPathFile`, rebuilds the page it names.
void RebuildNamedPage(const GameDir& dir, const ClockSource& clock);

}  // namespace tangloom::util
