// SPDX-License-Identifier: MIT
// The telnet layer over arbitrary caller bytes: the codec alone (its data and
// answers do not depend on how the bytes are split, escaped data comes through
// unchanged, answers are well-formed and only agree to what the door
// supports), and the real descriptor line on a socket pair with telnet and
// UTF-8, whose input and output must match the codecs it is built from.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/cp437.h"
#include "fuzz/fuzz_support.h"
#include "platform/line.h"
#include "platform/telnet.h"

namespace tangloom::fuzz {
namespace {

using T = TelnetCodec;

// The data a telnet receiver gives for bytes without IAC commands: CR NUL and
// CR LF become CR.
std::string LineEnds(std::string_view bytes) {
  std::string out;
  bool afterCr = false;
  for (char c : bytes) {
    if (afterCr && (c == '\0' || c == '\n')) {
      afterCr = false;
      continue;
    }
    out += c;
    afterCr = c == '\r';
  }
  return out;
}

void CheckReplies(const std::string& replies, const std::string& bytes) {
  Check(replies.size() % 3 == 0, "answers are not whole commands", bytes);
  for (size_t i = 0; i < replies.size(); i += 3) {
    const auto iac = static_cast<uint8_t>(replies[i]);
    const auto verb = static_cast<uint8_t>(replies[i + 1]);
    Check(iac == T::kIac && verb >= T::kWill && verb <= T::kDont, "a malformed answer", bytes);
  }
}

void CheckAgreed(const TelnetCodec& codec, const std::string& bytes) {
  for (int option = 0; option < 256; ++option) {
    const auto o = static_cast<uint8_t>(option);
    if (codec.LocalEnabled(o)) {
      Check(o == T::kEcho || o == T::kSuppressGoAhead || o == T::kBinary,
            "the door's side has an option it does not support", bytes);
    }
    if (codec.RemoteEnabled(o)) {
      Check(o == T::kBinary, "the caller's side has an option the door did not agree to", bytes);
    }
  }
}

void FuzzCodec(const std::string& bytes, bool start) {
  TelnetCodec whole;
  std::string offers = start ? whole.Start() : std::string();
  std::string data, replies;
  whole.Receive(bytes, data, replies);
  CheckReplies(offers + replies, bytes);
  CheckAgreed(whole, bytes);
  // No answer loops: at most one answer per three bytes received.
  Check(replies.size() <= bytes.size(), "more answers than commands received", bytes);
  Check(data.size() <= bytes.size(), "more data than bytes received", bytes);

  TelnetCodec split;
  if (start) split.Start();
  std::string splitData, splitReplies;
  for (std::string_view piece : Pieces(bytes, 4)) split.Receive(piece, splitData, splitReplies);
  Check(splitData == data && splitReplies == replies, "split input gives another result", bytes);
  for (int option = 0; option < 256; ++option) {
    const auto o = static_cast<uint8_t>(option);
    Check(split.LocalEnabled(o) == whole.LocalEnabled(o) &&
              split.RemoteEnabled(o) == whole.RemoteEnabled(o),
          "split input leaves other option states", bytes);
  }

  // The door's own data, escaped, arrives unchanged but for line ends.
  TelnetCodec receiver;
  std::string escapedData, escapedReplies;
  receiver.Receive(TelnetCodec::Escape(bytes), escapedData, escapedReplies);
  Check(escapedData == LineEnds(bytes), "escaped data did not come through", bytes);
  Check(escapedReplies.empty(), "escaped data was answered", bytes);
}

// Everything that waits on a non-blocking descriptor.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

void FuzzLine(const std::string& bytes, bool utf8) {
  int fds[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "socketpair failed");
  const int door = fds[0], caller = fds[1];
  fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
  {
    LineChoice choice{"fd:" + std::to_string(door), true, utf8};
    std::unique_ptr<SerialLine> line = MakeLine(choice);
    line->Open(LineSettings{});

    // What the line must give: the same bytes through fresh codecs.
    TelnetCodec codec;
    std::string wantReplies = codec.Start();
    std::string data;
    codec.Receive(bytes, data, wantReplies);
    std::string want = data;
    if (utf8) {
      want.clear();
      Utf8Decoder decoder;
      decoder.Decode(data, want);
    }

    // The caller's bytes, in pieces, read as the door reads them.
    std::string got;
    std::string replies = Drain(caller);  // the offers made at opening
    for (std::string_view piece : Pieces(bytes, 300)) {
      Check(write(caller, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size()),
            "the socket pair took less than a piece");
      for (int b; (b = line->ReadByte()) >= 0;) got += static_cast<char>(b);
      replies += Drain(caller);
    }
    Check(got == want, "the line's input differs from its codecs'", bytes);
    Check(replies == wantReplies, "the line's answers differ from its codec's", bytes);
    Check(!line->CarrierGone(), "the carrier went while the caller is there", bytes);

    // The door's output, read by the caller's side of the same layers.
    std::string wire;
    for (std::string_view piece : Pieces(bytes, 300)) {
      Check(line->Send(piece), "sending failed", bytes);
      wire += Drain(caller);
    }
    TelnetCodec callerCodec;
    std::string callerData, callerReplies;
    callerCodec.Receive(wire, callerData, callerReplies);
    Check(callerReplies.empty(), "the door's data held a negotiation", bytes);
    std::string shown = callerData;
    if (utf8) {
      shown.clear();
      Utf8Decoder decoder;
      decoder.Decode(callerData, shown);
    }
    const std::string sent = LineEnds(bytes);
    Check(shown == (utf8 ? TypedBack(sent) : sent), "the door's output did not reach the caller",
          bytes);

    // The caller hangs up: the next read of the line finds it gone.
    shutdown(caller, SHUT_WR);
    Check(line->ReadByte() < 0, "a byte came after the caller hung up", bytes);
    Check(line->CarrierGone(), "the carrier stayed after the caller hung up", bytes);
    line->Close();
  }
  close(door);
  close(caller);
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);
  FuzzCodec(bytes, false);
  FuzzCodec(bytes, true);
  FuzzLine(bytes, true);
  FuzzLine(bytes, false);
  return 0;
}
