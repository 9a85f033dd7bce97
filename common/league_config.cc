// SPDX-License-Identifier: MIT
#include "common/league_config.h"

#include <sodium.h>

#include <charconv>
#include <cstdio>

#include "common/text.h"

namespace tangloom::league {

namespace {

// Turns the league's settings and member list, both line-based text, into checked structures,
// converts signing keys to and from text, and builds outbound and packet file names.
// ParseLeagueConfig and ParseMembers take their lines from Lines, which keeps the file's own
// numbering so that a LeagueConfigError can point at the line. The small checkers only answer true
// or false, and the parsers turn a false into that error. No state is shared between calls, but
// OutboundBase needs a config whose default zone ParseLeagueConfig has already settled, and
// numbers within the 0-65535 that Number admits.
bool Number(std::string_view text, int& value) {
  // Five digits at most keep the value within 99999, so from_chars below cannot overflow and its
  // result needs no check. Leading zeros pass: "00012" gives 12.
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  int v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  if (v > 65535) return false;
  value = v;
  return true;
}

// Also the check for the league name, which ParseLeagueConfig limits further to 16 characters.
bool DomainText(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::pair<int, std::string>> Lines(std::string_view bytes) {
  std::vector<std::pair<int, std::string>> lines;
  int number = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string line(bytes.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Counted before blank and comment lines are dropped, so the numbers match what an editor
    // shows.
    ++number;
    start = end + 1;
    // Tabs become blanks because both parsers split a line at ' ' alone.
    for (char& c : line) {
      if (c == '\t') c = ' ';
    }
    line = Trimmed(line);
    // A ';' or '#' starts a comment only at the front of a line; further on it belongs to the
    // value.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    lines.emplace_back(number, line);
  }
  return lines;
}

std::string Hex4(int v) {
  // Four digits is a minimum width, and exact for values up to 65535: 100 gives "0064".
  char text[8];
  std::snprintf(text, sizeof text, "%04x", v);
  return text;
}

}  // namespace

std::string FtnAddress::Text() const {
  std::string text = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) text += "." + std::to_string(point);
  if (!domain.empty()) text += "@" + domain;
  return text;
}

// Uses '_' where Text has ':', '/' and '.', so the key can stand in a file name and passes
// IsPacketFileName. The point is written even when 0, and the domain is left out: 1:2/3@net gives
// "1_2_3_0".
std::string FtnAddress::Key() const {
  return std::to_string(zone) + "_" + std::to_string(net) + "_" + std::to_string(node) + "_" +
         std::to_string(point);
}

bool ParseAddress(std::string_view text, FtnAddress& address) {
  // Filled in aside, so the caller's address stays as it was when any part fails.
  FtnAddress a;
  const size_t at = text.find('@');
  if (at != std::string_view::npos) {
    if (!DomainText(text.substr(at + 1))) return false;
    a.domain = std::string(text.substr(at + 1));
    text = text.substr(0, at);
  }
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  // For "2:50/7.3@net" the domain is already cut off; "7.3" then splits into node 7 and point 3.
  // Without a dot the point keeps its default, while a bare trailing dot fails because Number
  // refuses empty text.
  std::string_view nodePart = text.substr(slash + 1);
  const size_t dot = nodePart.find('.');
  if (dot != std::string_view::npos) {
    if (!Number(nodePart.substr(dot + 1), a.point)) return false;
    nodePart = nodePart.substr(0, dot);
  }
  if (!Number(text.substr(0, colon), a.zone) ||
      !Number(text.substr(colon + 1, slash - colon - 1), a.net) || !Number(nodePart, a.node)) {
    return false;
  }
  address = a;
  return true;
}

LeagueConfig ParseLeagueConfig(std::string_view bytes, const std::string& file) {
  LeagueConfig config;
  bool haveLeague = false, haveName = false, haveAddress = false, haveRole = false, haveHub = false,
       haveOut = false, haveIn = false, haveKey = false, haveZone = false;
  // The last line that is neither blank nor a comment, reported when a required setting is
  // missing; 0 when there is no such line.
  int lastLine = 0;
  for (const auto& [number, line] : Lines(bytes)) {
    lastLine = number;
    const size_t blank = line.find(' ');
    const std::string keyword = UpperCased(line.substr(0, blank));
    const std::string value = blank == std::string::npos ? "" : Trimmed(line.substr(blank));
    // The number is copied under a new name because a C++17 lambda cannot capture a structured
    // binding directly. It always throws, so the branches below go on only with accepted values.
    auto fail = [&, n = number](const std::string& text) {
      throw LeagueConfigError(file, n, text);
    };
    // Later branches rely on this: the time zone check calls front() and back(), which need a
    // non-empty value.
    if (value.empty()) fail(line + ": a value is missing");
    if (keyword == "LEAGUE") {
      if (value.size() > 16 || !DomainText(value)) {
        fail("League: 1 to 16 letters, digits, \"-\" or \"_\"");
      }
      // A keyword given twice is no error; the later line replaces the earlier value.
      config.league = value;
      haveLeague = true;
    } else if (keyword == "BBSNAME") {
      if (!SafeField(value))
        fail("BBSName: printable ASCII up to 64 bytes, no \"/\", \"\\\" or \"..\"");
      config.bbsName = value;
      haveName = true;
    } else if (keyword == "ADDRESS" || keyword == "HUB") {
      FtnAddress a;
      if (!ParseAddress(value, a))
        fail(keyword + ": not an FTN address zone:net/node[.point][@domain]");
      (keyword == "HUB" ? config.hub : config.address) = a;
      (keyword == "HUB" ? haveHub : haveAddress) = true;
    } else if (keyword == "ROLE") {
      const std::string role = UpperCased(value);
      if (role != "HUB" && role != "MEMBER") fail("Role: hub or member");
      config.role = role == "HUB" ? Role::kHub : Role::kMember;
      haveRole = true;
    } else if (keyword == "OUTBOUND") {
      config.outbound = value;
      // Trailing slashes would spoil the search for the parent directory when the spool is derived
      // below. A lone "/" is kept as the root.
      while (config.outbound.size() > 1 && config.outbound.back() == '/')
        config.outbound.pop_back();
      haveOut = true;
    } else if (keyword == "INBOUND") {
      config.inbound = value;
      haveIn = true;
    } else if (keyword == "FLAVOUR" || keyword == "FLAVOR") {
      const std::string f = UpperCased(value);
      if (f == "NORMAL") {
        config.flavour = Flavour::kNormal;
      } else if (f == "CRASH") {
        config.flavour = Flavour::kCrash;
      } else if (f == "HOLD") {
        config.flavour = Flavour::kHold;
      } else {
        fail("Flavour: normal, crash or hold");
      }
    } else if (keyword == "SECRETKEY") {
      config.secretKeyFile = value;
      haveKey = true;
    } else if (keyword == "HUBKEY") {
      if (!ReadHex(value, config.hubKey.data(), config.hubKey.size())) {
        fail("HubKey: the hub's public key, 64 hex digits");
      }
      config.hasHubKey = true;
    } else if (keyword == "MEMBERS") {
      config.membersFile = value;
    } else if (keyword == "SPOOL") {
      config.spool = value;
    } else if (keyword == "DEFAULTZONE") {
      // Number accepts 0, so zone 0 has to be refused separately.
      if (!Number(value, config.defaultZone) || config.defaultZone == 0)
        fail("DefaultZone: 1-65535");
      haveZone = true;
    } else if (keyword == "BUSYWAIT") {
      int seconds = 0;
      if (!Number(value, seconds) || seconds > 600) fail("BusyWait: seconds, 0-600");
      config.busyWaitSeconds = seconds;
    } else if (keyword == "LEAGUEWORDS" || keyword == "COMPARABLE") {
      const std::string yes = UpperCased(value);
      if (yes != "Y" && yes != "N") fail(keyword + ": Y or N");
      (keyword == "LEAGUEWORDS" ? config.leagueWords : config.comparableOnly) = yes == "Y";
    } else if (keyword == "TIMEZONE") {
      // A zone name reaches TZ: letters, digits, "_", "+", "-" and "/" between parts.
      bool ok = value.size() <= 40 && value.find("..") == std::string::npos &&
                value.front() != '/' && value.back() != '/';
      for (const char c : value) {
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '+' || c == '-' || c == '/');
      }
      if (!ok) fail("TimeZone: a zone name such as UTC or America/New_York");
      config.timeZone = value;
    } else {
      fail("unknown keyword " + keyword);
    }
  }
  auto missing = [&](const char* what) {
    throw LeagueConfigError(file, lastLine, std::string(what) + " is missing");
  };
  if (!haveLeague) missing("League");
  if (!haveName) missing("BBSName");
  if (!haveAddress) missing("Address");
  if (!haveRole) missing("Role");
  if (!haveOut) missing("Outbound");
  if (!haveIn) missing("Inbound");
  if (!haveKey) missing("SecretKey");
  // Checked after all lines are read, so the settings may come in any order. A member must know
  // the hub's address and key; a hub needs its member list instead.
  if (config.role == Role::kMember) {
    if (!haveHub) missing("Hub");
    if (!config.hasHubKey) missing("HubKey");
  } else {
    if (config.membersFile.empty()) missing("Members");
    // The hub is its own hub, whatever a Hub line said.
    config.hub = config.address;
  }
  // With the system's own zone as default, nodes in that zone use the outbound directory without a
  // suffix.
  if (!haveZone) config.defaultZone = config.address.zone;
  if (config.spool.empty()) {
    const size_t slash = config.outbound.rfind('/');
    // The spool lies beside the outbound directory: "/bbs/out" gives "/bbs/tangloom-spool", "out"
    // gives "./tangloom-spool". The root is emptied on the next line so that "/out" gives
    // "/tangloom-spool" with one slash.
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : config.outbound.substr(0, slash));
    config.spool = (parent == "/" ? "" : parent) + "/tangloom-spool";
  }
  return config;
}

