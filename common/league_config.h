// SPDX-License-Identifier: MIT
// "league.cfg": the league this BBS plays in, its FTN address and mailer
// directories, its keys; FTN addresses and the outbound's file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/league_packet.h"

namespace tangloom::league {

/// The league's settings, in the game directory. Without it there is no league.
inline constexpr const char* kLeagueConfigFile = "league.cfg";
/// The colour league bulletin the door shows after a game.
inline constexpr const char* kLeagueBulletinFile = "leaguebl.dat";
/// The league's own files, in the game directory.
inline constexpr const char* kLeagueDir = "league";

/// zone:net/node[.point][@domain]
struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  std::string domain;
  /// The address as written, "@domain" when there is one.
  std::string Text() const;
  /// "zone_net_node_point": a file name's part.
  std::string Key() const;
  bool SameNode(const FtnAddress& other) const {
    return zone == other.zone && net == other.net && node == other.node && point == other.point;
  }
};
/// False when `text` is not an address (numbers 0-65535, domain of letters,
/// digits, "-" and "_").
bool ParseAddress(std::string_view text, FtnAddress& address);

enum class Role { kMember, kHub };
enum class Flavour { kNormal, kCrash, kHold };

struct Member {
  FtnAddress address;
  PublicKey key{};
  std::string bbsName;
  int line = 0;
};

struct LeagueConfig {
  std::string league;
  std::string bbsName;
  FtnAddress address;
  Role role = Role::kMember;
  FtnAddress hub;
  std::string outbound;
  std::string inbound;
  Flavour flavour = Flavour::kNormal;
  std::string secretKeyFile;
  PublicKey hubKey{};
  bool hasHubKey = false;
  std::string membersFile;
  /// Where packets wait for the mailer (beside the outbound by default).
  std::string spool;
  /// The zone the outbound directory serves as named.
  int defaultZone = 0;
  /// How long a busy flag is waited for before the packet waits for the next run.
  double busyWaitSeconds = 10;
  /// The day's tournament list drawn by the hub for every member.
  bool leagueWords = false;
  /// The zone the league's days are counted in (a name of the zone database).
  std::string timeZone = "UTC";
  /// The bulletins and the page list only scores earned on the league's words.
  bool comparableOnly = false;
};

/// A problem with a line of a league file.
class LeagueConfigError : public std::runtime_error {
 public:
  LeagueConfigError(std::string file, int line, const std::string& text)
      : std::runtime_error(text), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }

 private:
  std::string file_;
  int line_;
};

/// Parses "league.cfg" (`bytes`, named `file`): one "Keyword value" a line,
/// ";" or "#" comments, keywords in any letter case. Relative paths are left
/// relative. LeagueConfigError for the first problem.
LeagueConfig ParseLeagueConfig(std::string_view bytes, const std::string& file);

/// The members file: "address public-key BBS name" a line.
std::vector<Member> ParseMembers(std::string_view bytes, const std::string& file);

/// The secret key file's one line: the seed as 64 hex digits.
std::string SecretKeyText(const SecretKey& key);
/// LeagueConfigError when it is not that.
SecretKey ParseSecretKey(std::string_view bytes, const std::string& file);
/// The public half of a secret key.
PublicKey PublicOf(const SecretKey& key);

/// The BinkleyTerm-style outbound names for `to`: the node's (or point's)
/// files without an extension, e.g. "OUT/00010064" or "OUT.015/00010064.pnt/00000002".
std::string OutboundBase(const LeagueConfig& config, const FtnAddress& to);
/// The flow file's extension for the flavour: ".flo", ".clo", ".hlo".
const char* FlowExtension(Flavour flavour);

/// The name the league's packets go by: "tgl-LEAGUE-FROMKEY-SEQUENCE.tgl".
std::string PacketFileName(std::string_view league, const FtnAddress& from, uint64_t sequence);
/// True for a name of that pattern (of any league); the toss takes no other.
bool IsPacketFileName(std::string_view name);

}  // namespace tangloom::league
