// SPDX-License-Identifier: MIT
#include "util/league.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/failure.h"
#include "common/files.h"
#include "common/game_files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/textrec.h"
#include "util/html.h"

namespace tangloom::util {

using league::FtnAddress;
using league::LeagueConfig;
using league::LeagueRecord;
using league::Member;
using league::Packet;
using league::PacketError;
using league::PacketKind;

namespace {

// Exchanges score packets within a league and turns them into standings, bulletins and a table for
// the web page. RunLeague chooses the work: a send packs this system's own scores, a toss stores
// what lies in the inbound. On the hub both lead to HubRebuild, which merges the stored months and
// spools the newest for the members; on a member the toss replaces the standings file. Outbound
// keeps packets in spool directories and lists them in the mailer's flow files. Runs that change
// the store or the spool hold a NodeLock meanwhile.
constexpr int kDone = 0;
// Also the result when an existing secret key keeps a new one from being made.
constexpr int kStopped = 1;
// The command word was not known; nothing but the usage line was written.
constexpr int kNoWord = 2;

// ---- small file helpers ----

void MakeDirectories(const std::string& path) {
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    // Works from the left: "a/b/c" makes "a", "a/b" and "a/b/c". A leading slash gives an empty
    // first part, which is skipped, and a name that exists already counts as made.
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      throw FileError(ErrorCode::kPathNotFound, partial);
    }
    start = slash + 1;
  }
}

// "a/b/c" gives "a/b", "/key" gives "/", and a bare name gives ".", so the result can go to
// MakeDirectories as it is.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Sorted, because the order of readdir is arbitrary while the toss and the search for the newest
// month need name order. A directory that cannot be opened gives no names, so a spool or inbound
// not made yet is simply empty.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// "MM-DD-YYYY" as YYYYMMDD, for ordering.
int DateKey(std::string_view date) {
  // A date that is not valid gets 0: it sorts before the real ones, and TableMonth takes it as no
  // date.
  if (!league::ValidDate(date)) return 0;
  auto d = [&](size_t at) { return date[at] - '0'; };
  // "12-21-2024" gives 202 * 100000 + 4 * 10000 + 12 * 100 + 21, which is 20241221.
  return ((d(6) * 10 + d(7)) * 10 + d(8)) * 100000 + d(9) * 10000 + (d(0) * 10 + d(1)) * 100 +
         d(3) * 10 + d(4);
}

std::string Cut(const std::string& text, size_t most) {
  return text.size() > most ? text.substr(0, most) : text;
}

// A text as wide as its column or wider keeps all its bytes and gets one blank, so that two
// columns never touch.
std::string PadTo(std::string text, size_t width) {
  if (text.size() < width) {
    text.resize(width, ' ');
  } else {
    text += ' ';
  }
  return text;
}

// Declared ahead because StandingsHead needs it before its definition.
std::string FirstLines(const std::string& path, size_t lines);

// One player of a standings file: name, BBS name, address, score, date, mark.
Standing ReadStanding(RecordReader& in) {
  Standing p;
  // The order of the fields is the one AppendRecord and StandingsText write; a change to one needs
  // the same change in the others.
  p.name = in.ReadText();
  p.bbs = in.ReadText();
  p.address = in.ReadText();
  p.score = RoundToInt32(in.ReadNumber());
  p.date = in.ReadText();
  p.leagueWords = RoundToInt32(in.ReadNumber()) == 1;
  return p;
}

// The first record of a standings file: league, month, sequence.
Standings StandingsHead(const std::string& path) {
  // One line is enough to compare sequences, however long the table below it is.
  RecordReader in(FirstLines(path, 1), path);
  Standings s;
  s.league = in.ReadText();
  s.month = in.ReadText();
  // Text without digits gives 0, so a packet with a positive sequence then replaces the file.
  s.sequence = std::strtoull(in.ReadText().c_str(), nullptr, 10);
  return s;
}

// WriteRecord of texts already in their stored form (checked when their
// packet was read), then a score, a date and the mark of a score earned on
// the league's words (1, else 0): the same bytes, without the conversions,
// for tables of millions.
void AppendRecord(std::string& out, std::initializer_list<std::string_view> texts, int32_t score,
                  std::string_view date, bool leagueWords) {
  for (const std::string_view t : texts) {
    out += '"';
    out += t;
    out += "\",";
  }
  // A 32-bit score takes at most 11 characters, as "-2147483648" does, so the conversion cannot
  // run out of room.
  char number[16];
  out.append(number, std::to_chars(number, number + sizeof number, score).ptr);
  out += ",\"";
  out += date;
  out += leagueWords ? "\",1\r\n" : "\",0\r\n";
}

// The league's day `offset` days from `utc`, in its time zone: "MM-DD-YYYY".
std::string LeagueDay(const LeagueConfig& config, uint64_t utc, int offset = 0) {
  const char* old = std::getenv("TZ");
  // Copied, because the setenv below may change or free the text that getenv pointed to. The zone
  // belongs to the whole process, so no other thread should depend on it meanwhile. The toss keeps
  // to this: a hub, which starts reader threads, refuses the words packets whose check leads here.
  const std::string saved = old == nullptr ? "" : old;
  setenv("TZ", config.timeZone.c_str(), 1);
  // localtime_r need not look at TZ by itself, so the new zone is loaded here and the old one
  // again after it is put back.
  tzset();
  const time_t t = static_cast<time_t>(utc) + offset * 86400;
  tm day{};
  localtime_r(&t, &day);
  // A variable that was unset is removed again; setting it to an empty text would not be the same.
  if (old == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", saved.c_str(), 1);
  }
  tzset();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", day.tm_mon + 1, day.tm_mday,
                (day.tm_year + 1900) % 10000);
  return text;
}

// True when `day` is the league's day of `utc` or one next to it: a member
// whose clock is off by less than a day still takes the day's list.
bool NearLeagueDay(const LeagueConfig& config, uint64_t utc, const std::string& day) {
  // For a league day of 01-01-2025, the days 12-31-2024 and 01-02-2025 pass as well.
  for (const int offset : {0, -1, 1}) {
    if (LeagueDay(config, utc, offset) == day) return true;
  }
  return false;
}

// ---- the league's run: configuration, keys, log ----

class LeagueRun {
 public:
  explicit LeagueRun(const LeagueSetup& setup) : setup_(setup), dir_(setup.dir) {
    const std::string file = dir_.Path(league::kLeagueConfigFile);
    // Read before the directory is made, so a configuration that fails to parse leaves nothing
    // behind.
    config_ = league::ParseLeagueConfig(ReadWholeFile(file), league::kLeagueConfigFile);
    home_ = dir_.Path(league::kLeagueDir);
    MakeDirectories(home_);
  }

  const LeagueConfig& config() const { return config_; }
  const ClockSource& clock() const { return setup_.clock; }
  // An empty name gives the league's directory with a slash at its end, which is what the callers
  // of NodeLock pass.
  std::string Home(const std::string& name) const { return home_ + "/" + name; }
  std::string PathOf(const std::string& name) const { return dir_.Path(name); }

  void Log(const std::string& text) const {
    const ClockReading now = setup_.clock();
    AppendToFile(Home("league.log"), now.DateText() + " " + now.TimeText() + " " + text + "\n");
  }

  league::SecretKey ReadSecretKey() const {
    const std::string path = PathOf(config_.secretKeyFile);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      throw FileError(ErrorCode::kFileNotFound, path, "League secret key missing",
                      "no secret key; run tglaux league keygen");
    }
    // Looks at the bits for others and not at the group's: mode 0640 passes, 0644 is refused.
    if ((st.st_mode & 0007) != 0) {
      throw FileError(ErrorCode::kPermissionDenied, path, "League secret key refused",
                      "others may read the secret key; chmod o-rwx it");
    }
    return league::ParseSecretKey(ReadRegularFile(path, 4096), config_.secretKeyFile);
  }

  std::vector<Member> Members() const {
    // A member has no such list, so its file is not asked for.
    if (config_.role != league::Role::kHub) return {};
    const std::string path = PathOf(config_.membersFile);
    return league::ParseMembers(ReadWholeFile(path), config_.membersFile);
  }

  uint64_t NextSequence() const {
    // The new number is the last one plus 1 or the clock's seconds, whichever is greater: after
    // 1000 with a clock of 900 it is 1001. It is stored before it is returned, so a run that fails
    // later leaves a gap and no repeat. Callers hold the league's NodeLock, which keeps two runs
    // from reading the same last number.
    const std::string path = Home("sequence");
    uint64_t last = 0;
    if (FileExists(path)) last = std::strtoull(ReadWholeFile(path).c_str(), nullptr, 10);
    // Never below the clock: a lost counter file does not send old numbers again.
    const uint64_t next = std::max(last + 1, setup_.utcNow());
    ReplaceFile(path, std::to_string(next) + "\n");
    return next;
  }

  uint64_t UtcNow() const { return setup_.utcNow(); }
  const GameDir& dir() const { return dir_; }

 private:
  const LeagueSetup& setup_;
  GameDir dir_;
  LeagueConfig config_;
  std::string home_;
};

// ---- the outbound: spool, busy flag, flow file ----

class Outbound {
 public:
  explicit Outbound(const LeagueRun& run) : run_(run), config_(run.config()) {}

