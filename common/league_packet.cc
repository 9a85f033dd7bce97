// SPDX-License-Identifier: MIT
#include "common/league_packet.h"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "common/game_files.h"
#include "common/league_config.h"

namespace tangloom::league {

namespace {

// Opens the file outside the compressed stream, while kPlainMagic opens the bytes inside it, so
// InflatePacket can refuse a foreign file before it starts zlib.
constexpr char kFileMagic[] = "TGLZ";
constexpr char kPlainMagic[] = "TGLP";
constexpr uint8_t kVersion = 1;
// Magic at 0, version at 4, three zero bytes, then the plain size at 8 as four little-endian
// bytes. This part is neither compressed nor covered by the signature.
constexpr size_t kFileHeader = 12;
// Magic, version, kind, reserved, key, body length.
constexpr size_t kPlainHeader = 4 + 1 + 1 + 2 + 32 + 4;
constexpr size_t kSignature = crypto_sign_BYTES;

// sodium_init returns 1 when the library is already up, so calling this before each use costs
// little and is not an error.
void InitSodium() {
  if (sodium_init() < 0) throw PacketError("libsodium cannot start");
}

// Low byte first, which is the order GetLE expects: 300 is written as 2C 01.
void PutU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The length goes in front as two bytes, so the size is checked before the cast, which would
// otherwise cut it and leave the reader out of step with the fields.
void PutText(std::string& out, std::string_view text) {
  if (text.size() > 0xFFFF) throw PacketError("a text too long for a packet");
  PutU16(out, static_cast<uint16_t>(text.size()));
  out += text;
}

// Starts at the highest byte and shifts down: for 2C 01, v is 1, then 1 * 256 + 44 = 300. The
// unsigned cast keeps bytes from 0x80 up from sign-extending over the rest. There is no bounds
// check here, so the caller must know that `width` bytes exist.
uint64_t GetLE(std::string_view bytes, size_t at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Reads the body field by field; every length is checked against what is left.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  uint64_t Number(int width) {
    Need(width);
    const uint64_t v = GetLE(body_, pos_, width);
    pos_ += width;
    return v;
  }
  std::string Text(size_t most) { return std::string(View(most)); }
  // The view points into the body and is valid only as long as those bytes are. The limit and the
  // remaining length are both checked before pos_ moves past the text.
  std::string_view View(size_t most) {
    const size_t size = Number(2);
    if (size > most) throw PacketError("a text longer than allowed");
    Need(size);
    const std::string_view text = body_.substr(pos_, size);
    pos_ += size;
    return text;
  }
  bool AtEnd() const { return pos_ == body_.size(); }
  size_t Left() const { return body_.size() - pos_; }

 private:
  void Need(size_t n) {
    // pos_ never exceeds the body's size, so the subtraction cannot wrap, whereas pos_ + n could
    // for a huge n.
    if (body_.size() - pos_ < n) throw PacketError("the body ends inside a field");
  }
  std::string_view body_;
  size_t pos_ = 0;
};

}  // namespace

// Uses libsodium's multi-part signing, which signs a hash of the message (Ed25519ph). The result
// differs from a crypto_sign_detached signature, so it must be checked with the multi-part calls,
// as Verify does.
std::string SignatureFor(std::string_view message, const SecretKey& secretKey) {
  crypto_sign_state state;
  crypto_sign_init(&state);
  crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size());
  unsigned char signature[kSignature];
  crypto_sign_final_create(&state, signature, nullptr, secretKey.data());
  return std::string(reinterpret_cast<const char*>(signature), kSignature);
}

namespace {

// Copies kSignature bytes without looking at the size of `signature`, so the caller must pass at
// least that many.
bool Verify(std::string_view message, std::string_view signature, const PublicKey& key) {
  crypto_sign_state state;
  crypto_sign_init(&state);
  crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size());
  std::array<unsigned char, kSignature> sig{};
  std::memcpy(sig.data(), signature.data(), kSignature);
  return crypto_sign_final_verify(&state, sig.data(), key.data()) == 0;
}

