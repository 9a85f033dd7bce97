// SPDX-License-Identifier: MIT
#include "e2e/caller.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tangloom::e2e {

namespace {

// The four verbs that carry an option byte run from kWill (251) to kDont (254), right below kIac.
// TakeTelnet relies on this when it tests b >= kWill, so the values must keep that order.
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24,
                        kWindowSize = 31;

// Rounds up so that a wait shorter than a millisecond still sleeps: 0.0004 s gives 1, where
// rounding down would give 0 and make the wait loops spin until their deadline.
int Millis(double seconds) {
  return seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000));
}

// A caller writing to a door that has gone must see an error, not a signal.
void IgnoreSigpipe() {
  // The initialiser of a local static runs once per process, so further callers leave the signal's
  // action alone.
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

}  // namespace

Caller::Caller(int fd, bool telnet, bool utf8) : fd_(fd), telnet_(telnet), screen_(utf8) {
  IgnoreSigpipe();
}

Caller::~Caller() {
  if (fd_ >= 0) close(fd_);
}

// Setting fd_ to -1 keeps the destructor from closing the descriptor a second time, and closed_
// ends the wait loops. A second call does nothing more.
void Caller::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  closed_ = true;
}

std::string Caller::Unread() const {
  int count = 0;
  if (fd_ < 0 || ioctl(fd_, FIONREAD, &count) != 0 || count <= 0) return {};
  std::string bytes(static_cast<size_t>(count), '\0');
  const ssize_t n = recv(fd_, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  // The peek may return fewer bytes than FIONREAD counted, or fail, so the string is cut to what
  // was really copied.
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// Repeats after a partial write or an interrupted one. Any other failure drops the rest without a
// report; callers learn that the door is gone from closed_, which ReadSome sets.
void Caller::WriteRaw(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Caller::Send(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    out += static_cast<char>(b);
    if (!telnet_) continue;
    // Doubling keeps a data byte 255 from being read as a command: in telnet mode the bytes 255 13
    // go out as 255 255 13 0.
    if (b == kIac) out += static_cast<char>(kIac);
    if (b == '\r') out += '\0';  // a telnet client's ENTER
  }
  WriteRaw(out);
}

void Caller::OpenTelnet() {
  // Recorded before the door can answer, so that TakeOption takes DO 24, DO 31 and WILL 3 as
  // answers and sends no reply that could start a loop.
  offered_ = {kTerminalType, kWindowSize};
  asked_ = {kSuppressGoAhead};
  const char opening[] = {char(kIac), char(kWill), char(kTerminalType),
                          char(kIac), char(kWill), char(kWindowSize),
                          char(kIac), char(kDo),   char(kSuppressGoAhead)};
  WriteRaw(std::string_view(opening, sizeof opening));
}

// A telnet client's side (RFC 1143): an answer to its own request is taken
// without a reply; it agrees to what a door offers for a character-mode
// session and refuses the rest.
void Caller::TakeOption(unsigned char verb, unsigned char option) {
  auto reply = [&](unsigned char answer) {
    const char bytes[] = {char(kIac), char(answer), char(option)};
    WriteRaw(std::string_view(bytes, 3));
  };
  switch (verb) {
    case kWill:
      if (asked_.erase(option) == 0) {
        bool wanted = option == kEcho || option == kSuppressGoAhead || option == kBinary;
        reply(wanted ? kDo : kDont);
      }
      break;
    case kWont:
      asked_.erase(option);
      break;
    case kDo:
      if (offered_.erase(option) == 0) reply(option == kBinary ? kWill : kWont);
      break;
    case kDont:
      offered_.erase(option);
      break;
  }
}

// Sorts one byte into data or telnetIn_. The states are 0 data, 1 after IAC, 2 waiting for an
// option, 3 inside a subnegotiation, 4 after IAC inside one. The state lives in the object because
// a command may be split between two reads.
void Caller::TakeTelnet(unsigned char b, std::string& data) {
  switch (telnetState_) {
    case 0:
      if (b == kIac) {
        telnetState_ = 1;
        telnetIn_ += static_cast<char>(b);
      } else {
        data += static_cast<char>(b);
      }
      return;
    case 1:
      if (b == kIac) {
        telnetIn_.pop_back();  // a doubled 255 is data
        data += static_cast<char>(b);
        telnetState_ = 0;
        return;
      }
      telnetIn_ += static_cast<char>(b);
      // 255 was handled above, so this matches just the four verbs with an option byte. Other
      // commands, except kSb, end here.
      if (b >= kWill) {
        telnetVerb_ = b;
        telnetState_ = 2;
      } else {
        telnetState_ = b == kSb ? 3 : 0;
      }
      return;
    case 2:
      telnetIn_ += static_cast<char>(b);
      telnetState_ = 0;
      TakeOption(telnetVerb_, b);
      return;
    case 3:
      telnetIn_ += static_cast<char>(b);
      if (b == kIac) telnetState_ = 4;
      return;
    case 4:
      telnetIn_ += static_cast<char>(b);
      telnetState_ = b == kSe ? 0 : 3;
      return;
  }
}

bool Caller::ReadSome(double seconds) {
  if (fd_ < 0 || closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  int r = poll(&p, 1, Millis(seconds));
  // An interrupted poll counts as progress; the wait loops then work out the time left and try
  // again.
  if (r < 0 && errno == EINTR) return true;
  if (r <= 0) return false;
  char buf[8192];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    closed_ = true;  // end of file, or EIO from a pty whose other side is gone
    return false;
  }
  std::string data;
  if (telnet_) {
    for (ssize_t i = 0; i < n; ++i) TakeTelnet(static_cast<unsigned char>(buf[i]), data);
  } else {
    data.assign(buf, static_cast<size_t>(n));
  }
  received_ += data;
  screen_.Feed(data);
  const std::string replies = screen_.TakeReplies();
  // The replies are taken even when answering is off, so old ones are not sent late once it is
  // switched on. Send adds the telnet escapes.
  if (answerQueries_ && !replies.empty()) Send(replies);
  return true;
}

bool Caller::WaitUntil(const std::function<bool(const CallerScreen&)>& holds, double seconds) {
  const double end = Now() + seconds;
  while (!holds(screen_)) {
    const double left = end - Now();
    // The condition is tested before any read, so a wait of 0 seconds just reports the present
    // state. The deadline is fixed at the start, and each read gets only the time that remains.
    if (left <= 0 || closed_) return holds(screen_);
    ReadSome(left);
  }
  return true;
}

bool Caller::WaitFor(std::string_view text, double seconds) {
  return WaitUntil([&](const CallerScreen& s) { return s.Shows(text); }, seconds);
}

bool Caller::WaitForBytes(size_t mark, std::string_view bytes, double seconds) {
  const double end = Now() + seconds;
  auto arrived = [&] {
    // Something must have arrived beyond the mark; without the size test an empty `bytes` would
    // match at once.
    return received_.size() > mark && received_.find(bytes, mark) != std::string::npos;
  };
  while (!arrived()) {
    const double left = end - Now();
    if (left <= 0 || closed_) return arrived();
    ReadSome(left);
  }
  return true;
}

// Reading on also drains the door's output, so a door blocked on a full channel can get to its
// exit.
bool Caller::WaitClosed(double seconds) {
  const double end = Now() + seconds;
  while (!closed_) {
    const double left = end - Now();
    if (left <= 0) return false;
    ReadSome(left);
  }
  return true;
}

// ---- Processes ----

Child Spawn(ChildSetup setup) {
  setup.group = tangloom::testing::ProcessGroup::kSession;
  // An ignored signal stays ignored across exec, and this process ignores SIGPIPE once a Caller
  // exists, so the child has to have the default put back.
  setup.defaultSigpipe = true;
  return Child(setup);
}

}  // namespace tangloom::e2e