  // `words`: the words of the day wait in a spool of their own, so that
  // neither replaces the other while it waits.
  std::string SpoolFor(const FtnAddress& to, bool words = false) const {
    // The address's key names the directory, and AttachAll reads the address back from it.
    return Root(words) + "/" + to.Key();
  }
  std::string Root(bool words) const {
    return run_.PathOf(config_.spool) + "/" + config_.league + (words ? ".words" : "");
  }

  // The packet waits in the spool for `to`; then it is attached when the
  // node is free.
  void Queue(const FtnAddress& to, const std::string& name, const std::string& bytes) {
    const std::string spool = SpoolFor(to);
    MakeDirectories(spool);
    // The file is complete in the spool before Attach lists it, so the flow file does not name a
    // packet that is not there yet.
    ReplaceFile(spool + "/" + name, bytes);
    Attach(to);
  }

  // Where a packet for several nodes is made before it is linked to each
  // (under the league's lock; one a toss killed in between left is removed).
  std::string Outgoing(const std::string& name) const {
    const std::string dir = run_.PathOf(config_.spool) + "/" + config_.league + ".made";
    MakeDirectories(dir);
    // Because this clears the directory, a path handed out earlier is gone after the next call;
    // callers link and delete one packet before they ask for another.
    for (const std::string& left : Names(dir)) DeleteFile(dir + "/" + left);
    return dir + "/" + name;
  }

  void QueueFile(const FtnAddress& to, const std::string& name, const std::string& made,
                 bool words = false) {
    const std::string spool = SpoolFor(to, words);
    MakeDirectories(spool);
    const std::string target = spool + "/" + name;
    // link refuses a name that exists, so a copy left by an earlier run goes first.
    unlink(target.c_str());
    // A link needs both names on one file system; where that fails, the spool gets a copy of its
    // own.
    if (link(made.c_str(), target.c_str()) != 0) ReplaceFileWithCopyOf(target, made);
    Attach(to, words);
  }

  // Lists the newest waiting packet for `to` in its flow file; older ones
  // still waiting are removed with their lines. Under the node's busy flag;
  // when the flag stays taken, everything waits for the next run.
  bool Attach(const FtnAddress& to, bool words = false) {
    const std::string spool = SpoolFor(to, words);
    std::vector<std::pair<uint64_t, std::string>> waiting;
    for (const std::string& name : Names(spool)) {
      if (!league::IsPacketFileName(name)) continue;
      const size_t dash = name.rfind('-');
      // The sequence follows the last dash, and the conversion stops at the first character that
      // is no digit. Sorting by the number puts 9 before 10, which name order would turn round.
      waiting.emplace_back(std::strtoull(name.c_str() + dash + 1, nullptr, 10), name);
    }
    // Nothing to list, so the node's busy flag is left alone.
    if (waiting.empty()) return true;
    std::sort(waiting.begin(), waiting.end());
    const std::string base = run_.PathOf(league::OutboundBase(config_, to));
    MakeDirectories(Parent(base));
    const std::string busy = base + ".bsy";
    if (!TakeBusy(busy)) {
      run_.Log("busy: " + busy + " is held; the packet for " + to.Text() +
               " waits for the next run");
      return false;
    }
    try {
      const std::string flow = base + league::FlowExtension(config_.flavour);
      const std::string newest = spool + "/" + waiting.back().second;
      // All but the last, which has the highest sequence.
      for (size_t i = 0; i + 1 < waiting.size(); ++i) {
        DeleteFile(spool + "/" + waiting[i].second);
      }
      // A missing flow file counts as an empty one. The update says whether the file must be
      // rewritten, only extended, or left as it is when no bytes come back.
      const FlowUpdate update =
          UpdatedFlowFile(FileExists(flow) ? ReadWholeFile(flow) : "", spool, newest);
      if (update.replace) {
        ReplaceFile(flow, update.bytes);
      } else if (!update.bytes.empty()) {
        AppendToFile(flow, update.bytes);
      }
    } catch (...) {
      // A flag left behind would keep this node busy for later runs too, so it goes before the
      // error is passed on.
      unlink(busy.c_str());
      throw;
    }
    unlink(busy.c_str());
    return true;
  }

  // Attaches what waits for every destination that has a spool.
  void AttachAll() {
    for (const bool words : {false, true}) AttachAll(words);
  }
  void AttachAll(bool words) {
    for (const std::string& key : Names(Root(words))) {
      FtnAddress to;
      int z = 0, n = 0, f = 0, p = 0;
      // Four numbers are read from the directory's name, and text after the fourth would go
      // unnoticed. The comparison below builds the key again from the numbers and skips a name
      // that is not exactly it.
      if (std::sscanf(key.c_str(), "%d_%d_%d_%d", &z, &n, &f, &p) != 4) continue;
      to.zone = z;
      to.net = n;
      to.node = f;
      to.point = p;
      if (to.Key() != key) continue;
      Attach(to, words);
    }
  }

 private:
  // O_CREAT|O_EXCL, tried again after short pauses for at most BusyWait.
  bool TakeBusy(const std::string& busy) const {
    double waited = 0;
    for (;;) {
      // Creating the file and finding out whether it existed are one step with O_EXCL, so two
      // programs cannot both take the flag.
      const int fd = open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const std::string pid = std::to_string(getpid()) + "\n";
        if (write(fd, pid.data(), pid.size()) < 0) {
          // The flag is the file's existence; its text is only for people.
        }
        close(fd);
        return true;
      }
      // An existing file means that someone holds the flag and waiting may help; another error
      // will not pass by itself.
      if (errno != EEXIST) throw FileError(ErrorCode::kPathFileAccess, busy);
      // Checked after a try, so a wait of 0 still tries once and a wait of 1 second tries five
      // times.
      if (waited >= config_.busyWaitSeconds) return false;
      SleepSeconds(0.25);
      waited += 0.25;
    }
  }

  const LeagueRun& run_;
  const LeagueConfig& config_;
};

// ---- the hub's store: per month, per member, the packet that won ----

struct Kept {
  // What Store compares: the sequence tells older from newer, and the digest tells a repeated
  // packet from a different one with the same sequence.
  uint64_t sequence = 0;
  std::string digest;
};

std::string MonthDir(const LeagueRun& run, const std::string& month) {
  return run.Home("months/" + month);
}

// A member's kept month, read line by line through a small buffer: the hub
// merges hundreds of them at once. Its first line: sequence, digest, number
// of records, bytes of their names and dates; then one record per player,
// best first: name, score, date.
class KeptStream {
 public:
  explicit KeptStream(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw FileError(ErrorCode::kFileNotFound, path);
    std::string_view head;
    if (!Line(head)) throw FileError(ErrorCode::kInputPastEnd, path);
    RecordReader in(std::string(head), path);
    kept.sequence = std::strtoull(in.ReadText().c_str(), nullptr, 10);
    kept.digest = in.ReadText();
    // A first line with just the sequence and the digest leaves both counts at 0.
    if (in.AtEnd()) return;
    records = static_cast<uint64_t>(in.ReadNumber());
    textBytes = static_cast<uint64_t>(in.ReadNumber());
  }
  ~KeptStream() {
    if (fd_ >= 0) close(fd_);
  }
  // The stream owns its file descriptor, and a copy would close it a second time.
  KeptStream(const KeptStream&) = delete;
  KeptStream& operator=(const KeptStream&) = delete;

  // The next player; false at the end. The texts lie in the stream's
  // buffer until the next call.
  bool Next(std::string_view& name, int32_t& score, std::string_view& date, bool& leagueWords) {
    std::string_view line;
    if (!Line(line)) return false;
    // "name",score,"date",mark: names and dates hold no double quote.
    const size_t a = line.find('"', 1);
    const size_t b = a == std::string::npos ? a : line.find(",\"", a);
    const size_t c = b == std::string::npos ? b : line.find('"', b + 2);
    // After the date's closing quote there must be a comma and one mark, no more. In
    // "Bo",15,"12-20-2024",1 the positions are a = 3, b = 7 and c = 19, and the line is 22 bytes
    // long.
    if (line.empty() || line[0] != '"' || c == std::string::npos || line.size() != c + 3 ||
        line[c + 1] != ',') {
      throw FileError(ErrorCode::kBadRecordNumber, path_);
    }
    name = line.substr(1, a - 1);
    // from_chars leaves its target alone when it finds no number, so the score of the player
    // before must not stay in it.
    score = 0;
    std::from_chars(line.data() + a + 2, line.data() + b, score);
    date = line.substr(b + 2, c - b - 2);
    leagueWords = line[c + 2] == '1';
    return true;
  }

  Kept kept;
  // How many players the first line announces; MergeMonth adds these up for the packet it writes.
  uint64_t records = 0;
  uint64_t textBytes = 0;

 private:
  bool Line(std::string_view& line) {
    for (;;) {
      // A line is handed out as a view into the buffer, without a copy.
      const size_t end = buffer_.find('\n', pos_);
      if (end != std::string::npos) {
        line = std::string_view(buffer_).substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end + 1;
        return true;
      }
      // Drops what was handed out and keeps the unfinished line at the front. This moves the
      // bytes, which is why views from an earlier call end here.
      buffer_.erase(0, pos_);
      pos_ = 0;
      const size_t had = buffer_.size();
      buffer_.resize(had + kBlock);
      const ssize_t got = read(fd_, buffer_.data() + had, kBlock);
      // Shrinks the buffer to what was really read, before an error is thrown or the end is
      // handled.
      buffer_.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
      if (got < 0) throw FileError(ErrorCode::kDeviceIo, path_);
      // At the end of the file, a last line without a line feed is still returned once; the next
      // call finds the buffer empty and returns false.
      if (got == 0) {
        if (buffer_.empty()) return false;
        line = buffer_;
        pos_ = buffer_.size();
        return true;
      }
    }
  }

