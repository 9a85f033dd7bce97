// SPDX-License-Identifier: MIT
#include "common/league_packet.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/league_config.h"

namespace tangloom::league {
namespace {

// Signs and compresses small packets held in memory, then takes them back through InflatePacket
// and OpenPacket in that order, as the second works on the plain bytes the first gives. The
// refusal tests damage the file, the plain bytes or the fields before signing, and look at the
// PacketError text. Keys are made afresh in the tests that need them, so no test leans on another.
// Addresses, their file names and the writer's compressing thread are covered as well.
struct Keys {
  Keys() { MakeKeyPair(pub, sec); }
  PublicKey pub;
  SecretKey sec;
};

// The records leave address and BBS name empty because a scores packet does not carry them; the
// reader fills them in from the header. The negative score and the single quotes are values that
// must survive the trip.
Packet Sample() {
  Packet p;
  p.header = {PacketKind::kScores, "TGL",      "21:1/200@fsxnet", "21:1/100@fsxnet", 7,
              "2027-01",           1798934400, "Member One"};
  p.records = {{"", "", "Ann Smith", 1500, "01-02-2027"}, {"", "", "Bo 'Q'", -20, "01-03-2027"}};
  return p;
}

// An empty result means no PacketError was thrown. Any other exception passes through and fails
// the test, so a crash of another kind is not taken for a refusal.
std::string Error(const std::function<void()>& f) {
  try {
    f();
  } catch (const PacketError& e) {
    return e.what();
  }
  return "";
}

TEST(LeaguePacket, ARoundTripKeepsEveryFieldAndTheSenderOfEachRecord) {
  Keys k;
  const std::string file = EncodePacket(Sample(), k.sec);
  EXPECT_EQ(file.substr(0, 5), std::string("TGLZ\x01", 5));
  const SignedPlain plain = InflatePacket(file);
  EXPECT_EQ(plain.signer, k.pub);
  const Packet back = OpenPacket(plain, k.pub);
  EXPECT_EQ(back.header.from, "21:1/200@fsxnet");
  EXPECT_EQ(back.header.sequence, 7u);
  EXPECT_EQ(back.header.month, "2027-01");
  EXPECT_EQ(back.header.created, 1798934400u);
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[1].name, "Bo 'Q'");
  EXPECT_EQ(back.records[1].score, -20);
  EXPECT_EQ(back.records[1].bbs, "Member One");
  EXPECT_EQ(back.records[0].address, "21:1/200@fsxnet");
}

// Every byte of the plain form flipped in turn: the signature or the frame
// refuses each one, and nothing is parsed.
TEST(LeaguePacket, EveryFlippedPlainByteIsRefused) {
  Keys k;
  const SignedPlain good = InflatePacket(EncodePacket(Sample(), k.sec));
  for (size_t i = 0; i < good.plain.size(); ++i) {
    SignedPlain bad = good;
    // XOR with a nonzero mask changes any byte, so no pass tests an intact packet: the kind 'S'
    // (0x53) becomes 's' (0x73), the version 1 becomes 0x21.
    bad.plain[i] ^= 0x20;
    EXPECT_NE(Error([&] { OpenPacket(bad, k.pub); }), "") << "byte " << i;
  }
}

TEST(LeaguePacket, BrokenFilesAreRefusedWithTheirReason) {
  Keys k, other;
  const std::string file = EncodePacket(Sample(), k.sec);
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  std::string flipped = file;
  flipped[file.size() / 2] ^= 1;
  std::string declaresMore = file;
  // The length fills bytes 8 to 11, low byte first, so this is its top byte: the file now declares
  // at least 0x7f000000 (2130706432) bytes against a bound of 1073741824.
  declaresMore[11] = '\x7f';  // a plain length past the bound
  const Case cases[] = {
      {"empty", "", "not a league packet"},
      {"truncated", file.substr(0, file.size() - 5), "a broken zlib stream"},
      {"header only", file.substr(0, 12), "a broken zlib stream"},
      {"trailing bytes", file + "x", "bytes after the zlib stream"},
      {"version 2", std::string("TGLZ\x02", 5) + file.substr(5), "an unknown packet version"},
      {"declares past the bound", declaresMore, "declares more bytes than a packet may hold"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Error([&] { InflatePacket(c.bytes); }), c.error) << c.what;
  }
  // A flipped compressed byte breaks the stream or the signature.
  EXPECT_NE(Error([&] { OpenPacket(InflatePacket(flipped), k.pub); }), "");
  // The file is intact and names its own signer, so this refusal comes from the key passed in
  // alone.
  EXPECT_EQ(Error([&] { OpenPacket(InflatePacket(file), other.pub); }),
            "the signature does not verify");
}

TEST(LeaguePacket, ACompressedBombStopsAtItsDeclaredSize) {
  // 64 MB of zeros in about 64 KB, declared as a small packet.
  const std::string zeros(64u << 20, '\0');
  // compress2 takes the room in `size` and puts the real length back there, hence the resize below
  // before the stream is used.
  uLongf size = compressBound(zeros.size());
  std::string z(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &size,
                      reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9),
            Z_OK);
  z.resize(size);
  // The explicit lengths keep the zero bytes, at which a plain literal would end. The declared
  // length 00 10 00 00 is 4096, far below the 67108864 bytes the stream holds, and above the bound
  // of 1000 used in the second check.
  std::string file = std::string("TGLZ\x01\0\0\0", 8) + std::string("\x00\x10\x00\x00", 4) + z;
  EXPECT_EQ(Error([&] { InflatePacket(file); }), "inflates past its declared size");
  EXPECT_EQ(Error([&] { InflatePacket(file, 1000); }),
            "declares more bytes than a packet may hold");
}