// Applies the text rules for the packet's kind to one decoded record. For kWords, `name` carries
// the word and `bbs` its category, and address and score are left unchecked.
void CheckRecord(const RecordView& r, PacketKind kind) {
  if (kind == PacketKind::kWords) {
    if (!ShowableWord(r.name)) throw PacketError("a word the game could not show");
    if (!SafeName(r.bbs) || r.bbs.size() > kMostFieldBytes) {
      throw PacketError("a category not in its stored form");
    }
    if (!ValidDate(r.date)) throw PacketError("a date that is not MM-DD-YYYY");
    return;
  }
  // Standings records bring their own address and BBS name, so these are checked here. For
  // kScores, Next fills them from the header, which the PacketReader constructor has already
  // checked.
  const bool standings = kind == PacketKind::kStandings;
  if (!SafeName(r.name)) throw PacketError("a player name not in its stored form");
  if (!ValidDate(r.date)) throw PacketError("a date that is not MM-DD-YYYY");
  FtnAddress address;
  if (standings && (!ParseAddress(r.address, address) || !SafeField(r.bbs))) {
    throw PacketError("an address or BBS name not in its safe form");
  }
}

}  // namespace

void MakeKeyPair(PublicKey& publicKey, SecretKey& secretKey) {
  InitSodium();
  crypto_sign_keypair(publicKey.data(), secretKey.data());
}

// `seed` must point to 32 bytes. The same seed gives the same pair each time, which is why storing
// the seed is enough to restore the key.
void KeyPairFromSeed(const unsigned char* seed, PublicKey& publicKey, SecretKey& secretKey) {
  InitSodium();
  crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed);
}