  static constexpr size_t kBlock = 16384;

  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  size_t pos_ = 0;
};

std::optional<Kept> ReadKept(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  // Opens the stream for its first line alone and closes it again at once.
  return KeptStream(path).kept;
}

// A member's month as the hub keeps it: a first line of sequence, digest,
// number of records and bytes of their names and dates, then one record per
// player in the standings order (without the BBS name).
std::string KeptText(const league::PacketHeader& header,
                     const std::vector<league::RecordView>& records, const std::string& digest) {
  // One BBS's players: the standings order without the BBS name.
  struct Keyed {
    int32_t score;
    int date;
    const league::RecordView* record;
  };
  std::vector<Keyed> order;
  order.reserve(records.size());
  for (const league::RecordView& r : records) order.push_back({r.score, DateKey(r.date), &r});
  std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
    // MergeMonth relies on this order in each kept file: higher score, then earlier date, then
    // name. A change here needs the same change there.
    if (a.score != b.score) return a.score > b.score;
    if (a.date != b.date) return a.date < b.date;
    return a.record->name < b.record->name;
  });
  uint64_t textBytes = 0;
  for (const league::RecordView& r : records) textBytes += r.name.size() + r.date.size();
  std::string text = WriteRecord({Field::Text(std::to_string(header.sequence)), Field::Text(digest),
                                  Field::Integer(static_cast<int64_t>(order.size())),
                                  Field::Integer(static_cast<int64_t>(textBytes))});
  // Beside its name and date, a record takes at most 21 bytes: 11 for the score and 10 for quotes,
  // commas, mark and line end. With 24 reserved, the text does not have to grow again.
  text.reserve(text.size() + textBytes + order.size() * 24);
  for (const Keyed& k : order) {
    const league::RecordView& r = *k.record;
    AppendRecord(text, {r.name}, r.score, r.date, r.leagueWords);
  }
  return text;
}

// What one toss did, for the hub's rebuild.
struct TossResult {
  // Filled on the hub, each month once, and extended by HubRebuild in its own copy.
  std::vector<std::string> monthsChanged;
  // Set on a member when the current standings file was replaced; a table that went to the history
  // leaves it false.
  bool standingsChanged = false;
};

class Toss {
 public:
  Toss(LeagueRun& run, Outbound& outbound) : run_(run), outbound_(outbound), config_(run.config()) {
    members_ = run.Members();
    // The hub in the form of a member, so that a member's toss checks the hub's packets with the
    // same code the hub uses for its members.
    hubAsMember_.address = config_.hub;
    hubAsMember_.key = config_.hubKey;
    hubAsMember_.bbsName = "hub";
  }