TEST(LeaguePacket, FieldsOutOfTheirSafeFormAreRefusedAfterTheSignature) {
  Keys k;
  struct Case {
    const char* what;
    std::function<void(Packet&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"dot dot in the league", [](Packet& p) { p.header.league = "../x"; },
       "a header field not in its safe form"},
      {"slash in the sender", [](Packet& p) { p.header.from = "21:1/200/../x"; },
       "a header field not in its safe form"},
      {"month", [](Packet& p) { p.header.month = "2027-13"; }, "a month that is not YYYY-MM"},
      {"control byte in a name", [](Packet& p) { p.records[0].name = "Ann\x1b[2J"; },
       "a player name not in its stored form"},
      {"double quote in a name", [](Packet& p) { p.records[0].name = "A\"B"; },
       "a player name not in its stored form"},
      {"date", [](Packet& p) { p.records[0].date = "2027-01-02"; },
       "a date that is not MM-DD-YYYY"},
  };
  for (const Case& c : cases) {
    Packet p = Sample();
    c.change(p);
    // The bad field is signed like any other, so the signature verifies and the refusal has to
    // come from the parsing behind it.
    const std::string file = EncodePacket(p, k.sec);
    EXPECT_EQ(Error([&] { OpenPacket(InflatePacket(file), k.pub); }), c.error) << c.what;
  }
}