std::string HexText(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// The text must have exactly two digits a byte, in either letter case: "1F" gives hi 1 and lo 15,
// so 31. On a bad digit the bytes before it have already been written, so `bytes` is not to be
// used after false.
bool ReadHex(std::string_view text, unsigned char* bytes, size_t size) {
  if (text.size() != 2 * size) return false;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < size; ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

// Returns the trailing signature as 128 hex digits, or an empty string when there is no room for
// one. It does not check the signature, so the digest identifies a packet only after PacketReader
// has accepted it.
std::string PlainDigest(std::string_view plain) {
  // Ed25519 signs deterministically: one key signs one message one way only,
  // so the signature names the signed bytes without another pass over them.
  if (plain.size() < kSignature) return "";
  return HexText(reinterpret_cast<const unsigned char*>(plain.data() + plain.size() - kSignature),
                 kSignature);
}

bool ValidMonth(std::string_view month) {
  if (month.size() != 7 || month[4] != '-') return false;
  // Position 4 is the dash, already checked. The digits must be confirmed before the arithmetic
  // below, which assumes them: "2024-13" passes this loop and then fails on m = 13.
  for (size_t i : {0, 1, 2, 3, 5, 6}) {
    if (month[i] < '0' || month[i] > '9') return false;
  }
  const int m = (month[5] - '0') * 10 + (month[6] - '0');
  return m >= 1 && m <= 12;
}

// Checks the shape and the ranges 1-12 and 1-31, without regard to the length of the particular
// month or to the year's value.
bool ValidDate(std::string_view date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  const int m = (date[0] - '0') * 10 + (date[1] - '0');
  const int d = (date[3] - '0') * 10 + (date[4] - '0');
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

bool SafeName(std::string_view name) {
  if (name.empty() || name.size() > kMostNameBytes || name.front() == ' ' || name.back() == ' ') {
    return false;
  }
  // As StoredText leaves it: no control byte, no double quote.
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the `< 0x20` test. The
    // cast lets such letters through.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"') return false;
  }
  return true;
}

// Accepts letters and inner spaces. Digits, punctuation and bytes beyond ASCII are refused, as is
// a space at either end.
bool ShowableWord(std::string_view word) {
  if (word.size() < kShortestWord || word.size() > kLongestWord || word.front() == ' ' ||
      word.back() == ' ') {
    return false;
  }
  for (const char c : word) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ')) return false;
  }
  return true;
}

// Limits the text to printable ASCII without slashes, quotes or "..", so it cannot bring a path
// separator or a step to the parent directory with it. Single dots and spaces pass.
bool SafeField(std::string_view field) {
  if (field.empty() || field.size() > kMostFieldBytes) return false;
  for (const char c : field) {
    if (c < 0x20 || c > 0x7E || c == '/' || c == '\\' || c == '"') return false;
  }
  return field.find("..") == std::string_view::npos;
}

namespace {
// The plain bytes go to zlib in pieces of this size: a few of them are all
// a writer holds, whatever the size of the table.
constexpr size_t kPiece = 1 << 18;
}  // namespace

// What the writer shares with its threads. The mutex guards the two queues, `spare`, the flags
// `last`, `signed_` and `stop`, and `failure`. `sign` and `z` have no lock: once the threads run,
// the hasher alone uses the first and the compressor alone the second, until both are joined.
struct PacketWriter::State {
  explicit State(const SecretKey& secretKey) : key(secretKey) {}
  // A reference, not a copy: the caller's key must outlive the writer, since it is read again when
  // the signature is made at the end.
  const SecretKey& key;
  crypto_sign_state sign;
  // Zeroed so that deflateInit finds null allocator pointers and takes zlib's own.
  z_stream z{};
  // Called from the compressor thread in background mode, apart from the file header, and the
  // header pieces if they fill the buffer, which go out before that thread starts.
  std::function<void(std::string_view)> out;
  std::string chunk;
  // In the background one thread hashes the pieces and the next compresses
  // them, each taking them in order from the one before.
  bool background = false;
  std::thread hasher;
  std::thread compressor;
  std::mutex mutex;
  // One condition serves the writer and both threads, which wait for different things, so
  // notify_all is needed: notify_one could wake a waiter that cannot go on.
  std::condition_variable changed;
  std::deque<std::string> toHash;
  std::deque<std::string> toCompress;
  // Emptied strings kept for their capacity, so Flush can reuse a buffer instead of allocating one
  // for the next piece.
  std::vector<std::string> spare;
  bool last = false;     // every piece is handed over
  bool signed_ = false;  // the signature is handed to the compressor
  bool stop = false;
  std::exception_ptr failure;

  // Feeds one piece to zlib and passes on whatever comes out. `out` gets a view of `chunk`, which
  // the next round overwrites, so it must use or copy the bytes before it returns.
  void Deflate(std::string_view bytes, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    chunk.resize(kPiece);
    int status = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = static_cast<uInt>(chunk.size());
      status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR) throw PacketError("zlib cannot compress the packet");
      const size_t made = chunk.size() - z.avail_out;
      if (made > 0) out(std::string_view(chunk.data(), made));
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  void Hash(std::string_view piece) {
    crypto_sign_update(&sign, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  }

  // Closes the hash state, so it may be called once, after the last piece. The signature itself is
  // compressed but not hashed.
  std::string Signature() {
    unsigned char signature[kSignature];
    crypto_sign_final_create(&sign, signature, nullptr, key.data());
    return std::string(reinterpret_cast<const char*>(signature), kSignature);
  }

  // A piece of the signed bytes, without the threads.
  void Take(std::string_view piece) {
    Hash(piece);
    Deflate(piece, Z_NO_FLUSH);
  }

  // After the last piece, without the threads: the signature, then the end
  // of the stream.
  void End() { Deflate(Signature(), Z_FINISH); }

  // An exception leaving a thread's function would end the program. It is stored instead, the
  // first one winning, and the waiters are woken to see it; Flush rethrows it on the caller's
  // thread.
  template <typename Body>
  void Guarded(Body body) {
    try {
      body();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
      changed.notify_all();
    }
  }

  // Pieces must be hashed in the order they were written, as the signature depends on it. One
  // thread and a first-in, first-out queue keep that order.
  void RunHasher() {
    Guarded([&] {
      for (;;) {
        std::string piece;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stop || failure || last || !toHash.empty(); });
          if (stop || failure) return;
          // With neither stop nor failure set, an empty queue here means `last` is set. Testing
          // the queue rather than `last` lets the remaining pieces drain first.
          if (toHash.empty()) break;
          piece = std::move(toHash.front());
          toHash.pop_front();
        }
        changed.notify_all();
        // Done without the lock, so the writer can queue the next piece and the compressor can
        // fetch one meanwhile.
        Hash(piece);
        std::unique_lock<std::mutex> lock(mutex);
        // Holds the hasher back when compression is slower, so that pieces do not pile up between
        // the two threads.
        changed.wait(lock, [&] { return stop || failure || toCompress.size() < 2; });
        if (stop || failure) return;
        toCompress.push_back(std::move(piece));
        lock.unlock();
        changed.notify_all();
      }
      std::string signature = Signature();
      {
        std::lock_guard<std::mutex> lock(mutex);
        // The signature skips the wait for room, so the queue may briefly hold three entries.
        // `signed_` is set under the same lock, so the compressor cannot see the flag without the
        // signature being queued.
        toCompress.push_back(std::move(signature));
        signed_ = true;
      }
      changed.notify_all();
    });
  }

  void RunCompressor() {
    Guarded([&] {
      for (;;) {
        std::string piece;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stop || failure || signed_ || !toCompress.empty(); });
          if (stop || failure) return;
          if (toCompress.empty()) break;
          piece = std::move(toCompress.front());
          toCompress.pop_front();
        }
        changed.notify_all();
        Deflate(piece, Z_NO_FLUSH);
        // clear() keeps the capacity, which is what makes the string worth handing back through
        // `spare`.
        piece.clear();
        std::lock_guard<std::mutex> lock(mutex);
        spare.push_back(std::move(piece));
      }
      // Reached once the signature has been compressed and the queue is empty. It has no input
      // left and just closes the zlib stream.
      Deflate({}, Z_FINISH);
    });
  }

  // Both Flush(true) and the destructor call this. joinable() makes the second call, or a writer
  // without threads, do nothing.
  void Join() {
    if (hasher.joinable()) hasher.join();
    if (compressor.joinable()) compressor.join();
  }
};