  // Every file of the league's pattern in the inbound, in name order.
  TossResult Run() {
    const std::string inbound = run_.PathOf(config_.inbound);
    std::vector<std::string> names;
    for (const std::string& name : Names(inbound)) {
      if (league::IsPacketFileName(name)) names.push_back(name);
    }
    // A member, or a hub with at most one packet, gains nothing from threads: each packet is
    // prepared and taken in turn.
    if (config_.role != league::Role::kHub || names.size() < 2) {
      for (const std::string& name : names) Take(*Prepare(inbound + "/" + name, name));
      return result_;
    }
    // The hub's hundreds of packets: the next ones are read, inflated,
    // verified and sorted by two readers, each taking every other packet,
    // while this one is stored. Nothing there changes a file; what is taken,
    // and in what order, stays here. A reader keeps at most two ready, and
    // only one once the readers hold kMostHeld bytes: big packets wait.
    constexpr size_t kReaders = 2;
    constexpr size_t kMostHeld = 48u << 20;
    // Shared by the readers and the storing loop, like `ready` and `stop`, and touched only under
    // `mutex`.
    size_t held = 0;
    std::mutex mutex;
    std::condition_variable changed;
    // One queue per reader keeps the name order: packets 0, 2 and 4 come through the first, 1, 3
    // and 5 through the second, and the loop below takes from them in turn.
    std::deque<std::unique_ptr<Arrival>> ready[kReaders];
    bool stop = false;
    std::vector<std::thread> readers;
    // Ends the readers on every way out, also when Take throws. It is declared after all that the
    // readers use and so destroyed before it.
    struct Joined {
      std::vector<std::thread>& threads;
      std::mutex& mutex;
      bool& stop;
      std::condition_variable& changed;
      ~Joined() {
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Set under the mutex, so that a reader between its check and its sleep cannot miss the
          // wake-up that follows.
          stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
      }
    } joined{readers, mutex, stop, changed};
    for (size_t k = 0; k < kReaders; ++k) {
      readers.emplace_back([&, k] {
        for (size_t i = k; i < names.size(); i += kReaders) {
          std::unique_ptr<Arrival> a;
          try {
            a = Prepare(inbound + "/" + names[i], names[i]);
          } catch (...) {
            a = std::make_unique<Arrival>();
            // An exception must not leave a thread. It travels with the packet, and Take throws it
            // again when that packet's turn comes.
            a->failure = std::current_exception();
          }
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] {
            // An empty queue lets its reader through even above the byte limit. Without that, the
            // storing loop could wait for this queue while packets in the other one kept the limit
            // reached.
            return stop || ready[k].empty() || (ready[k].size() < 2 && held < kMostHeld);
          });
          if (stop) return;
          // The same sum is taken off when the packet leaves the queue, so both texts must keep
          // their size in between.
          held += a->plain.plain.size() + a->kept.size();
          ready[k].push_back(std::move(a));
          changed.notify_all();
        }
      });
    }
    for (size_t i = 0; i < names.size(); ++i) {
      std::unique_ptr<Arrival> a;
      std::deque<std::unique_ptr<Arrival>>& next = ready[i % kReaders];
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !next.empty(); });
        a = std::move(next.front());
        next.pop_front();
        held -= a->plain.plain.size() + a->kept.size();
      }
      // Readers and the storing loop wait on one condition variable, so all are woken and each
      // checks its own condition.
      changed.notify_all();
      // Done without the mutex, so the readers work on while this packet is stored.
      Take(*a);
    }
    return result_;
  }

  // The hub's own month goes in as a member's would.
  void TakeOwn(const Packet& packet, const std::string& plainDigest) {
    Member self;
    self.address = config_.address;
    self.bbsName = config_.bbsName;
    std::vector<league::RecordView> records;
    records.reserve(packet.records.size());
    for (const LeagueRecord& r : packet.records) records.push_back(league::RecordView::Of(r));
    // The empty name says that there is no inbound file, and Aside then has nothing to copy.
    Store(packet.header, KeptText(packet.header, records, plainDigest), self, plainDigest, "");
  }

 private:
  // A packet of the inbound as far as it can go without changing a file.
  struct Arrival {
    std::string path;
    std::string name;
    // The file vanished between the listing and the look at it; Take passes over it without a
    // word.
    bool gone = false;
    bool refused = false;
    std::string why;
    league::SignedPlain plain;
    // Points into members_ or at hubAsMember_, so neither may change while arrivals exist.
    const Member* sender = nullptr;
    // Built from `plain`. The arrival is passed on by pointer, so `plain` keeps its address
    // meanwhile.
    std::unique_ptr<league::PacketReader> reader;
    // A scores packet's month as the hub keeps it, and what names the packet.
    std::string kept;
    std::string digest;
    std::exception_ptr failure;
  };

  // The size bound, the signature (before any field is read), the header
  // and a scores packet's records.
  std::unique_ptr<Arrival> Prepare(const std::string& path, const std::string& name) const {
    auto a = std::make_unique<Arrival>();
    a->path = path;
    a->name = name;
    auto refuse = [&](const std::string& why) {
      a->refused = true;
      a->why = why;
      // The arrival is moved out here, so the caller has to return this result at once and not use
      // `a` again.
      return std::move(a);
    };
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the inbound is refused as not a regular
    // file.
    if (lstat(path.c_str(), &st) != 0) {
      a->gone = true;
      return a;
    }
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (static_cast<uint64_t>(st.st_size) > league::kMostPacketBytes) {
      return refuse("larger than a packet may be (" + std::to_string(st.st_size) + " bytes)");
    }
    std::string bytes;
    try {
      // The limit is given again, since the file can have grown after its size was taken.
      bytes = ReadRegularFile(path, league::kMostPacketBytes);
    } catch (const FileError&) {
      return refuse("cannot be read");
    }
    try {
      a->plain = league::InflatePacket(bytes, config_.role == league::Role::kHub
                                                  ? league::kMostScoresPlainBytes
                                                  : league::kMostPlainBytes);
      // The signer's key picks the sender first; the reader is then built with that sender's key,
      // and the header is compared with that sender's address.
      a->sender = Signer(a->plain.signer);
      if (a->sender == nullptr) throw PacketError("signed by a key that is not a known sender's");
      a->reader = std::make_unique<league::PacketReader>(a->plain, a->sender->key);
      CheckHeader(a->reader->header(), *a->sender);
      if (a->reader->header().kind == PacketKind::kScores) {
        // The records as they lie in the plain bytes: no copies.
        std::vector<league::RecordView> records;
        records.reserve(a->reader->count());
        league::RecordView r;
        while (a->reader->Next(r)) records.push_back(r);
        a->digest = league::PlainDigest(a->plain.plain);
        a->kept = KeptText(a->reader->header(), records, a->digest);
      }
    } catch (const PacketError& e) {
      // Faults of the packet end as a refusal with a reason. Other exceptions pass through and
      // stop the toss.
      return refuse(e.what());
    }
    return a;
  }

  // Stored, or moved aside as bad: in the inbound's order, one at a time.
  void Take(Arrival& a) {
    if (a.failure) std::rethrow_exception(a.failure);
    if (a.gone) return;
    // The reason found in Prepare is acted on here, because moving the file and writing the log
    // belong to the storing thread.
    if (a.refused) return Bad(a.path, a.name, a.why);
    try {
      const PacketKind kind = a.reader->header().kind;
      if (kind == PacketKind::kWords) {
        StoreWords(*a.reader, a.name);
      } else if (kind == PacketKind::kStandings) {
        // Written as it is read: a table of millions is never held whole.
        StoreStandings(*a.reader, a.name);
      } else {
        Store(a.reader->header(), a.kept, *a.sender, a.digest, a.name);
      }
    } catch (const PacketError& e) {
      return Bad(a.path, a.name, e.what());
    }
    // Deleted after it was stored. A run that stops in between meets the packet again, and the
    // equal or older sequence then keeps it from being stored twice.
    DeleteFile(a.path);
  }

  const Member* Signer(const league::PublicKey& key) const {
    if (config_.role == league::Role::kMember) {
      // A member knows one sender, the hub; packets from other members are refused even when their
      // signatures are good.
      if (key != config_.hubKey) return nullptr;
      return &hubAsMember_;
    }
    for (const Member& m : members_) {
      if (m.key == key) return &m;
    }
    return nullptr;
  }

  void CheckHeader(const league::PacketHeader& h, const Member& sender) const {
    if (h.league != config_.league) throw PacketError("for another league (" + h.league + ")");
    FtnAddress from, to;
    // The address in the header must be on the node of the member whose key signed the packet, so
    // a member cannot send scores in another's name.
    if (!league::ParseAddress(h.from, from) || !from.SameNode(sender.address)) {
      throw PacketError("its sender " + h.from + " is not the key's member " +
                        sender.address.Text());
    }
    const bool hub = config_.role == league::Role::kHub;
    // A hub takes scores and nothing else; a member takes standings, and words when the league's
    // words are switched on.
    if (hub != (h.kind == PacketKind::kScores) ||
        (h.kind == PacketKind::kWords && !config_.leagueWords)) {
      throw PacketError("a packet of the wrong kind");
    }
    const bool toUs = league::ParseAddress(h.to, to) && to.SameNode(config_.address);
    // "*" stands for every member and is accepted by members alone; a packet to the hub must name
    // its node.
    if (!toUs && !(h.to == "*" && !hub)) throw PacketError("addressed to " + h.to);
  }

  void Bad(const std::string& path, const std::string& name, const std::string& why) {
    const std::string bad = run_.Home("bad");
    MakeDirectories(bad);
    std::string target = bad + "/" + name;
    // A name already there is kept: the next file of that name gets ".1", then ".2".
    for (int i = 1; FileExists(target); ++i) target = bad + "/" + name + "." + std::to_string(i);
    if (rename(path.c_str(), target.c_str()) != 0) {
      struct stat st {};
      // rename cannot cross file systems, so a regular file within the size limit is copied
      // instead. errno is looked at first, before lstat can change it.
      if (errno == EXDEV && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          static_cast<uint64_t>(st.st_size) <= league::kMostPacketBytes) {
        ReplaceFileWithCopyOf(target, path);
      }
      // Removed even when no copy was made, so that the next toss does not meet the same file
      // again.
      unlink(path.c_str());
    }
    run_.Log("bad " + name + ": " + why);
  }

  void Store(const league::PacketHeader& header, const std::string& text, const Member& sender,
             const std::string& digest, const std::string& name) {
    const std::string month = header.month;
    const std::string dir = MonthDir(run_, month);
    const std::string file = dir + "/" + sender.address.Key() + ".dat";
    if (const std::optional<Kept> kept = ReadKept(file)) {
      // A packet overtaken on its way: the newer month stays, and Take deletes this one after the
      // log line.
      if (kept->sequence > header.sequence) {
        run_.Log("old " + name + ": sequence " + std::to_string(header.sequence) + " of " +
                 sender.address.Text() + " for " + month + " after " +
                 std::to_string(kept->sequence));
        return;
      }
      if (kept->sequence == header.sequence) {
        // Same sequence and same digest is a repeat and passes quietly. A different digest means
        // two contents under one number: the first stays, the other is put aside.
        if (kept->digest != digest) Aside(name, sender, header.sequence);
        return;
      }
    }
    MakeDirectories(dir);
    // Marked before it changes: a toss killed before the standings are
    // rebuilt leaves the month for the next one to finish.
    AppendToFile(dir + "/rebuild", "");
    ReplaceFile(file, text);
    // Several members usually change the same month in one toss; it is listed once and so merged
    // once.
    if (std::find(result_.monthsChanged.begin(), result_.monthsChanged.end(), month) ==
        result_.monthsChanged.end()) {
      result_.monthsChanged.push_back(month);
    }
  }

  void Aside(const std::string& name, const Member& sender, uint64_t sequence) {
    const std::string inbound = run_.PathOf(config_.inbound);
    const std::string aside = run_.Home("aside");
    MakeDirectories(aside);
    std::string target = aside + "/" + name;
    for (int i = 1; FileExists(target); ++i) target = aside + "/" + name + "." + std::to_string(i);
    // Copied rather than moved, because Take deletes the inbound file after Store returns.
    if (!name.empty()) ReplaceFileWithCopyOf(target, inbound + "/" + name);
    run_.Log("aside " + name + ": another packet of " + sender.address.Text() + " with sequence " +
             std::to_string(sequence) + " was taken first");
  }

  // A member keeps the newest standings; the month it replaces goes to the history.
  // The hub's words of the day, for this member's next "tglaux tourny".
  void StoreWords(league::PacketReader& reader, const std::string& name) {
    const GameConfig game = ReadGameConfig(run_.PathOf(kConfigFile));
    // Checked on the count before any record is read.
    if (static_cast<double>(reader.count()) > game.PuzzlesPerGame) {
      throw PacketError("more puzzles (" + std::to_string(reader.count()) + ") than " +
                        std::string(kConfigFile) + " allows");
    }
    std::string list, day;
    LeagueRecord r;
    while (reader.Next(r)) {
      // The first record sets the day and the others must match it. The list is built whole before
      // the file is replaced, so a bad record leaves the old words as they were.
      if (day.empty()) day = r.date;
      if (r.date != day) throw PacketError("words of more than one day");
      list += WriteRecord({Field::Text(r.name), Field::Text(r.bbs)});
    }
    if (day.empty()) throw PacketError("no words");
    if (!NearLeagueDay(config_, run_.UtcNow(), day)) {
      throw PacketError("words dated another day (" + day + ")");
    }
    const std::string path = run_.Home("words.dat");
    if (FileExists(path)) {
      RecordReader in(FirstLines(path, 1), path);
      // The day comes first in the record and is not needed here; the sequence follows it.
      in.ReadText();
      if (std::strtoull(in.ReadText().c_str(), nullptr, 10) >= reader.header().sequence) {
        run_.Log("old " + name + ": words of sequence " + std::to_string(reader.header().sequence));
        return;
      }
    }
    // Day and sequence on the first line, then the words with their categories. TakeLeagueWords
    // copies all that follows the first record into the tournament file.
    ReplaceFile(path, WriteRecord({Field::Text(day),
                                   Field::Text(std::to_string(reader.header().sequence))}) +
                          list);
  }

  void StoreStandings(league::PacketReader& reader, const std::string& name) {
    const league::PacketHeader& h = reader.header();
    const std::string path = run_.Home("standings.dat");
    std::optional<Standings> old;
    if (FileExists(path)) old = StandingsHead(path);
    // An equal sequence is a repeat and passes without a log line; a lower one is logged as old.
    if (old && old->sequence >= h.sequence) {
      if (old->sequence > h.sequence) {
        run_.Log("old " + name + ": standings " + std::to_string(h.sequence) + " after " +
                 std::to_string(old->sequence));
      }
      return;
    }
    // Months are written year first, so comparing the texts compares the times. With 2024-12 on
    // file, a table for 2025-01 moves December to the history and becomes current, while a later
    // table for 2024-11 goes straight to the history.
    const bool current = !old || old->month <= h.month;
    const std::string target = current ? path : run_.Home("history/" + h.month + ".dat");
    if (!current || (old && old->month < h.month)) MakeDirectories(run_.Home("history"));
    // The month it replaces is kept first: a toss killed after it loses nothing.
    if (old && old->month < h.month) {
      ReplaceFileWithCopyOf(run_.Home("history/" + old->month + ".dat"), path);
    }
    // The hub sends them in standings order; a record out of its safe form
    // stops the write and the old file stays.
    ReplaceFileWith(target, [&](ReplacementWriter& out) {
      out.Write(WriteRecord(
          {Field::Text(h.league), Field::Text(h.month), Field::Text(std::to_string(h.sequence))}));
      league::RecordView r;
      std::string line;
      while (reader.Next(r)) {
        line.clear();
        AppendRecord(line, {r.name, r.bbs, r.address}, r.score, r.date, r.leagueWords);
        out.Write(line);
      }
    });
    if (current) result_.standingsChanged = true;
  }

  LeagueRun& run_;
  Outbound& outbound_;
  const LeagueConfig& config_;
  std::vector<Member> members_;
  Member hubAsMember_;
  TossResult result_;
};