std::vector<Member> ParseMembers(std::string_view bytes, const std::string& file) {
  std::vector<Member> members;
  for (const auto& [number, line] : Lines(bytes)) {
    const size_t first = line.find(' ');
    // Exactly one blank or tab may stand between address and key, since a second would leave the
    // key text empty. The name is everything after the key and may hold blanks.
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) {
      throw LeagueConfigError(file, number, "expected: address public-key BBS name");
    }
    Member m;
    m.line = number;
    if (!ParseAddress(line.substr(0, first), m.address)) {
      throw LeagueConfigError(file, number, "not an FTN address");
    }
    if (!ReadHex(line.substr(first + 1, second - first - 1), m.key.data(), m.key.size())) {
      throw LeagueConfigError(file, number, "the public key is not 64 hex digits");
    }
    m.bbsName = Trimmed(line.substr(second + 1));
    if (!SafeField(m.bbsName)) {
      throw LeagueConfigError(file, number,
                              "the BBS name: printable ASCII, no \"/\", \"\\\" or \"..\"");
    }
    // Compared with every member accepted so far, so the error names the later of the two lines.
    for (const Member& other : members) {
      if (other.address.SameNode(m.address) || other.key == m.key) {
        throw LeagueConfigError(file, number, "a member listed twice (address or key)");
      }
    }
    members.push_back(std::move(m));
  }
  return members;
}

