// SPDX-License-Identifier: MIT
// The league's packets: a BBS's month of scores for the hub, the hub's
// standings for the members. Signed with Ed25519 and compressed with zlib.
//
// On disk: "TGLZ", version 1, three zero bytes, the plain length (u32, little
// endian), then the zlib stream of the plain bytes. The plain bytes:
//   "TGLP" | version u8 = 1 | kind u8 ('S' scores, 'T' standings) | u16 0 |
//   the signer's public key (32) | body length u32 | body | signature (64)
// The signature (Ed25519ph) covers every plain byte before it. The body:
//   league, from, to (texts) | sequence u64 | month "YYYY-MM" | created u64
//   (UTC seconds) | BBS name | record count u32 | the records.
// A scores record: name, score i32, flags u8 (1: earned on the league's
// words), date "MM-DD-YYYY". A standings or words record: address, a text
// (BBS name; the category), name (the player; the word), score, flags, date. A text is a u16 length
// and its bytes. Every number is little endian.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tangloom::league {

using PublicKey = std::array<unsigned char, 32>;
using SecretKey = std::array<unsigned char, 64>;

/// The largest packet file read from an inbound, and the largest plain form
/// it may inflate to.
inline constexpr uint64_t kMostPacketBytes = 256u << 20;
inline constexpr uint64_t kMostPlainBytes = 1u << 30;
/// The longest texts a packet may carry.
inline constexpr size_t kMostNameBytes = 80;
inline constexpr size_t kMostFieldBytes = 64;

enum class PacketKind : uint8_t { kScores = 'S', kStandings = 'T', kWords = 'W' };

/// Standings and words carry an address and a text beside each name.
inline bool WideRecords(PacketKind kind) {
  return kind != PacketKind::kScores;
}

struct PacketHeader {
  PacketKind kind = PacketKind::kScores;
  std::string league;
  std::string from;
  std::string to;
  uint64_t sequence = 0;
  std::string month;  // YYYY-MM
  uint64_t created = 0;
  std::string bbsName;
};

/// One player. In a scores packet `address` and `bbs` are the sender's. In a
/// words packet: the word in `name`, its category in `bbs`, the day in `date`.
struct LeagueRecord {
  std::string address;
  std::string bbs;
  std::string name;
  int32_t score = 0;
  std::string date;  // MM-DD-YYYY
  /// Earned on the league's words of the day.
  bool leagueWords = false;
};

/// A record as it lies in the bytes it was read from (or in a LeagueRecord):
/// valid while they are.
struct RecordView {
  std::string_view address;
  std::string_view bbs;
  std::string_view name;
  int32_t score = 0;
  std::string_view date;
  bool leagueWords = false;
  static RecordView Of(const LeagueRecord& r) {
    return {r.address, r.bbs, r.name, r.score, r.date, r.leagueWords};
  }
};

struct Packet {
  PacketHeader header;
  std::vector<LeagueRecord> records;
};

/// Why a packet was refused; the text goes to the log line.
class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A new key pair (libsodium's generator).
void MakeKeyPair(PublicKey& publicKey, SecretKey& secretKey);
/// The key pair of a 32-byte seed.
void KeyPairFromSeed(const unsigned char* seed, PublicKey& publicKey, SecretKey& secretKey);
std::string HexText(const unsigned char* bytes, size_t size);
/// False when `text` is not exactly 2 * `size` hex digits.
bool ReadHex(std::string_view text, unsigned char* bytes, size_t size);

/// The Ed25519ph signature of `message` (the plain bytes before it).
std::string SignatureFor(std::string_view message, const SecretKey& secretKey);

/// The signed, compressed file of `packet`.
std::string EncodePacket(const Packet& packet, const SecretKey& secretKey);

/// A packet written record by record, as it is compressed and signed: a
/// table of millions passes through in small pieces. The number of records
/// and the bytes of their texts (name and date; address and BBS name too in
/// standings) are given first, as the frame states the lengths up front.
/// `level`: zlib's, 1 (fastest) to 9. `background`: compressed by a thread
/// of its own while the caller makes the next records (`out` is then called
/// from that thread, never from two at once; Add and Finish pass on what it
/// threw).
class PacketWriter {
 public:
  PacketWriter(const PacketHeader& header, uint64_t records, uint64_t textBytes,
               const SecretKey& secretKey, std::function<void(std::string_view)> out, int level = 6,
               bool background = false);
  ~PacketWriter();
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;
  void Add(const LeagueRecord& record) { Add(RecordView::Of(record)); }
  void Add(const RecordView& record);
  /// The signature and the end of the stream; PacketError when the records
  /// added are not those announced.
  void Finish();

 private:
  void Plain(std::string_view bytes);
  void Flush(bool last);
  PacketKind kind_;
  uint64_t plainLeft_ = 0;
  uint64_t recordsLeft_ = 0;
  // Signed bytes not yet hashed and compressed.
  std::string pending_;
  struct State;
  std::unique_ptr<State> state_;
};

/// The bytes a record's texts take, as PacketWriter counts them.
uint64_t RecordTextBytes(const LeagueRecord& record, PacketKind kind);

/// What the file says before its signature is checked: the signer's key (for
/// the look-up of who it claims to be) and the plain bytes. PacketError for
/// a bad size, a bad frame or an inflation past the bound.
struct SignedPlain {
  PublicKey signer{};
  std::string plain;
};
SignedPlain InflatePacket(std::string_view file, uint64_t mostPlain = kMostPlainBytes);
/// The most plain bytes a scores packet (one BBS's month) may hold.
inline constexpr uint64_t kMostScoresPlainBytes = 64u << 20;

/// Verifies the signature of `plain` under `key` and only then parses it.
/// PacketError for a bad signature, a malformed body or a field that is not
/// in its safe form.
Packet OpenPacket(const SignedPlain& signedPlain, const PublicKey& key);

/// What names a verified packet's plain bytes, in hex (its signature): two
/// packets of one sequence are the same packet when these agree.
std::string PlainDigest(std::string_view plain);

/// OpenPacket record by record: the signature is verified and the header
/// read by the constructor (PacketError as OpenPacket gives); Next gives the
/// records one at a time, each checked, and false after the last.
class PacketReader {
 public:
  PacketReader(const SignedPlain& signedPlain, const PublicKey& key);
  const PacketHeader& header() const { return header_; }
  uint64_t count() const { return count_; }
  bool Next(LeagueRecord& record);
  /// Next without copies: the texts lie in `signedPlain`.
  bool Next(RecordView& record);

 private:
  std::string_view body_;
  size_t pos_ = 0;
  uint64_t left_ = 0;
  uint64_t count_ = 0;
  PacketHeader header_;
};

/// True when `month` is YYYY-MM with a month 01-12.
bool ValidMonth(std::string_view month);
/// True for a date MM-DD-YYYY as the game stores it.
bool ValidDate(std::string_view date);
/// A name in the stored form: not empty, no control byte, no double quote.
bool SafeName(std::string_view name);
/// A word the game can show as a puzzle: 4 to 12 letters and blanks.
bool ShowableWord(std::string_view word);
/// A field that may reach a file name or a log line: printable ASCII, no
/// "/" or "\", no "..".
bool SafeField(std::string_view field);

}  // namespace tangloom::league