// The hub: the standings of `month`, merged from every member's kept month
// (each best first) without holding them: to `standings` and, when
// `packet` is given, to a standings packet written there.
void MergeMonth(const LeagueRun& run, const std::string& month, const std::vector<Member>& members,
                uint64_t sequence, const std::string& standings, const std::string* packet) {
  const std::string dir = MonthDir(run, month);
  // A copy that also takes in the hub itself. The pointers below lead into it, so nothing may be
  // added after this.
  std::vector<Member> all = members;
  Member self;
  self.address = run.config().address;
  self.bbsName = run.config().bbsName;
  all.push_back(self);
  // The standings order as numbers where it can be: score and date in one
  // key, the BBS name as its rank among the members' names.
  std::vector<const Member*> byName;
  for (const Member& m : all) byName.push_back(&m);
  std::sort(byName.begin(), byName.end(),
            [](const Member* a, const Member* b) { return a->bbsName < b->bbsName; });
  std::map<const Member*, uint32_t> rank;
  for (size_t i = 0; i < byName.size(); ++i) {
    const bool same = i > 0 && byName[i]->bbsName == byName[i - 1]->bbsName;
    // Equal BBS names share a rank, so that the player's name decides between them: "A", "B", "B",
    // "C" get 0, 1, 1 and 3.
    rank[byName[i]] = same ? rank[byName[i - 1]] : static_cast<uint32_t>(i);
  }
  struct Source {
    const Member* member = nullptr;
    std::string address;
    // Behind a pointer because the stream cannot be copied, and so that the views into its buffer
    // stay good when the vector of sources grows.
    std::unique_ptr<KeptStream> in;
    uint32_t rank = 0;
    uint64_t key = 0;
    std::string_view name;
    int32_t score = 0;
    std::string_view date;
    bool leagueWords = false;
  };
  std::vector<Source> sources;
  uint64_t records = 0, textBytes = 0;
  for (const Member& m : all) {
    const std::string file = dir + "/" + m.address.Key() + ".dat";
    // A member that sent nothing for this month takes no part in the merge.
    if (!FileExists(file)) continue;
    Source src;
    src.member = &m;
    src.address = m.address.Text();
    src.in = std::make_unique<KeptStream>(file);
    src.rank = rank[&m];
    records += src.in->records;
    // The kept files count names and dates only; the packet repeats the address and the BBS name
    // for each record, so they are added here.
    textBytes += src.in->textBytes + src.in->records * (src.address.size() + m.bbsName.size());
    sources.push_back(std::move(src));
  }
  auto advance = [](Source& src) {
    if (!src.in->Next(src.name, src.score, src.date, src.leagueWords)) return false;
    // Higher score first, then the earlier date.
    const uint32_t score = static_cast<uint32_t>(src.score) ^ 0x80000000u;
    src.key = static_cast<uint64_t>(~score) << 32 | static_cast<uint32_t>(DateKey(src.date));
    return true;
  };
  auto before = [&](size_t a, size_t b) {
    const Source& x = sources[a];
    const Source& y = sources[b];
    // Must agree with the order KeptText sorted by, with the BBS's rank set between date and name;
    // otherwise the merge would not come out sorted.
    if (x.key != y.key) return x.key < y.key;
    if (x.rank != y.rank) return x.rank < y.rank;
    return x.name < y.name;
  };
  // A heap of the sources by their next player, the best on top.
  std::vector<size_t> heap;
  auto siftDown = [&](size_t at) {
    // The moving entry is held aside while better children move up, and it is written once at the
    // place found.
    const size_t moving = heap[at];
    for (;;) {
      size_t child = 2 * at + 1;
      if (child >= heap.size()) break;
      if (child + 1 < heap.size() && before(heap[child + 1], heap[child])) ++child;
      if (!before(heap[child], moving)) break;
      heap[at] = heap[child];
      at = child;
    }
    heap[at] = moving;
  };
  for (size_t i = 0; i < sources.size(); ++i) {
    if (advance(sources[i])) heap.push_back(i);
  }
  // Makes a heap of the unordered list, from the last parent up to the root. The test comes before
  // the step, so an empty heap does nothing and the unsigned index does not wrap.
  for (size_t i = heap.size() / 2; i-- > 0;) siftDown(i);

  league::PacketHeader header;
  header.kind = PacketKind::kStandings;
  header.league = run.config().league;
  header.from = run.config().address.Text();
  header.to = "*";
  header.sequence = sequence;
  header.month = month;
  header.created = run.UtcNow();
  header.bbsName = run.config().bbsName;

  auto merge = [&](ReplacementWriter& out, league::PacketWriter* writer) {
    std::string block = WriteRecord({Field::Text(run.config().league), Field::Text(month),
                                     Field::Text(std::to_string(sequence))});
    // Takes the best player, writes it, and moves that source on to its next one. The heap is
    // empty afterwards, so this can run once for each call of MergeMonth.
    while (!heap.empty()) {
      Source& src = sources[heap.front()];
      AppendRecord(block, {src.name, src.member->bbsName, src.address}, src.score, src.date,
                   src.leagueWords);
      // Written in pieces of about 256 KiB, so memory use does not grow with the league.
      if (block.size() >= (1 << 18)) {
        out.Write(block);
        block.clear();
      }
      if (writer != nullptr) {
        writer->Add(
            {src.address, src.member->bbsName, src.name, src.score, src.date, src.leagueWords});
      }
      // This overwrites the source's texts, so the standings record and the packet record come
      // before it. A source that has run out is replaced by the last one in the heap.
      if (!advance(src)) {
        heap.front() = heap.back();
        heap.pop_back();
      }
      if (!heap.empty()) siftDown(0);
    }
    out.Write(block);
    if (writer != nullptr) writer->Finish();
  };
  if (packet == nullptr) {
    ReplaceFileWith(standings, [&](ReplacementWriter& out) { merge(out, nullptr); });
    return;
  }
  // Read only when there is a packet to sign; rewriting a history month needs no key.
  const league::SecretKey key = run.ReadSecretKey();
  ReplaceFileWith(*packet, [&](ReplacementWriter& packetOut) {
    // The fastest level: the hub compresses the whole league on every toss.
    league::PacketWriter writer(
        header, records, textBytes, key, [&](std::string_view bytes) { packetOut.Write(bytes); }, 1,
        true);
    // One pass through the heap feeds both files, with the standings written inside the writing of
    // the packet.
    ReplaceFileWith(standings, [&](ReplacementWriter& out) { merge(out, &writer); });
  });
}

// The hub after a toss or its own send: standings and history rewritten for
// the months that changed; the newest month's standings sent to every member.
void HubRebuild(LeagueRun& run, Outbound& outbound, TossResult result) {
  std::vector<std::string> months;
  for (const std::string& name : Names(run.Home("months"))) {
    if (!league::ValidMonth(name)) continue;
    months.push_back(name);
    // A marker without a change in this run comes from a toss that stopped before its standings
    // were rebuilt; the month joins the list now.
    if (FileExists(MonthDir(run, name) + "/rebuild") &&
        std::find(result.monthsChanged.begin(), result.monthsChanged.end(), name) ==
            result.monthsChanged.end()) {
      result.monthsChanged.push_back(name);
    }
  }
  if (months.empty() || result.monthsChanged.empty()) return;
  const std::vector<Member> members = run.Members();
  // Names come sorted and months are written year first, so the last one is the newest.
  const std::string newest = months.back();
  for (const std::string& month : result.monthsChanged) {
    if (month == newest) continue;
    MakeDirectories(run.Home("history"));
    // History files carry sequence 0 and no packet is made; the members keep their own history
    // from the standings they replace.
    MergeMonth(run, month, members, 0, run.Home("history/" + month + ".dat"), nullptr);
  }
  // A month closed by the first packet of the next one is kept as it stood.
  for (const std::string& month : months) {
    // Such a month did not change in this run but has no history file yet, because it was the
    // newest until now.
    if (month != newest && !FileExists(run.Home("history/" + month + ".dat"))) {
      MakeDirectories(run.Home("history"));
      MergeMonth(run, month, members, 0, run.Home("history/" + month + ".dat"), nullptr);
    }
  }
  if (std::find(result.monthsChanged.begin(), result.monthsChanged.end(), newest) !=
      result.monthsChanged.end()) {
    const uint64_t sequence = run.NextSequence();
    const std::string name =
        league::PacketFileName(run.config().league, run.config().address, sequence);
    const std::string made = outbound.Outgoing(name);
    MergeMonth(run, newest, members, sequence, run.Home("standings.dat"), &made);
    // One file, linked into every member's spool: the mailer deletes each
    // link as it is sent.
    for (const Member& m : members) outbound.QueueFile(m.address, name, made);
    // The links in the spools keep the contents; only the name it was made under goes.
    DeleteFile(made);
  }
  for (const std::string& month : result.monthsChanged) {
    // The markers go last, so a rebuild that fails earlier is done again by the next toss.
    DeleteFile(MonthDir(run, month) + "/rebuild");
  }
}

