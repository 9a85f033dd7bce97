// SPDX-License-Identifier: MIT
// The league's packet reader over arbitrary bytes: as a file from an inbound
// (frame, inflation, signature) and, signed with the target's own key so the
// parser behind the signature is reached, as a packet's body. A PacketError
// is the expected refusal; any other exception or a crash is a fault, and a
// body that parses must give only fields in their safe form.
#include <cstdint>
#include <exception>
#include <string>

#include "common/league_config.h"
#include "common/league_packet.h"
#include "fuzz/fuzz_support.h"

namespace tangloom::fuzz {
namespace {

using namespace tangloom::league;

struct FixedKey {
  FixedKey() {
    unsigned char seed[32] = {7};
    KeyPairFromSeed(seed, pub, sec);
  }
  PublicKey pub;
  SecretKey sec;
};

const FixedKey& Key() {
  static const FixedKey key;
  return key;
}

// The plain form of a packet whose body is `body`, before its signature.
std::string SignedFile(const std::string& body, char kind) {
  std::string plain("TGLP\x01", 5);
  plain += kind;
  plain += std::string(2, '\0');
  plain.append(reinterpret_cast<const char*>(Key().pub.data()), 32);
  const uint32_t size = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) plain += static_cast<char>((size >> (8 * i)) & 0xFF);
  plain += body;
  return plain;
}

void CheckParsed(const Packet& p, const std::string& bytes) {
  Check(SafeField(p.header.league) && SafeField(p.header.bbsName), "an unsafe header field", bytes);
  Check(ValidMonth(p.header.month), "a bad month passed", bytes);
  for (const LeagueRecord& r : p.records) {
    Check(SafeName(r.name) && ValidDate(r.date), "an unsafe record passed", bytes);
  }
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  using namespace tangloom::league;
  const std::string bytes = Bytes(data, size);
  try {
    try {
      const SignedPlain plain = InflatePacket(bytes, 1 << 20);
      CheckParsed(OpenPacket(plain, Key().pub), bytes);
    } catch (const PacketError&) {
    }
    for (const char kind : {'S', 'T', 'W'}) {
      SignedPlain plain;
      plain.signer = Key().pub;
      plain.plain = SignedFile(bytes, kind);
      try {
        plain.plain += SignatureFor(plain.plain, Key().sec);
        CheckParsed(OpenPacket(plain, Key().pub), bytes);
      } catch (const PacketError&) {
      }
    }
  } catch (const std::exception& e) {
    Fail(std::string("unexpected exception: ") + e.what(), bytes);
  }
  return 0;
}