// The sum of this over the records is the `textBytes` that PacketWriter must be told. It must
// count the same texts that Add writes, or Add or Finish will throw.
uint64_t RecordTextBytes(const LeagueRecord& r, PacketKind kind) {
  uint64_t bytes = r.name.size() + r.date.size();
  if (WideRecords(kind)) bytes += r.address.size() + r.bbs.size();
  return bytes;
}

PacketWriter::PacketWriter(const PacketHeader& h, uint64_t records, uint64_t textBytes,
                           const SecretKey& secretKey, std::function<void(std::string_view)> out,
                           int level, bool background)
    : kind_(h.kind), recordsLeft_(records), state_(std::make_unique<State>(secretKey)) {
  // The sizes stand in the headers, ahead of the records, so the caller announces the record count
  // and text bytes up front. That lets the packet stream out without being held whole.
  InitSodium();
  state_->out = std::move(out);
  std::string fields;
  PutText(fields, h.league);
  PutText(fields, h.from);
  PutText(fields, h.to);
  PutU64(fields, h.sequence);
  PutText(fields, h.month);
  PutU64(fields, h.created);
  PutText(fields, h.bbsName);
  PutU32(fields, static_cast<uint32_t>(records));
  // Bytes a record takes besides its texts: two per length, four for the score, one for the flag.
  // Four texts make 8 + 4 + 1 = 13, two make 4 + 4 + 1 = 9. A change to Add's layout must be
  // matched here.
  const uint64_t fixed = WideRecords(kind_) ? 13 : 9;
  const uint64_t body = fields.size() + records * fixed + textBytes;
  const uint64_t plain = kPlainHeader + body + kSignature;
  // Also covers the 32-bit casts of the count above and the sizes below. It stands before the
  // first call of `out`, so a refused packet leaves no output.
  if (records > 0xFFFFFFFFu || plain > kMostPlainBytes)
    throw PacketError("a packet larger than allowed");
  // From here a countdown: Plain and Add subtract what they write, and Finish expects exactly the
  // signature's size to remain.
  plainLeft_ = plain;
  std::string file(kFileMagic, 4);
  file += static_cast<char>(kVersion);
  file.append(3, '\0');
  PutU32(file, static_cast<uint32_t>(plain));
  state_->out(file);
  crypto_sign_init(&state_->sign);
  if (deflateInit(&state_->z, level) != Z_OK) throw PacketError("zlib cannot start");
  // The extra room lets a typical last record overshoot the piece size without making the buffer
  // grow.
  pending_.reserve(kPiece + 512);
  std::string head(kPlainMagic, 4);
  head += static_cast<char>(kVersion);
  head += static_cast<char>(h.kind);
  PutU16(head, 0);
  // The public half of an Ed25519 secret key is its second 32 bytes.
  head.append(reinterpret_cast<const char*>(secretKey.data()) + 32, 32);
  PutU32(head, static_cast<uint32_t>(body));
  Plain(head);
  Plain(fields);
  // The threads start after the hash state, zlib and the header are set up, so those steps need no
  // lock. They hold a plain pointer to the state, which the destructor keeps valid by joining them
  // first.
  if (background) {
    state_->background = true;
    state_->hasher = std::thread([s = state_.get()] { s->RunHasher(); });
    state_->compressor = std::thread([s = state_.get()] { s->RunCompressor(); });
  }
}