// The month of a score table: that of its latest date (a reset writes its
// own date on every placeholder), else the clock's.
std::string TableMonth(const ScoreTable& table, const ClockReading& now) {
  int best = 0;
  for (const ScoreRecord& r : table.records) best = std::max(best, DateKey(r.date));
  char text[16];
  if (best == 0) {
    std::snprintf(text, sizeof text, "%04d-%02d", now.year % 10000, now.month);
  } else {
    // 20241221 / 10000 is 2024, and 20241221 / 100 % 100 is 12, which gives "2024-12".
    std::snprintf(text, sizeof text, "%04d-%02d", best / 10000, best / 100 % 100);
  }
  return text;
}

// The local days this BBS's callers played the league's words.
std::set<std::string> LeagueWordDays(const LeagueRun& run) {
  std::set<std::string> days;
  const std::string path = run.Home("days.dat");
  if (!FileExists(path)) return days;
  RecordReader in(ReadWholeFile(path), path);
  while (!in.AtEnd()) days.insert(Trimmed(in.ReadLine()));
  return days;
}

Packet MonthPacket(const LeagueRun& run, const ClockReading& now) {
  const LeagueConfig& c = run.config();
  // Days and scores meet by their date text: a score whose date is in this set is marked as earned
  // on the league's words.
  const std::set<std::string> leagueDays = LeagueWordDays(run);
  const ScoreTable table = ReadScoreTable(run.PathOf(kScoreFile));
  Packet p;
  p.header.kind = PacketKind::kScores;
  p.header.league = c.league;
  p.header.from = c.address.Text();
  p.header.to = c.hub.Text();
  // The sequence is not set here. Send fills it in when it is ready to use up a number.
  p.header.month = TableMonth(table, now);
  p.header.created = run.UtcNow();
  p.header.bbsName = c.bbsName;
  for (const ScoreRecord& r : table.records) {
    // The placeholders of a fresh month are nobody's scores.
    if (r.name == "Nobody" && r.score == 0) continue;
    // A name or date that a packet may not carry leaves out that record, and the others still go.
    if (!league::SafeName(r.name) || !league::ValidDate(r.date)) continue;
    p.records.push_back(
        {c.address.Text(), c.bbsName, r.name, r.score, r.date, leagueDays.count(r.date) > 0});
  }
  return p;
}

int Send(LeagueRun& run, const ClockReading& now) {
  Outbound outbound(run);
  // Held until the function returns, over the number, the store and the spool.
  NodeLock lock(run.Home(""));
  Packet packet = MonthPacket(run, now);
  // Read before the number is drawn, so a missing key does not use one up.
  const league::SecretKey key = run.ReadSecretKey();
  packet.header.sequence = run.NextSequence();
  if (run.config().role == league::Role::kHub) {
    Toss toss(run, outbound);
    const std::string bytes = league::EncodePacket(packet, key);
    // The hub sends its own scores to nobody. It packs and unpacks them for the digest, so that
    // its month is stored with the same kind of digest as a member's.
    const league::SignedPlain plain = league::InflatePacket(bytes);
    toss.TakeOwn(packet, league::PlainDigest(plain.plain));
    TossResult result;
    result.monthsChanged.push_back(packet.header.month);
    HubRebuild(run, outbound, result);
  } else {
    const std::string name =
        league::PacketFileName(run.config().league, run.config().address, packet.header.sequence);
    outbound.Queue(run.config().hub, name, league::EncodePacket(packet, key));
  }
  // Also picks up packets that an earlier run had to leave because a node was busy.
  outbound.AttachAll();
  return kDone;
}

void RefreshBulletins(const LeagueRun& run) {
  // Without the game's configuration it is not known where the bulletins lie, so nothing is
  // written.
  if (!FileExists(run.PathOf(kConfigFile))) return;
  WriteLeagueBulletins(run.dir(), ReadGameConfig(run.PathOf(kConfigFile)));
  RebuildNamedPage(run.dir(), run.clock());
}

int TossAll(LeagueRun& run) {
  Outbound outbound(run);
  NodeLock lock(run.Home(""));
  Toss toss(run, outbound);
  const TossResult result = toss.Run();
  if (run.config().role == league::Role::kHub) {
    HubRebuild(run, outbound, result);
  }
  // A toss that stored nothing new leaves the bulletins and the page as they are.
  if (result.standingsChanged || !result.monthsChanged.empty()) RefreshBulletins(run);
  outbound.AttachAll();
  return kDone;
}

std::string PublicLine(const GameDir& dir, const league::PublicKey& key) {
  const std::string hex = league::HexText(key.data(), key.size());
  const std::string file = dir.Path(league::kLeagueConfigFile);
  if (!FileExists(file)) return hex;
  try {
    const LeagueConfig c = league::ParseLeagueConfig(ReadWholeFile(file), file);
    // The hub prints a line for its members' configuration; a member prints one with address, key
    // and BBS name. Without a usable configuration the key stands alone.
    if (c.role == league::Role::kHub) return "HubKey " + hex;
    return c.address.Text() + " " + hex + " " + c.bbsName;
  } catch (const league::LeagueConfigError&) {
    return hex;
  }
}

std::string SecretKeyPath(const GameDir& dir) {
  const std::string file = dir.Path(league::kLeagueConfigFile);
  if (FileExists(file)) {
    // A configuration with errors does not stop the key commands: the default path in the league's
    // directory is used.
    try {
      return dir.Path(league::ParseLeagueConfig(ReadWholeFile(file), file).secretKeyFile);
    } catch (const league::LeagueConfigError&) {
    }
  }
  return dir.Path(std::string(league::kLeagueDir) + "/secret.key");
}

int KeyGen(const LeagueSetup& setup) {
  const std::string path = SecretKeyPath(setup.dir);
  MakeDirectories(Parent(path));
  // O_EXCL makes an existing key stop the run, so a key in use is never overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *setup.err << "tglaux: " << path
               << (errno == EEXIST ? ": a secret key is there already; it is kept\n"
                                   : ": cannot be created\n");
    return kStopped;
  }
  league::PublicKey pk;
  league::SecretKey sk;
  league::MakeKeyPair(pk, sk);
  const std::string text = league::SecretKeyText(sk);
  // The mode is set again because the umask can have changed it. A short write counts as a
  // failure, and the key is on disk before its public half is printed.
  const bool written = fchmod(fd, 0600) == 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fsync(fd) == 0;
  close(fd);
  if (!written) {
    // Half a key left here would make the next attempt stop as if a key existed.
    unlink(path.c_str());
    *setup.err << "tglaux: " << path << ": cannot be written\n";
    return kStopped;
  }
  *setup.out << PublicLine(setup.dir, pk) << '\n';
  return kDone;
}

int PubKey(const LeagueSetup& setup) {
  const std::string path = SecretKeyPath(setup.dir);
  // The public half is computed from the secret one, so no second file has to match it.
  const league::SecretKey sk = league::ParseSecretKey(ReadRegularFile(path, 4096), path);
  *setup.out << PublicLine(setup.dir, league::PublicOf(sk)) << '\n';
  return kDone;
}

// ---- bulletins ----

constexpr char kEsc = '\x1b';
std::string Csi(std::string_view body) {
  return std::string(1, kEsc) + "[" + std::string(body);
}
// Just the row is given, so the cursor goes to column 1: Row(3) sends ESC "[3H".
std::string Row(int row) {
  return Csi(PlainNumber(row) + "H");
}

std::string ColourLeagueBulletin(const Standings& s) {
  const std::string h(1, '\xC4');
  auto rep = [](char c, size_t n) { return std::string(n, c); };
  std::string text;
  text += WriteLine(Csi("40m") + Csi("2J") + Csi("2H"));
  text += WriteLine(Row(3) + Csi("21C") + Csi("0;1m") + '\xDA' + rep('\xC4', 32) + '\xBF');
  text += WriteLine(Row(4) + Csi("21C") + '\xB3' + Csi("5C") + Csi("36m") +
                    "T A N G L O O M  ' S !!    " + Csi("37m") + '\xB3');
  text += WriteLine(Row(5) + Csi("21C") + '\xC0' + rep('\xC4', 5) + '\xC2' + rep('\xC4', 20) +
                    '\xC2' + rep('\xC4', 5) + '\xD9');
  text += WriteLine(Row(6) + Csi("27C") + '\xB3' + "  " + Csi("33m") + "LEAGUE TOP TEN!   " +
                    Csi("37m") + '\xB3');
  text += WriteLine(Row(7) + Csi("27C") + '\xC0' + rep('\xC4', 20) + '\xD9');
  text += WriteLine(Row(8));
  text += WriteLine(Row(9) + Csi("8C") + Csi("1;32m") + "Player Name" + Csi("16C") + "BBS" +
                    Csi("18C") + "Score" + Csi("6C") + "Date");
  for (size_t i = 0; i < 10 && i < s.players.size(); ++i) {
    const Standing& p = s.players[i];
    // Places 1 to 10 fill the rows 10 to 19, below the column heads in row 9.
    const int row = static_cast<int>(i) + 10;
    // A blank after a single digit makes all labels two characters wide.
    const std::string label = i < 9 ? PlainNumber(i + 1) + " " : PlainNumber(i + 1);
    // Each column starts again from the row's beginning and moves right by a fixed count, so a
    // short name does not shift the next one. The name starts in column 8, and its 24 bytes end in
    // column 31, before the BBS in column 35.
    text += WriteLine(Row(row) + "  " + Csi("0m") + label + h + Csi("1;34m") + '\x10' + " " +
                      Cut(p.name, 24) + Row(row) + Csi("34C") + Csi("1;35m") + Cut(p.bbs, 20) +
                      Row(row) + Csi("55C") + Csi("1;34m") + SpacedNumber(p.score) + Row(row) +
                      Csi("66C") + p.date);
  }
  text += WriteLine(Row(21) + Csi("6C") + Csi("36m") + "League " + s.league + ", month " + s.month +
                    Csi("0m"));
  return text;
}