TEST(LeagueAddress, AddressesAndTheirOutboundNames) {
  LeagueConfig c;
  c.outbound = "/out";
  c.defaultZone = 21;
  struct Case {
    const char* text;
    bool valid;
    const char* base;
  };
  // Net and node are four hex digits each: 1/100 gives 0001 and 0064, 5020/1042 gives 139c and
  // 0412. Zone 2 is not the default 21, so its folder gets the suffix .002. Net 70000 is refused
  // as it does not fit 16 bits.
  const Case cases[] = {
      {"21:1/100@fsxnet", true, "/out/00010064"},
      {"21:1/100.2", true, "/out/00010064.pnt/00000002"},
      {"2:5020/1042", true, "/out.002/139c0412"},
      {"21:1/100@fs/x", false, ""},
      {"21:1", false, ""},
      {"21:70000/1", false, ""},
      {"x:1/1", false, ""},
  };
  for (const Case& k : cases) {
    FtnAddress a;
    ASSERT_EQ(ParseAddress(k.text, a), k.valid) << k.text;
    if (k.valid) {
      EXPECT_EQ(OutboundBase(c, a), k.base) << k.text;
    }
  }
  FtnAddress a;
  ASSERT_TRUE(ParseAddress("21:1/100.2@fsxnet", a));
  EXPECT_EQ(PacketFileName("TGL", a, 42), "tgl-tgl-21_1_100_2-42.tgl");
  EXPECT_TRUE(IsPacketFileName("tgl-tgl-21_1_100_2-42.tgl"));
  EXPECT_FALSE(IsPacketFileName("00010064.pkt"));
  EXPECT_FALSE(IsPacketFileName("tgl-../x.tgl"));
}

}  // namespace
}  // namespace tangloom::league

namespace tangloom::league {
namespace {

// A standings table of many pieces, written with the compressing thread and
// without: the same bytes, readable back; a failure of the output in that
// thread reaches the caller, and a writer given up midway stops its thread.
TEST(LeaguePacket, ACompressingThreadWritesTheSameBytesAndPassesOnItsFailure) {
  Keys k;
  PacketHeader h{PacketKind::kStandings, "TGL", "21:1/100", "*", 9, "2027-01", 1798934400, "Hub"};
  std::vector<LeagueRecord> records;
  uint64_t text = 0;
  for (int i = 0; i < 40000; ++i) {
    records.push_back({"21:1/" + std::to_string(200 + i % 7), "BBS " + std::to_string(i % 7),
                       "Player " + std::to_string(i), 100000 - i, "01-02-2027", i % 3 == 0});
    // The writer wants the record count and the text bytes before the first Add, so the whole
    // table is built and summed first.
    text += RecordTextBytes(records.back(), h.kind);
  }
  // The writer lives only inside this lambda. With `upTo` below the record count Finish is
  // skipped, and the destructor runs on a writer still waiting for records.
  auto write = [&](bool background, std::function<void(std::string_view)> out, size_t upTo) {
    PacketWriter writer(h, records.size(), text, k.sec, std::move(out), 1, background);
    for (size_t i = 0; i < upTo; ++i) writer.Add(records[i]);
    if (upTo == records.size()) writer.Finish();
  };
  std::string inline_, threaded;
  write(
      false, [&](std::string_view b) { inline_ += b; }, records.size());
  write(
      true, [&](std::string_view b) { threaded += b; }, records.size());
  // Whole files can be compared because the header, its creation time included, the key and the
  // level are the same, and an Ed25519 signature is deterministic.
  EXPECT_EQ(threaded, inline_);
  const Packet back = OpenPacket(InflatePacket(threaded), k.pub);
  ASSERT_EQ(back.records.size(), records.size());
  EXPECT_EQ(back.records[39999].name, "Player 39999");
  // 39999 is a multiple of 3, so the last record carries the flag.
  EXPECT_TRUE(back.records[39999].leagueWords);

  // Counted in the compressing thread without a lock, which holds because the writer never calls
  // its output twice at once. The throw surfaces in the caller from Add or Finish.
  size_t calls = 0;
  EXPECT_THROW(write(
                   true,
                   [&](std::string_view) {
                     if (++calls == 3) throw std::runtime_error("disk full");
                   },
                   records.size()),
               std::runtime_error);
  // Given up after half the records: the destructor ends the thread.
  std::string half;
  write(
      true, [&](std::string_view b) { half += b; }, records.size() / 2);
  // `half` is read only after write has returned, when the destructor has ended the thread that
  // appends to it.
  EXPECT_LT(half.size(), inline_.size());
}

}  // namespace
}  // namespace tangloom::league