PacketWriter::~PacketWriter() {
  State& s = *state_;
  {
    // Set under the lock so that a thread between testing its condition and falling asleep cannot
    // miss it. Without Finish, queued pieces are dropped and the output stays incomplete.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stop = true;
  }
  s.changed.notify_all();
  s.Join();
  // Must follow Join, as the compressor may still be inside deflate until then.
  deflateEnd(&s.z);
}

// Writes one record straight into the pending buffer. Records carry the fields in the order
// PacketReader::Next reads them: address and BBS name if wide, then name, score, flag and date.
void PacketWriter::Add(const RecordView& r) {
  if (recordsLeft_ == 0) throw PacketError("more records than announced");
  --recordsLeft_;
  const bool wide = WideRecords(kind_);
  for (const std::string_view t : {r.address, r.bbs, r.name, r.date}) {
    if (t.size() > 0xFFFF) throw PacketError("a text too long for a packet");
  }
  // For a wide record with texts of 5, 4, 3 and 10 bytes this is 4 + 9 + 2 + 3 + 4 + 1 + 2 + 10 =
  // 35, which equals the announced 13 + 22.
  const size_t size = (wide ? 4 + r.address.size() + r.bbs.size() : 0) + 2 + r.name.size() + 4 + 1 +
                      2 + r.date.size();
  if (size > plainLeft_) throw PacketError("records longer than announced");
  plainLeft_ -= size;
  const size_t at = pending_.size();
  pending_.resize(at + size);
  // `p` points into pending_, so nothing may resize that string until the record is complete.
  char* p = pending_.data() + at;
  auto text = [&p](std::string_view t) {
    *p++ = static_cast<char>(t.size() & 0xFF);
    *p++ = static_cast<char>(t.size() >> 8);
    std::memcpy(p, t.data(), t.size());
    p += t.size();
  };
  if (wide) {
    text(r.address);
    text(r.bbs);
  }
  text(r.name);
  // Unsigned, so that the shifts work on the plain bit pattern: -2 goes out as FE FF FF FF and
  // Next casts it back.
  const auto score = static_cast<uint32_t>(r.score);
  for (int i = 0; i < 4; ++i) *p++ = static_cast<char>((score >> (8 * i)) & 0xFF);
  *p++ = static_cast<char>(r.leagueWords ? 1 : 0);
  text(r.date);
  if (pending_.size() >= kPiece) Flush(false);
}

void PacketWriter::Plain(std::string_view bytes) {
  if (bytes.size() > plainLeft_) throw PacketError("records longer than announced");
  plainLeft_ -= bytes.size();
  pending_ += bytes;
  if (pending_.size() >= kPiece) Flush(false);
}

// Hands what is pending on to be hashed and compressed (by the thread, if any).
void PacketWriter::Flush(bool last) {
  State& s = *state_;
  if (!s.background) {
    s.Take(pending_);
    pending_.clear();
    if (last) s.End();
    return;
  }
  std::unique_lock<std::mutex> lock(s.mutex);
  // Two pieces waiting at most: the memory stays a few pieces.
  s.changed.wait(lock, [&] { return s.failure || s.toHash.size() < 2; });
  // A failure in either thread surfaces here, at a later Add or at Finish, not at the call whose
  // piece caused it.
  if (s.failure) std::rethrow_exception(s.failure);
  s.toHash.push_back(std::move(pending_));
  // A moved-from string has no specified content, so it gets a fresh value before a spare buffer
  // may replace it.
  pending_ = std::string();
  if (!s.spare.empty()) {
    pending_ = std::move(s.spare.back());
    s.spare.pop_back();
  }
  pending_.clear();
  // Set under the same lock as the push, so the hasher cannot take the queue for finished while
  // the final piece is still to come.
  if (last) s.last = true;
  lock.unlock();
  s.changed.notify_all();
  if (last) {
    s.Join();
    // The threads have ended, so `failure` can be read without the lock. This catches errors
    // raised after the last piece was queued.
    if (s.failure) std::rethrow_exception(s.failure);
  }
}

