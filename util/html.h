// HTML: the month's top ten and the leaders as one web page.
#pragma once

#include <string>
#include <string_view>

#include "common/game_files.h"
#include "util/bulletin.h"
#include "util/game_dir.h"

namespace tangloom::util {

/// The file naming the page that BULL rebuilds after every game: one line,
/// the page's path (relative to the game directory or absolute).
inline constexpr const char* kHtmlPathFile = "tangloom.web";

/// Stored text (code page 437) as UTF-8 HTML text: markup characters as
/// references, control bytes as their visible control pictures.
std::string HtmlText(std::string_view text);

/// The whole page: no scripts, nothing loaded from elsewhere, the colour
/// bulletin's colours, laid out to fit a phone.
std::string ScoresPage(const TopTen& top, const MonthLeader& thisMonth,
                       const MonthLeader& lastMonth);

/// Reads "score.dat", "tangloom.sco" and "tangloom.mon" and replaces the
/// page at `path` atomically. FileError stops it.
void RunHtml(const GameDir& dir, const std::string& path);

/// When the game directory holds `kHtmlPathFile`, rebuilds the page it names.
void RebuildNamedPage(const GameDir& dir);

}  // namespace tangloom::util