std::string PlainLeagueBulletin(const Standings& s) {
  const std::string rule = WriteLine("  " + std::string(75, '\xDF'));
  std::string text;
  text += WriteLine("");
  text += WriteLine("  Tangloom's League Top 10 Players!" + std::string(30, ' ') + "Version 3.00");
  text += rule;
  text +=
      WriteLine("   " + PadTo("NAME", 28) + PadTo("BBS", 22) + PadTo("LAST PLAYED", 17) + "SCORE");
  text += WriteLine("  " + std::string(75, '\xDC'));
  text += WriteLine("");
  for (size_t i = 0; i < 10 && i < s.players.size(); ++i) {
    const Standing& p = s.players[i];
    // PadTo lengthens but does not cut, so a long name pushes its line to the right instead of
    // losing letters.
    text += WriteLine("   " + PadTo(p.name, 28) + PadTo(p.bbs, 22) + PadTo(p.date, 17) +
                      Trimmed(SpacedNumber(p.score)));
  }
  text += WriteLine("");
  text += WriteLine("  League " + s.league + ", month " + s.month);
  text += rule;
  return text;
}

// The first `lines` lines of a file, read in blocks until they are there:
// the bulletins of a league of millions read the top ten only.
std::string FirstLines(const std::string& path, size_t lines) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(ErrorCode::kFileNotFound, path);
  std::string text;
  size_t seen = 0, scanned = 0;
  char block[8192];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) break;
    text.append(block, static_cast<size_t>(got));
    // `scanned` goes on where the last block ended, so each byte is looked at once.
    for (; scanned < text.size(); ++scanned) {
      if (text[scanned] == '\n' && ++seen == lines) break;
    }
    if (seen == lines) {
      // Cuts just after the line feed of the last line wanted; a file with fewer lines comes back
      // whole.
      text.resize(scanned + 1);
      break;
    }
  }
  close(fd);
  return text;
}

Standings CurrentStandings(const GameDir& dir) {
  const std::string path = dir.Path(std::string(league::kLeagueDir) + "/standings.dat");
  if (FileExists(path)) {
    // Stays false when the configuration has errors, and all players are then listed.
    bool comparableOnly = false;
    try {
      const std::string cfg = dir.Path(league::kLeagueConfigFile);
      comparableOnly = league::ParseLeagueConfig(ReadWholeFile(cfg), cfg).comparableOnly;
    } catch (const league::LeagueConfigError&) {
    }
    // The top ten, or the first ten earned on the league's words: read on
    // only as far as they reach.
    for (size_t lines = 11;; lines *= 4) {
      // Starts with 11 lines, the head and ten players, then reads 44 and 176 from the beginning
      // again. The larger rounds matter when players are left out for not having the league's
      // words.
      const std::string text = FirstLines(path, lines);
      RecordReader in(text, path);
      Standings s;
      s.league = in.ReadText();
      s.month = in.ReadText();
      s.sequence = std::strtoull(in.ReadText().c_str(), nullptr, 10);
      size_t read = 1;
      while (!in.AtEnd() && s.players.size() < 10) {
        Standing p = ReadStanding(in);
        ++read;
        if (!comparableOnly || p.leagueWords) s.players.push_back(std::move(p));
      }
      // Fewer records than lines asked for means that the file has ended. If three of the first
      // ten were left out, 7 are found with `read` at 11, equal to `lines`, and the next round
      // reads further.
      if (s.players.size() == 10 || read < lines) return s;
    }
  }
  // No standings yet: the league's name, a dash for the month and no players, so that bulletins
  // can still be written.
  Standings none;
  const std::string cfg = dir.Path(league::kLeagueConfigFile);
  try {
    none.league = league::ParseLeagueConfig(ReadWholeFile(cfg), cfg).league;
  } catch (const league::LeagueConfigError&) {
  }
  none.month = "-";
  return none;
}

// "text/bull.ans" with "league.ans" gives "text/league.ans", so the league's bulletin lies next to
// the game's own.
std::string Beside(const GameDir& dir, const std::string& bulletin, const char* name) {
  const std::string path = dir.Path(bulletin);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? dir.Path(name) : path.substr(0, slash + 1) + name;
}

}  // namespace

// Decides how to list `newest` while leaving other programs' lines alone. With older packets of
// the same spool or repeats listed, the whole new text comes back to replace the file; with
// nothing of ours there, just a line to append; with the packet already listed, no bytes at all.
// For a spool "s" and a newest "s/b", "^s/a" and "^x/y" become "^x/y" and "^s/b".
FlowUpdate UpdatedFlowFile(std::string_view text, const std::string& spool,
                           const std::string& newest) {
  std::string kept;
  bool removed = false, listed = false;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string line(text.substr(start, next - start));
    start = next;
    std::string bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    // The path without its caret, so that an older packet is recognised with or without that mark.
    const std::string path = bare.empty() ? "" : bare.substr(bare[0] == '^' ? 1 : 0);
    if (bare == "^" + newest) {
      // The first listing keeps its place in the file and later ones are dropped.
      if (listed) {
        removed = true;
        continue;
      }
      listed = true;
    } else if (path.rfind(spool + "/", 0) == 0) {
      // An older packet of ours still listed: the newer one replaces it.
      removed = true;
      continue;
    }
    // A last line without a line feed gets one, or the line added below would run into it.
    if (!line.empty() && line.back() != '\n') line += '\n';
    kept += line;
  }
  if (removed) {
    if (!listed) kept += "^" + newest + "\n";
    return {true, kept};
  }
  if (listed) return {false, ""};
  // Whole lines only: a mailer never reads half of one.
  std::string append = !text.empty() && text.back() != '\n' ? "\n" : "";
  return {false, append + "^" + newest + "\n"};
}

// The same order MergeMonth produces with its numeric keys; the two must be changed together.
bool StandsBefore(const Standing& a, const Standing& b) {
  if (a.score != b.score) return a.score > b.score;
  const int da = DateKey(a.date), db = DateKey(b.date);
  if (da != db) return da < db;
  if (a.bbs != b.bbs) return a.bbs < b.bbs;
  return a.name < b.name;
}

// Writes what ReadStandings reads back: a head of league, month and sequence, then one record per
// player.
std::string StandingsText(const Standings& s) {
  std::string text = WriteRecord(
      {Field::Text(s.league), Field::Text(s.month), Field::Text(std::to_string(s.sequence))});
  for (const Standing& p : s.players) {
    text += WriteRecord({Field::Text(p.name), Field::Text(p.bbs), Field::Text(p.address),
                         Field::Integer(p.score), Field::Text(p.date),
                         Field::Integer(p.leagueWords ? 1 : 0)});
  }
  return text;
}

Standings ReadStandings(const std::string& path) {
  RecordReader in(ReadWholeFile(path), path);
  Standings s;
  s.league = in.ReadText();
  s.month = in.ReadText();
  s.sequence = std::strtoull(in.ReadText().c_str(), nullptr, 10);
  while (!in.AtEnd()) s.players.push_back(ReadStanding(in));
  return s;
}

bool LeagueConfigured(const GameDir& dir) {
  return FileExists(dir.Path(league::kLeagueConfigFile));
}

void WriteLeagueBulletins(const GameDir& dir, const GameConfig& config) {
  if (!LeagueConfigured(dir)) return;
  const Standings s = CurrentStandings(dir);
  const std::string colour = ColourLeagueBulletin(s);
  ReplaceFile(dir.Path(league::kLeagueBulletinFile), colour);
  // The same colour text goes to two places: a fixed name for the league and a name next to the
  // game's colour bulletin.
  ReplaceFile(Beside(dir, config.ColourBulletinFile, "league.ans"), colour);
  ReplaceFile(Beside(dir, config.PlainBulletinFile, "league.asc"), PlainLeagueBulletin(s));
}