// Must follow the last announced record; it adds the signature and ends the stream. The remaining
// count then drops to zero, so a second call throws.
void PacketWriter::Finish() {
  if (recordsLeft_ != 0 || plainLeft_ != kSignature) {
    throw PacketError("records other than announced");
  }
  plainLeft_ = 0;
  Flush(true);
}

std::string EncodePacket(const Packet& packet, const SecretKey& secretKey) {
  // A first pass over the records, because the writer needs the total before it takes the first
  // one.
  uint64_t text = 0;
  for (const LeagueRecord& r : packet.records) text += RecordTextBytes(r, packet.header.kind);
  std::string file;
  PacketWriter writer(packet.header, packet.records.size(), text, secretKey,
                      [&](std::string_view bytes) { file += bytes; });
  for (const LeagueRecord& r : packet.records) writer.Add(r);
  writer.Finish();
  return file;
}

// Undoes the compression and checks sizes and magics, but not the signature: the result is still
// unproven until PacketReader has verified it.
SignedPlain InflatePacket(std::string_view file, uint64_t mostPlain) {
  if (file.size() > kMostPacketBytes) throw PacketError("larger than a packet may be");
  if (file.size() < kFileHeader || std::memcmp(file.data(), kFileMagic, 4) != 0) {
    throw PacketError("not a league packet");
  }
  if (static_cast<uint8_t>(file[4]) != kVersion) throw PacketError("an unknown packet version");
  const uint64_t plainSize = GetLE(file, 8, 4);
  if (plainSize > mostPlain) throw PacketError("declares more bytes than a packet may hold");
  // Also guarantees that the fixed offsets read at the end, up to the signer's key, lie inside the
  // plain bytes.
  if (plainSize < kPlainHeader + kSignature) throw PacketError("declares too few bytes");

  SignedPlain out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw PacketError("zlib cannot start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + kFileHeader));
  z.avail_in = static_cast<uInt>(file.size() - kFileHeader);
  // The plain bytes grow as they come, never past the declared size: a
  // stream that inflates further stops there and is refused, and a size
  // declared but never delivered costs no memory.
  int status = Z_OK;
  uint64_t produced = 0;
  while (status == Z_OK) {
    // All declared bytes can be out before zlib has read the stream's closing checksum. One more
    // call with a single spare byte tells the cases apart: either the stream ends, or the byte
    // gets filled and the size was understated.
    if (produced == plainSize) {
      // Room is full: the stream must end here.
      char probe;
      z.next_out = reinterpret_cast<Bytef*>(&probe);
      z.avail_out = 1;
      status = inflate(&z, Z_NO_FLUSH);
      if (z.avail_out == 0) {
        inflateEnd(&z);
        throw PacketError("inflates past its declared size");
      }
      break;
    }
    // Room is offered in steps of at most 1 MiB: a declared 2,500,000 bytes, if each step fills,
    // takes 1,048,576 twice and then 402,848.
    const uint64_t room = std::min<uint64_t>(plainSize - produced, 1 << 20);
    out.plain.resize(produced + room);
    z.next_out = reinterpret_cast<Bytef*>(out.plain.data() + produced);
    z.avail_out = static_cast<uInt>(room);
    status = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    // Cuts the string back to what was really produced, so a step that was not filled leaves no
    // padding behind.
    out.plain.resize(produced);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  const bool trailing = z.avail_in != 0;
  inflateEnd(&z);
  if (status != Z_STREAM_END) throw PacketError("a broken zlib stream");
  if (produced != plainSize) throw PacketError("inflates short of its declared size");
  if (trailing) throw PacketError("bytes after the zlib stream");
  if (std::memcmp(out.plain.data(), kPlainMagic, 4) != 0 ||
      static_cast<uint8_t>(out.plain[4]) != kVersion) {
    throw PacketError("not a league packet inside");
  }
  // The signer the packet claims, at offset 8 of the plain header. PacketReader compares the same
  // bytes with the key that verified the signature.
  std::memcpy(out.signer.data(), out.plain.data() + 8, 32);
  return out;
}

// Keeps a view into `signedPlain`, which must therefore outlive the reader and the views it hands
// out.
PacketReader::PacketReader(const SignedPlain& signedPlain, const PublicKey& key) {
  InitSodium();
  const std::string_view plain = signedPlain.plain;
  if (plain.size() < kPlainHeader + kSignature) throw PacketError("too short");
  const std::string_view message = plain.substr(0, plain.size() - kSignature);
  if (!Verify(message, plain.substr(message.size()), key)) {
    throw PacketError("the signature does not verify");
  }
  // Signed by `key`: the fields may now be read, each still checked.
  if (std::memcmp(plain.data() + 8, key.data(), 32) != 0) {
    throw PacketError("names a signer other than its key");
  }
  const uint64_t bodySize = GetLE(plain, kPlainHeader - 4, 4);
  if (bodySize != message.size() - kPlainHeader) throw PacketError("a body of the wrong length");
  const auto kind = static_cast<PacketKind>(plain[5]);
  // The cast by itself accepts values that name no kind, so the comparison is what rejects them.
  if (kind != PacketKind::kScores && kind != PacketKind::kStandings && kind != PacketKind::kWords) {
    throw PacketError("an unknown packet kind");
  }
  body_ = message.substr(kPlainHeader);
  BodyReader in(body_);
  PacketHeader& h = header_;
  h.kind = kind;
  // The order and widths of these reads must mirror the writer's constructor, since the body
  // carries no field names.
  h.league = in.Text(kMostFieldBytes);
  h.from = in.Text(kMostFieldBytes);
  h.to = in.Text(kMostFieldBytes);
  h.sequence = in.Number(8);
  h.month = in.Text(kMostFieldBytes);
  h.created = in.Number(8);
  h.bbsName = in.Text(kMostFieldBytes);
  FtnAddress from, to;
  if (!SafeField(h.league) || !ParseAddress(h.from, from) ||
      !(h.to == "*" || ParseAddress(h.to, to)) || !SafeField(h.bbsName)) {
    throw PacketError("a header field not in its safe form");
  }
  if (!ValidMonth(h.month)) throw PacketError("a month that is not YYYY-MM");
  left_ = in.Number(4);
  count_ = left_;
  // Each record takes at least its lengths and its score.
  if (left_ > in.Left() / (WideRecords(kind) ? 15 : 11)) {
    throw PacketError("more records than bytes");
  }
  pos_ = body_.size() - in.Left();
}

// Decodes the record at pos_ without copying its texts; the views last no longer than the reader
// and its plain bytes. At the end it insists that no bytes remain, so a caller must read until
// false to have that checked.
bool PacketReader::Next(RecordView& r) {
  BodyReader in(body_.substr(pos_));
  if (left_ == 0) {
    if (!in.AtEnd()) throw PacketError("bytes after the last record");
    return false;
  }
  --left_;
  const bool wide = WideRecords(header_.kind);
  if (wide) {
    r.address = in.View(kMostFieldBytes);
    r.bbs = in.View(kMostFieldBytes);
  } else {
    // Narrow records leave out what they share with the whole packet, so the sender's address and
    // BBS name are filled in from the header.
    r.address = header_.from;
    r.bbs = header_.bbsName;
  }
  r.name = in.View(kMostNameBytes);
  r.score = static_cast<int32_t>(static_cast<uint32_t>(in.Number(4)));
  const uint64_t flags = in.Number(1);
  if (flags > 1) throw PacketError("unknown record flags");
  r.leagueWords = flags == 1;
  r.date = in.View(kMostFieldBytes);
  CheckRecord(r, header_.kind);
  pos_ = body_.size() - in.Left();
  return true;
}

// Copies the texts, so the record may outlive the reader. At the end `r` is left as it was.
bool PacketReader::Next(LeagueRecord& r) {
  RecordView v;
  if (!Next(v)) return false;
  r.address.assign(v.address);
  r.bbs.assign(v.bbs);
  r.name.assign(v.name);
  r.score = v.score;
  r.date.assign(v.date);
  r.leagueWords = v.leagueWords;
  return true;
}

// Holds the records in memory all at once. Any bad record throws out of the loop, so the caller
// gets a complete packet or none.
Packet OpenPacket(const SignedPlain& signedPlain, const PublicKey& key) {
  PacketReader reader(signedPlain, key);
  Packet packet;
  packet.header = reader.header();
  packet.records.reserve(reader.count());
  LeagueRecord r;
  while (reader.Next(r)) packet.records.push_back(r);
  return packet;
}

}  // namespace tangloom::league
