// SPDX-License-Identifier: MIT
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tangloom {
namespace {

// Kept as char, not int: a value such as 255 in a braced std::string would be a narrowing error
// where char is signed.
constexpr char IAC = '\xFF', DONT = '\xFE', DO = '\xFD', WONT = '\xFC', WILL = '\xFB', SB = '\xFA',
               SE = '\xF0', NOP = '\xF1', GA = '\xF9';
constexpr char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// The braces give a string of exactly three bytes, so BINARY, a zero byte, is kept and does not
// end it.
std::string Cmd(char verb, char option) {
  return {IAC, verb, option};
}

struct Received {
  std::string data;
  std::string replies;
};

// A codec that has made its opening offers.
TelnetCodec Opened() {
  TelnetCodec codec;
  EXPECT_EQ(codec.Start(), Cmd(WILL, ECHO) + Cmd(WILL, SGA));
  return codec;
}

// A new Received for each call, so a check sees only what these bytes caused.
Received Feed(TelnetCodec& codec, const std::string& bytes) {
  Received r;
  codec.Receive(bytes, r.data, r.replies);
  return r;
}

// Data, every kind of command, and the line-end forms, in one stream.
const std::string kStream =
    std::string("ab") + Cmd(WILL, BINARY) + "c" + std::string{IAC, SB, TTYPE, 0} + "xterm" +
    std::string{IAC, IAC, IAC, SE} + "d" + std::string{IAC, NOP} + "e\r" + std::string(1, '\0') +
    "f\r\ng" + std::string{IAC, IAC} + "h" + Cmd(DO, ECHO) + Cmd(DO, TTYPE) + std::string{IAC, GA} +
    Cmd(WILL, NAWS) + Cmd(DONT, 5) + "\r";
// Both "\r\0" and "\r\n" come out as "\r", the doubled IAC as one \xFF, and the lone "\r" at the
// end is not held back. The subnegotiation leaves nothing, though it holds a doubled IAC before
// its real end.
const std::string kData = "abcde\rf\rg\xFFh\r";
// DO ECHO has no reply here because it answers the offer from Start, and DONT 5 has none because
// that option is already off.
const std::string kReplies = Cmd(DO, BINARY) + Cmd(WONT, TTYPE) + Cmd(DONT, NAWS);

TEST(Telnet, StreamInOnePiece) {
  TelnetCodec codec = Opened();
  Received r = Feed(codec, kStream);
  EXPECT_EQ(r.data, kData);
  EXPECT_EQ(r.replies, kReplies);
  EXPECT_TRUE(codec.LocalEnabled(ECHO));
  EXPECT_TRUE(codec.RemoteEnabled(BINARY));
}

TEST(Telnet, StreamSplitAtEveryByteBoundary) {
  // Both ends are included, so an empty first or second piece is tried too. Other cuts fall inside
  // a command or between "\r" and "\n".
  for (size_t cut = 0; cut <= kStream.size(); ++cut) {
    // An option agreed in an earlier pass would get no second reply, so each cut needs its own
    // codec.
    TelnetCodec codec = Opened();
    Received r;
    codec.Receive(kStream.substr(0, cut), r.data, r.replies);
    // Goes into the same r: Receive has to append to its outputs, not replace them.
    codec.Receive(kStream.substr(cut), r.data, r.replies);
    EXPECT_EQ(r.data, kData) << "cut at " << cut;
    EXPECT_EQ(r.replies, kReplies) << "cut at " << cut;
  }
  TelnetCodec codec = Opened();
  Received r;
  // Single bytes make a three-byte command span three calls, which one cut cannot do.
  for (char c : kStream) codec.Receive(std::string(1, c), r.data, r.replies);
  EXPECT_EQ(r.data, kData);
  EXPECT_EQ(r.replies, kReplies);
}

struct Exchange {
  std::string in;
  std::string reply;
};

// Each row is fed in order to one opened codec (RFC 1143 section 7).
void ExpectDialogue(const std::vector<Exchange>& dialogue) {
  TelnetCodec codec = Opened();
  for (size_t i = 0; i < dialogue.size(); ++i) {
    Received r = Feed(codec, dialogue[i].in);
    EXPECT_EQ(r.replies, dialogue[i].reply) << "step " << i;
    EXPECT_EQ(r.data, "") << "step " << i;
  }
}

TEST(Telnet, OurOffersAnsweredEitherWay) {
  // ECHO and SGA start as offered but unanswered, so the first DO or DONT for each only settles
  // the offer. A later change of a settled option is a request and gets a reply.
  ExpectDialogue({
      {Cmd(DO, ECHO), ""},                 // accepted: no answer to an answer
      {Cmd(DO, ECHO), ""},                 // already on
      {Cmd(DONT, SGA), ""},                // refused: off, nothing said
      {Cmd(DONT, SGA), ""},                // already off
      {Cmd(DO, SGA), Cmd(WILL, SGA)},      // asked again later: agreed
      {Cmd(DONT, ECHO), Cmd(WONT, ECHO)},  // switched off: acknowledged once
      {Cmd(DONT, ECHO), ""},
  });
}

TEST(Telnet, BinaryAgreedBothWays) {
  // The two directions are separate: WONT ends the peer's side only, so ours is still on for the
  // last DONT to switch off.
  ExpectDialogue({
      {Cmd(DO, BINARY), Cmd(WILL, BINARY)},
      {Cmd(WILL, BINARY), Cmd(DO, BINARY)},
      {Cmd(WILL, BINARY), ""},
      {Cmd(WONT, BINARY), Cmd(DONT, BINARY)},
      {Cmd(WONT, BINARY), ""},
      {Cmd(DONT, BINARY), Cmd(WONT, BINARY)},
  });
}

TEST(Telnet, OtherOptionsRefused) {
  ExpectDialogue({
      {Cmd(DO, TTYPE), Cmd(WONT, TTYPE)},
      {Cmd(WILL, NAWS), Cmd(DONT, NAWS)},
      {Cmd(WILL, SGA), Cmd(DONT, SGA)},  // the caller's side of it is not wanted
      {Cmd(WILL, ECHO), Cmd(DONT, ECHO)},
      {Cmd(WONT, NAWS), ""},
      {Cmd(DONT, TTYPE), ""},
      {Cmd(DO, '\xC8'), Cmd(WONT, '\xC8')},
  });
}

TEST(Telnet, TwoCodecsSettleWithoutLooping) {
  // Both ends offer ECHO and SGA. In round one each refuses the other's offers with DONT, in round
  // two those refusals need no reply, and the loop ends.
  TelnetCodec door, peer;
  std::string toPeer = door.Start(), toDoor = peer.Start();
  int rounds = 0;
  // The limit of 10 stops the test from hanging if the replies never run out.
  while ((!toPeer.empty() || !toDoor.empty()) && rounds < 10) {
    std::string data, fromPeer, fromDoor;
    peer.Receive(toPeer, data, fromPeer);
    door.Receive(toDoor, data, fromDoor);
    // Swapped only after both have received, so the messages of a round cross on the way.
    toDoor = fromPeer;
    toPeer = fromDoor;
    ++rounds;
  }
  EXPECT_LE(rounds, 3);
  EXPECT_TRUE(toPeer.empty() && toDoor.empty());
}

TEST(Telnet, StartOffersOnlyOnce) {
  TelnetCodec codec = Opened();
  EXPECT_EQ(codec.Start(), "");
}

TEST(Telnet, OutputDoublesByte255) {
  // The literals are split because "b" is a hex digit and would be read as part of the \xFF
  // escape.
  EXPECT_EQ(TelnetCodec::Escape("a\xFF"
                                "b\xFF\xFF"),
            "a\xFF\xFF"
            "b\xFF\xFF\xFF\xFF");
  EXPECT_EQ(TelnetCodec::Escape("\x1b[0m\r\n"), "\x1b[0m\r\n");
}

TEST(Telnet, BrokenInputIsSurvived) {
  TelnetCodec codec = Opened();
  // A subnegotiation never closed with SE ends at the next command.
  Received r = Feed(codec, std::string{IAC, SB, TTYPE, 'x', 'y'} + Cmd(DO, TTYPE) + "ok");
  EXPECT_EQ(r.data, "ok");
  // The command that cuts the subnegotiation short is itself still answered.
  EXPECT_EQ(r.replies, Cmd(WONT, TTYPE));
  // A stray SE and an undefined command vanish.
  r = Feed(codec, std::string{IAC, SE, 'a', IAC, '\x41', 'b'});
  EXPECT_EQ(r.data, "ab");

  // A fixed seed gives the same junk on every run.
  std::mt19937 random(99);
  std::string junk;
  // About a third of the bytes are IAC, so that commands are frequent.
  for (int i = 0; i < 100000; ++i) junk += random() % 3 ? static_cast<char>(random()) : IAC;
  r = Feed(codec, junk);
  EXPECT_LE(r.data.size(), junk.size());
  // Whatever state the junk left, a subnegotiation end and plain data come
  // through.
  r = Feed(codec, std::string{IAC, SE, IAC, SE} + "after");
  // Searched for, not compared: if the junk ended in IAC, the first IAC of the closing bytes
  // completes a pair and the SE after it may come out as data.
  EXPECT_NE(r.data.find("after"), std::string::npos);
}

}  // namespace
}  // namespace tangloom
