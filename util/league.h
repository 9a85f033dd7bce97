// SPDX-License-Identifier: MIT
// LEAGUE: keys, the month's packet for the hub, the toss of what the mailer
// received, the standings, and the league's bulletins and page section.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/game_config.h"
#include "common/league_config.h"
#include "util/game_dir.h"

namespace tangloom::util {

struct LeagueSetup {
  GameDir dir;
  /// The local clock (the log's lines).
  std::function<ClockReading()> clock;
  /// UTC seconds (a packet's creation time).
  std::function<uint64_t()> utcNow;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
};

/// Runs "league WORD": KEYGEN, PUBKEY, SEND or TOSS. 0 done, 1 stopped (its
/// reason on `err`), 2 no such word.
int RunLeague(const std::string& word, const LeagueSetup& setup);

/// TOURNY on a member with LeagueWords Y and TournamentFlag Y: puts the
/// league's words of the day (received, checked under the hub's key, dated
/// within a day of the league's today) in place as "tourny.txt" and returns
/// true; otherwise logs that the BBS draws its own and returns false.
bool TakeLeagueWords(const LeagueSetup& setup);
/// TOURNY on the hub with LeagueWords Y: sends the list just drawn, signed,
/// to every member. A failure is logged, never passed on.
void SendLeagueWords(const LeagueSetup& setup);

/// True when the game directory holds "league.cfg".
bool LeagueConfigured(const GameDir& dir);

/// With a league configured and its standings at hand, writes the league's
/// colour bulletin ("leaguebl.dat" and "league.ans" beside the colour
/// bulletin) and plain one ("league.asc" beside the plain bulletin).
void WriteLeagueBulletins(const GameDir& dir, const GameConfig& config);

/// `page` with the league's table as a second section when a league is
/// configured; otherwise (or when the standings cannot be read) `page` as it is.
std::string WithLeagueSection(const GameDir& dir, std::string page);

/// A finding of the league's part of CHECK: severity 0 error, 1 warning, 2 note.
struct LeagueFinding {
  int severity = 0;
  std::string file;
  int line = 0;
  std::string text;
};
std::vector<LeagueFinding> CheckLeague(const GameDir& dir);

/// A flow file after listing `newest` ("^" and its path), a packet of the
/// spool directory `spool`: other lines kept as they are, lines of older
/// packets of that spool dropped. `replace`: `bytes` is the whole new file;
/// otherwise `bytes` is what to append (nothing when `newest` is listed).
struct FlowUpdate {
  bool replace = false;
  std::string bytes;
};
FlowUpdate UpdatedFlowFile(std::string_view existing, const std::string& spool,
                           const std::string& newest);

/// One player of the standings, as "league/standings.dat" holds them.
struct Standing {
  std::string name;
  std::string bbs;
  std::string address;
  int32_t score = 0;
  std::string date;
  /// Earned on the league's words of the day.
  bool leagueWords = false;
};
struct Standings {
  std::string league;
  std::string month;
  uint64_t sequence = 0;
  std::vector<Standing> players;  // in standings order
};
/// The standings order: higher score first; on a tie the earlier last date
/// played, then the BBS name, then the name (bytewise).
bool StandsBefore(const Standing& a, const Standing& b);
std::string StandingsText(const Standings& standings);
Standings ReadStandings(const std::string& path);

}  // namespace tangloom::util