std::string WithLeagueSection(const GameDir& dir, std::string page) {
  if (!LeagueConfigured(dir)) return page;
  Standings s;
  try {
    s = CurrentStandings(dir);
  } catch (const FileError&) {
    // The month's own page does not wait for a league file mended.
    return page;
  }
  std::string section =
      "<h2>LEAGUE TOP TEN!</h2>\n"
      "<table>\n"
      "<thead><tr><th class=\"place\"></th><th>Player Name</th><th>BBS</th>"
      "<th class=\"score\">Score</th><th class=\"date\">Last Played</th></tr></thead>\n"
      "<tbody>\n";
  for (size_t i = 0; i < 10 && i < s.players.size(); ++i) {
    const Standing& p = s.players[i];
    section += "<tr><td class=\"place\">" + std::to_string(i + 1) + "</td><td>" + HtmlText(p.name) +
               "</td><td>" + HtmlText(p.bbs) + "</td><td class=\"score\">" + PlainNumber(p.score) +
               "</td><td class=\"date\">" + HtmlText(p.date) + "</td></tr>\n";
  }
  section += "</tbody>\n</table>\n<p>League " + HtmlText(s.league) + ", month " +
             HtmlText(s.month) + "</p>\n";
  // The last closing tag is looked for, so the section lands at the end of the main part. A page
  // without it takes the section before the end of the body, or at its very end.
  size_t at = page.rfind("</main>");
  if (at == std::string::npos) at = page.rfind("</body>");
  if (at == std::string::npos) at = page.size();
  page.insert(at, section);
  return page;
}

namespace {

// Remembers that callers of this local day play the league's words.
void MarkLeagueDay(const LeagueRun& run, const ClockReading& now) {
  const std::set<std::string> days = LeagueWordDays(run);
  // The day is the local clock's, since MonthPacket compares it with the dates in the score table.
  // A day already in the file is not written again.
  if (days.count(now.DateText()) == 0) AppendToFile(run.Home("days.dat"), now.DateText() + "\r\n");
}

// Nothing of the league stops the day's list: a failure is logged.
template <typename Body>
bool Guarded(const LeagueSetup& setup, Body body) {
  if (!LeagueConfigured(setup.dir)) return false;
  try {
    LeagueRun run(setup);
    // Words are optional even in a configured league; the caller then goes on as if there were
    // none.
    if (!run.config().leagueWords) return false;
    // Two levels, because the log needs a run: failures of the body are logged by the inner one,
    // while a run that cannot be built, or a log that cannot be written, ends in the outer one
    // without a message.
    try {
      return body(run);
    } catch (const std::exception& e) {
      run.Log(std::string("words: ") + e.what());
    }
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace

bool TakeLeagueWords(const LeagueSetup& setup) {
  return Guarded(setup, [&](LeagueRun& run) {
    if (run.config().role != league::Role::kMember) return false;
    const GameConfig game = ReadGameConfig(run.PathOf(kConfigFile));
    // With tournaments switched off, the list would not be played, and the tournament file is left
    // alone.
    if (UpperCased(Trimmed(game.TournamentFlag)) != "Y") return false;
    const std::string today = LeagueDay(run.config(), run.UtcNow());
    const std::string path = run.Home("words.dat");
    if (FileExists(path)) {
      const std::string bytes = ReadWholeFile(path);
      RecordReader in(bytes, path);
      const std::string day = in.ReadText();
      in.ReadText();
      // Words of a day that is neither today nor next to it are not used, and the function goes on
      // to log that none were found.
      if (NearLeagueDay(run.config(), run.UtcNow(), day)) {
        NodeLock lock(run.Home(""));
        // The reader stands just behind the first record, so the rest is copied byte for byte as
        // the day's list.
        ReplaceFile(run.PathOf(kTournamentFile), bytes.substr(in.position()));
        MarkLeagueDay(run, setup.clock());
        run.Log("words: took the league's words of " + day);
        // True tells the caller that the tournament file already holds the day's list.
        return true;
      }
    }
    run.Log("words: no league words for " + today + "; drew this BBS's own");
    return false;
  });
}

void SendLeagueWords(const LeagueSetup& setup) {
  Guarded(setup, [&](LeagueRun& run) {
    if (run.config().role != league::Role::kHub) return false;
    const std::string list = ReadWholeFile(run.PathOf(kTournamentFile));
    RecordReader in(list, kTournamentFile);
    Packet p;
    const std::string day = LeagueDay(run.config(), run.UtcNow());
    // The sequence stays 0 until the lock is held. The month is cut from the day: "12-21-2024"
    // gives "2024" and "12", joined to "2024-12".
    p.header = {PacketKind::kWords,
                run.config().league,
                run.config().address.Text(),
                "*",
                0,
                day.substr(6, 4) + "-" + day.substr(0, 2),
                run.UtcNow(),
                run.config().bbsName};
    while (!in.AtEnd()) {
      const std::string word = in.ReadText();
      const std::string category = in.AtEnd() ? "" : in.ReadText();
      // A word travels in the field for the player's name and its category in the one for the BBS,
      // with score 0. StoreWords takes them out in the same way.
      p.records.push_back({run.config().address.Text(), category, word, 0, day});
    }
    Outbound outbound(run);
    NodeLock lock(run.Home(""));
    p.header.sequence = run.NextSequence();
    const std::string name =
        league::PacketFileName(run.config().league, run.config().address, p.header.sequence);
    const std::string made = outbound.Outgoing(name);
    ReplaceFile(made, league::EncodePacket(p, run.ReadSecretKey()));
    // The last argument picks the spool for words, so waiting standings for the same member are
    // not replaced.
    for (const Member& m : run.Members()) outbound.QueueFile(m.address, name, made, true);
    DeleteFile(made);
    // The hub's own callers play this list too, so their scores of the day get the league's mark.
    MarkLeagueDay(run, setup.clock());
    return true;
  });
}

int RunLeague(const std::string& word, const LeagueSetup& setup) {
  try {
    // The key commands come before a LeagueRun is built, because a key can be needed before a
    // configuration exists.
    if (word == "KEYGEN") return KeyGen(setup);
    if (word == "PUBKEY") return PubKey(setup);
    if (word != "SEND" && word != "TOSS") {
      *setup.err << "usage: tglaux LEAGUE KEYGEN|PUBKEY|SEND|TOSS\n";
      return kNoWord;
    }
    LeagueRun run(setup);
    if (word == "SEND") return Send(run, setup.clock());
    return TossAll(run);
  } catch (const league::LeagueConfigError& e) {
    *setup.err << "tglaux: " << e.file() << ":" << e.line() << ": " << e.what() << '\n';
  } catch (const PacketError& e) {
    *setup.err << "tglaux: league: " << e.what() << '\n';
  } catch (const FileError& e) {
    *setup.err << StopText(e) << '\n' << GameFileLine("tglaux", e) << '\n';
  }
  // Reached after each of the errors reported above.
  return kStopped;
}

// Reads and reports without changing a file. It goes on after a finding, so one call can show
// several; a configuration that does not parse ends it at once, since the other checks take their
// paths from it.
std::vector<LeagueFinding> CheckLeague(const GameDir& dir) {
  std::vector<LeagueFinding> findings;
  const std::string file = dir.Path(league::kLeagueConfigFile);
  // A system outside a league has nothing to report.
  if (!FileExists(file)) return findings;
  LeagueConfig c;
  try {
    c = league::ParseLeagueConfig(ReadWholeFile(file), league::kLeagueConfigFile);
  } catch (const league::LeagueConfigError& e) {
    findings.push_back({0, e.file(), e.line(), e.what()});
    return findings;
  }
  const std::string keyPath = dir.Path(c.secretKeyFile);
  struct stat st {};
  if (stat(keyPath.c_str(), &st) != 0) {
    findings.push_back({0, c.secretKeyFile, 0, "missing; tglaux league keygen makes it"});
  } else if ((st.st_mode & 0007) != 0) {
    // The same test ReadSecretKey makes before a packet is signed, so the problem shows before a
    // send fails on it.
    findings.push_back({0, c.secretKeyFile, 0, "others may read the secret key; chmod o-rwx it"});
  } else {
    try {
      // Parsed for its errors alone; the key itself is dropped.
      league::ParseSecretKey(ReadRegularFile(keyPath, 4096), c.secretKeyFile);
    } catch (const league::LeagueConfigError& e) {
      findings.push_back({0, e.file(), e.line(), e.what()});
    } catch (const FileError&) {
      findings.push_back({0, c.secretKeyFile, 0, "cannot be read"});
    }
  }
  if (c.role == league::Role::kHub) {
    try {
      const std::vector<Member> members =
          league::ParseMembers(ReadWholeFile(dir.Path(c.membersFile)), c.membersFile);
      if (members.empty()) findings.push_back({1, c.membersFile, 0, "no members listed yet"});
    } catch (const league::LeagueConfigError& e) {
      findings.push_back({0, e.file(), e.line(), e.what()});
    } catch (const FileError&) {
      findings.push_back({0, c.membersFile, 0, "missing; one line per member"});
    }
  }
  for (const auto& [name, path] : {std::pair{"Outbound", c.outbound}, {"Inbound", c.inbound}}) {
    struct stat ds {};
    // stat follows symbolic links, so a link to a directory is accepted.
    if (stat(dir.Path(path).c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
      findings.push_back({0, league::kLeagueConfigFile, 0,
                          std::string(name) + " " + path + " is not a directory"});
    }
  }
  return findings;
}

}  // namespace tangloom::util