// Only the seed is written. In libsodium it is the first 32 bytes of the secret key, and
// ParseSecretKey derives the rest from it again.
std::string SecretKeyText(const SecretKey& key) {
  return HexText(key.data(), crypto_sign_SEEDBYTES) + "\n";
}

SecretKey ParseSecretKey(std::string_view bytes, const std::string& file) {
  // Only the first line counts; without an LF the whole text is taken.
  std::string text = Trimmed(bytes.substr(0, bytes.find('\n')));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  unsigned char seed[crypto_sign_SEEDBYTES];
  if (!ReadHex(text, seed, sizeof seed)) {
    throw LeagueConfigError(file, 1, "not a league secret key (64 hex digits)");
  }
  PublicKey pk;
  SecretKey sk;
  KeyPairFromSeed(seed, pk, sk);
  // A plain memset just before the return could be optimised away; sodium_memzero is not.
  sodium_memzero(seed, sizeof seed);
  return sk;
}

PublicKey PublicOf(const SecretKey& key) {
  PublicKey pk;
  // A libsodium signing key holds the seed in bytes 0-31 and the public key from byte 32 on.
  std::copy(key.begin() + 32, key.end(), pk.begin());
  return pk;
}

std::string OutboundBase(const LeagueConfig& config, const FtnAddress& to) {
  std::string dir = config.outbound;
  // Another zone gets its own directory with the zone in hex: zone 10 adds ".00a". Zone 65535
  // needs four digits, ".ffff", which still fits the buffer.
  if (to.zone != config.defaultZone) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03x", to.zone);
    dir += ext;
  }
  // Net 5020, node 100 gives "139c0064"; point 3 of that node gives "139c0064.pnt/00000003". The
  // path has no extension yet.
  std::string base = dir + "/" + Hex4(to.net) + Hex4(to.node);
  if (to.point != 0) base += ".pnt/0000" + Hex4(to.point);
  return base;
}

const char* FlowExtension(Flavour flavour) {
  switch (flavour) {
    case Flavour::kCrash:
      return ".clo";
    case Flavour::kHold:
      return ".hlo";
    case Flavour::kNormal:
      // Normal shares the final return, which also covers a value outside the enum.
      break;
  }
  return ".flo";
}

std::string PacketFileName(std::string_view league, const FtnAddress& from, uint64_t sequence) {
  std::string lower;
  // Lower-cased because IsPacketFileName refuses capitals. League "Main", address 1:2/3 and
  // sequence 7 give "tgl-main-1_2_3_0-7.tgl".
  for (const char c : league) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return "tgl-" + lower + "-" + from.Key() + "-" + std::to_string(sequence) + ".tgl";
}

bool IsPacketFileName(std::string_view name) {
  // Nine characters are the eight of "tgl-" and ".tgl" plus at least one between them, so the
  // prefix and suffix cannot overlap.
  if (name.size() < 9 || name.size() > 100 || name.substr(0, 4) != "tgl-" ||
      name.substr(name.size() - 4) != ".tgl") {
    return false;
  }
  for (const char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  // Checks the characters and the frame only, not the league, address or sequence inside:
  // "tgl-x.tgl" passes. A slash has already failed above, so an accepted name stays a single path
  // component.
  return name.find("..") == std::string_view::npos;
}

}  // namespace tangloom::league
