// SPDX-License-Identifier: MIT
#include "platform/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "common/failure.h"
#include "platform/pump.h"
#include "platform/serial_termios.h"

namespace tangloom {
namespace {

// Everything the peer has received within a short while.
std::string Drain(int fd, int waitMs = 50) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, waitMs) == 1 && (p.revents & POLLIN)) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    // After the first bytes a gap of 5 ms ends the collecting, so the full wait is spent only on
    // silence.
    waitMs = 5;
  }
  return got;
}

void Put(int fd, const std::string& bytes) {
  // A short write fails the test too. ASSERT_EQ leaves only this helper, which has to return void
  // for it.
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string Fd(int fd) {
  return "fd:" + std::to_string(fd);
}

// The door's side of a socket pair and the caller's.
class SocketLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    // The line goes first: its destructor closes it, and Detach gives the flags back on a
    // descriptor that must still be open.
    line_.reset();
    close(door());
    if (caller() >= 0) close(caller());
  }
  int door() const { return fds_[0]; }
  int caller() const { return fds_[1]; }
  void HangUpCaller() {
    close(fds_[1]);
    // Keeps TearDown from closing the same number twice.
    fds_[1] = -1;
  }

  SerialLine& Open(bool telnet = false, bool utf8 = false) {
    line_ = MakeLine(LineChoice{Fd(door()), telnet, utf8});
    line_->Open(LineSettings{});
    // Added as a source only. Without WaitThrough the line has no pump to send through, so Send
    // waits in the line's own poll until the bytes are taken.
    pump_.AddSource(line_.get());
    return *line_;
  }

  // What the door reads once the pump has taken in what waits.
  std::string Read() {
    pump_.Wait(clock_.Monotonic() + 1);
    std::string got;
    // ReadByte reads the channel itself when its buffer is empty and gives -1 once nothing waits,
    // so the loop ends without blocking. Bytes come as 0 to 255, so \xFF is not mistaken for that
    // -1.
    for (int b = line_->ReadByte(); b >= 0; b = line_->ReadByte()) got += static_cast<char>(b);
    return got;
  }

  // Declared before the pump, which is constructed from it.
  SystemClock clock_;
  EventPump pump_{clock_};
  std::unique_ptr<SerialLine> line_;

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(SocketLine, BytesBothWaysUnchanged) {
  SerialLine& line = Open();
  EXPECT_TRUE(line.IsOpen());
  EXPECT_EQ(line.ReadByte(), -1);
  // The length is given because of the NUL, where a plain C string would end: 10 bytes of colour
  // sequence, then C9, FF, 00 and x make 14.
  EXPECT_TRUE(line.Send(std::string("\x1b[1;31;40m\xC9\xFF\0x", 14)));
  EXPECT_EQ(Drain(caller()), std::string("\x1b[1;31;40m\xC9\xFF\0x", 14));
  Put(caller(), "y\r\xFF\x13\x11");  // XOFF and XON are ordinary bytes
  EXPECT_EQ(Read(), "y\r\xFF\x13\x11");
}

TEST_F(SocketLine, ManyBytesWaitInTheBuffer) {
  SerialLine& line = Open();
  std::string typed;
  // 5000 is more than the 4096 bytes read at once: a full first read makes Fill go round again,
  // and the 904 left are a short read, which ends it.
  for (int i = 0; i < 5000; ++i) typed += static_cast<char>('a' + i % 26);
  Put(caller(), typed);
  std::string got;
  while (got.size() < typed.size()) {
    pump_.Wait(clock_.Monotonic() + 1);
    for (int b = line.ReadByte(); b >= 0; b = line.ReadByte()) got += static_cast<char>(b);
  }
  EXPECT_EQ(got, typed);
}

TEST_F(SocketLine, LargeSendWaitsForTheReader) {
  SerialLine& line = Open();
  std::string screen(2'000'000, 'x');
  // Bytes 0, 997, 1994 and so on get 0, 1, 2 and on, wrapping after 255, so that a lost, doubled
  // or moved piece shows.
  for (size_t i = 0; i < screen.size(); i += 997) screen[i] = static_cast<char>(i / 997);
  std::string received;
  // The reading needs a thread of its own, since Send returns only when the channel has taken the
  // last byte.
  std::thread reader([&] {
    while (received.size() < screen.size()) {
      std::string part = Drain(caller(), 1000);
      if (part.empty()) break;
      received += part;
    }
  });
  EXPECT_TRUE(line.Send(screen));
  reader.join();
  EXPECT_TRUE(received == screen);
}

TEST_F(SocketLine, CarrierGoneWhenThePeerCloses) {
  SerialLine& line = Open();
  Put(caller(), "bye");
  HangUpCaller();
  EXPECT_EQ(Read(), "bye");
  // The three bytes were a short read, which ends Fill before it meets the end of file. The
  // ReadByte that then found the buffer empty read again, got 0 and set gone_. CarrierGone reads
  // nothing itself on a descriptor line.
  EXPECT_TRUE(line.CarrierGone());
  EXPECT_EQ(line.WaitFd(), -1);  // nothing left to poll: the pump cannot spin on it
  EXPECT_FALSE(line.HasInput());
  EXPECT_FALSE(line.Send("anyone there?"));
  EXPECT_TRUE(line.CarrierGone());
}

TEST_F(SocketLine, SendToAVanishedPeerFailsWithoutSigpipe) {
  SerialLine& line = Open();
  HangUpCaller();
  // Socket output goes through send with MSG_NOSIGNAL, so the failure comes back as an error and
  // Lose drops the bytes.
  EXPECT_FALSE(line.Send(std::string(100000, 'z')));  // EPIPE, not death by signal
  EXPECT_TRUE(line.CarrierGone());
}

TEST_F(SocketLine, CloseDetachesAndOpenReattaches) {
  // Taken before Open adds O_NONBLOCK. The flags belong to the open file, which other processes
  // may share, so Close has to give them back.
  int flags = fcntl(door(), F_GETFL);
  SerialLine& line = Open();
  line.Close();
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(fcntl(door(), F_GETFL), flags);  // descriptor still open, as found
  EXPECT_TRUE(line.Send("dropped"));         // nothing sent while detached
  EXPECT_FALSE(line.CarrierGone());
  EXPECT_EQ(Drain(caller(), 5), "");  // the caller was not hung up either
  Put(caller(), "k");
  line.Open(LineSettings{});
  // The key was typed while the line was detached; the kernel kept it for the first read after the
  // new open.
  EXPECT_EQ(Read(), "k");
  EXPECT_TRUE(line.Send("again"));
  EXPECT_EQ(Drain(caller()), "again");
}

TEST_F(SocketLine, TelnetLayer) {
  const std::string offers = "\xFF\xFB\x01\xFF\xFB\x03";
  SerialLine& line = Open(/*telnet=*/true);
  EXPECT_EQ(Drain(caller()), offers);
  // By the telnet protocol: DO ECHO, which accepts an offer and gets no answer; a with CR LF, read
  // as a lone CR; DO for option 24, refused with WONT; b and a doubled FF, which is one data byte.
  // The literal is cut before a and b because both are hex digits and would be taken into the \x
  // escape.
  Put(caller(),
      "\xFF\xFD\x01"
      "a\r\n\xFF\xFD\x18"
      "b\xFF\xFF");
  EXPECT_EQ(Read(), "a\rb\xFF");
  EXPECT_EQ(Drain(caller()), "\xFF\xFC\x18");
  EXPECT_TRUE(line.Send("\xFF\x1b[0m"));
  EXPECT_EQ(Drain(caller()), "\xFF\xFF\x1b[0m");
  line.Close();
  line.Open(LineSettings{});
  // The codec outlives Close. Open calls its Start again, which must give nothing the second time.
  EXPECT_EQ(Drain(caller(), 5), "");  // offered once per call
}

TEST_F(SocketLine, Utf8Layer) {
  SerialLine& line = Open(/*telnet=*/false, /*utf8=*/true);
  EXPECT_TRUE(line.Send("\x1b[2J\xC9\xCD\xBB"));
  // The escape sequence is ASCII and passes unchanged; C9, CD and BB are the double-line box
  // characters U+2554, U+2550 and U+2557, three bytes each in UTF-8.
  EXPECT_EQ(Drain(caller()), "\x1b[2J\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  Put(caller(), "\xC3");  // é split across reads
  // The decoder belongs to the line and keeps the lead byte until the next read brings the rest.
  EXPECT_EQ(Read(), "");
  Put(caller(), "\xA9\xE2\x82\xAC!");  // € has no code page 437 byte
  // A9 completes the é, which is 82 in code page 437. The euro sign is left out, and the text goes
  // on after it.
  EXPECT_EQ(Read(), "\x82!");
}

TEST_F(SocketLine, TelnetAndUtf8Together) {
  SerialLine& line = Open(true, true);
  Drain(caller());
  EXPECT_TRUE(line.Send("\xFF"));  // code page 437 255 is U+00A0
  // UTF-8 coding comes before telnet escaping: C2 A0 holds no FF, so nothing is doubled. In the
  // other order the FF would be doubled first and reach the caller as two characters.
  EXPECT_EQ(Drain(caller()), "\xC2\xA0");
  // FF F1 is telnet's no-operation command. It is taken out before decoding, which leaves ü and é,
  // 81 and 82 in code page 437.
  Put(caller(), "\xC3\xBC\xFF\xF1\xC3\xA9");
  EXPECT_EQ(Read(), "\x81\x82");
}

TEST(Line, OnlyASerialDeviceIsRefreshedWhenIdle) {
  for (const char* address : {"stdio", "fd:3", "tcp:127.0.0.1:23"}) {
    // The line is made but not opened, so neither the descriptor nor a listener has to exist.
    EXPECT_FALSE(MakeLine(LineChoice{address, false, false})->RefreshedWhenIdle()) << address;
  }
  EXPECT_TRUE(MakeLine(LineChoice{"", false, false})->RefreshedWhenIdle());
}

TEST(Line, NotOpenDoesNothing) {
  // Never opened, so the test run's own standard input is neither read nor switched to
  // non-blocking.
  auto line = MakeLine(LineChoice{"fd:0", false, false});
  EXPECT_FALSE(line->IsOpen());
  EXPECT_TRUE(line->Send("x"));
  EXPECT_EQ(line->ReadByte(), -1);
  EXPECT_FALSE(line->CarrierGone());
  EXPECT_FALSE(line->HasInput());
  EXPECT_EQ(line->WaitFd(), -1);
}

TEST(Line, MalformedAddressesRejected) {
  // Number must use up the whole text and stay in range: 3x leaves an x over, 70000 is above 65535
  // and 0 below 1. Without a second colon, as in tcp:host, both host and port count as empty.
  for (const char* address : {"fd:", "fd:x", "fd:-1", "fd:3x", "tcp:", "tcp:host", "tcp::23",
                              "tcp:host:0", "tcp:host:70000", "tcp:host:2x", "tcp:host:"}) {
    EXPECT_THROW(MakeLine(LineChoice{address, false, false}), std::invalid_argument) << address;
  }
  for (const char* address :
       {"", "stdio", "fd:7", "tcp:localhost:23", "tcp:[::1]:2323", "/dev/ttyUSB0"}) {
    // The split is at the last colon and the brackets come off, so [::1]:2323 gives host ::1 and
    // port 2323. Names are looked up and devices opened only in Open.
    EXPECT_NO_THROW(MakeLine(LineChoice{address, false, false})) << address;
  }
}

void ExpectDeviceFailure(const LineChoice& choice, const LineSettings& settings,
                         const std::string& path) {
  auto line = MakeLine(choice);
  try {
    line->Open(settings);
    FAIL() << "opened " << path;
  } catch (const FileError& e) {
    EXPECT_EQ(e.code(), ErrorCode::kDeviceIo);
    EXPECT_EQ(e.path(), path);
  }
  // Attach throws before open_ is set, so a failed open leaves the line closed.
  EXPECT_FALSE(line->IsOpen());
}

TEST(Line, OpenFailuresAreDeviceErrors) {
  ExpectDeviceFailure({"/dev/no-such-modem", false, false}, {}, "/dev/no-such-modem");
  ExpectDeviceFailure({"/dev/null", false, false}, {}, "/dev/null");  // not a terminal
  ExpectDeviceFailure({"fd:987", false, false}, {}, "fd:987");
  LineSettings port0;
  port0.port = 0;
  // An empty address takes the device from the port, and the numbering starts at 1, so the error
  // names the COM port instead of a path.
  ExpectDeviceFailure({"", false, false}, port0, "COM0");

  // A listener that has gone: connection refused.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With port 0 the kernel picks a free port, which getsockname then tells. Closing the socket
  // leaves an address where nobody listens.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  std::string address = "tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  ExpectDeviceFailure({address, false, false}, {}, address);
}

TEST(Line, ComPortNamesTtyS) {
  LineSettings settings;
  settings.port = 4;
  auto line = MakeLine(LineChoice{"", false, false});
  try {
    line->Open(settings);
    GTEST_SKIP() << "this machine has a working /dev/ttyS3";
  } catch (const FileError& e) {
    // COM4 is ttyS3, one lower. The open fails where that device is absent or is no terminal, and
    // the error carries the path.
    EXPECT_EQ(e.path(), "/dev/ttyS3");
  }
}

TEST(Line, TcpConnectsAndCloseKeepsTheConnection) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

  auto line =
      MakeLine(LineChoice{"tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), true, false});
  // The kernel completes the connection from the listen queue, so Open returns before accept is
  // called and one thread is enough.
  line->Open(LineSettings{});
  int caller = accept(listener, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  EXPECT_EQ(Drain(caller), "\xFF\xFB\x01\xFF\xFB\x03");
  line->Close();
  EXPECT_EQ(Drain(caller, 5), "");  // no end of file: still connected
  // Attach finds the descriptor still set and returns at once: no second connection is made, and
  // no new telnet offers come before "hi".
  line->Open(LineSettings{});
  EXPECT_TRUE(line->Send("hi"));
  EXPECT_EQ(Drain(caller), "hi");
  Put(caller, "ok");
  SystemClock clock;
  EventPump pump(clock);
  pump.AddSource(line.get());
  pump.Wait(clock.Monotonic() + 1);
  EXPECT_EQ(line->ReadByte(), 'o');
  EXPECT_EQ(line->ReadByte(), 'k');
  close(caller);
  // The end of file makes the descriptor readable, and the read in OnReadable sets gone_.
  // CarrierGone does not look for itself on a TCP line.
  pump.Wait(clock.Monotonic() + 1);
  EXPECT_TRUE(line->CarrierGone());
  close(listener);
}

// A pseudo-terminal stands in for the modem's serial device.
class PtyDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    termios t;
    tcgetattr(slave_, &t);
    // Settings for the line to find: the speed must survive an open with speed 0, while HUPCL must
    // be cleared.
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    t.c_cflag |= HUPCL;
    tcsetattr(slave_, TCSANOW, &t);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  termios Settings() const {
    termios t;
    // The fixture's own slave descriptor shows the same terminal settings as the one the line
    // opens by path, and still does after the line has closed its own.
    tcgetattr(slave_, &t);
    return t;
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
};

TEST_F(PtyDevice, OpenKeepsSpeedRawNoHangUpOnClose) {
  auto line = MakeLine(LineChoice{path_, false, false});
  line->Open(LineSettings{});
  termios t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B2400);  // speed 0 keeps what the BBS set
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);

  EXPECT_TRUE(line->Send("ATZ\r"));
  EXPECT_EQ(Drain(master_), "ATZ\r");
  // In raw mode \r is not turned into a newline, \x03 raises no signal, and the bytes arrive
  // without waiting for the end of a line.
  Put(master_, "hi\r\x03");
  SystemClock clock;
  EventPump pump(clock);
  pump.AddSource(line.get());
  pump.Wait(clock.Monotonic() + 1);
  std::string got;
  for (int b = line->ReadByte(); b >= 0; b = line->ReadByte()) got += static_cast<char>(b);
  EXPECT_EQ(got, "hi\r\x03");
  EXPECT_FALSE(line->CarrierGone());

  line->Close();
  EXPECT_EQ(Settings().c_cflag & HUPCL, 0u);  // the port stays as found, but never hangs up
  EXPECT_EQ(Settings().c_lflag & ICANON, static_cast<tcflag_t>(ICANON));
}

TEST_F(PtyDevice, RefreshPauseEndsWhenTheDoorSends) {
  auto line = MakeLine(LineChoice{path_, false, false});
  EXPECT_TRUE(line->RefreshedWhenIdle());
  line->Open(LineSettings{});
  line->CloseForRefresh();
  EXPECT_EQ(Settings().c_lflag & ICANON, static_cast<tcflag_t>(ICANON));  // the device closed
  EXPECT_TRUE(line->IsOpen());
  // Queue sees the pause and opens the device again with the settings of the last open before it
  // keeps the bytes.
  EXPECT_TRUE(line->Send("still there\r\n"));
  EXPECT_EQ(Drain(master_), "still there\r\n");
  EXPECT_EQ(Settings().c_lflag & ICANON, 0u);  // open again, raw
  line->Open(LineSettings{});                  // the refresh's own open: nothing more
  // An ordinary Close also clears the pause, so the next send does not open the device again.
  line->Close();
  EXPECT_FALSE(line->IsOpen());
  EXPECT_TRUE(line->Send("after the end"));  // an ordinary close drops what comes
  EXPECT_EQ(Drain(master_, 5), "");
}

TEST_F(PtyDevice, SpeedWhenAsked) {
  auto line = MakeLine(LineChoice{path_, false, false});
  LineSettings settings;
  settings.speed = 19200;
  line->Open(settings);
  termios t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  // Hardware flow control is on by default in LineSettings and is set whether or not a speed is
  // given.
  EXPECT_EQ(t.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
}

TEST(SerialTermios, FramingOnlyWithASpeed) {
  termios found{};
  found.c_cflag = CS8 | HUPCL | CSTOPB | CLOCAL;
  found.c_lflag = ICANON | ECHO | ISIG;
  found.c_iflag = IXON | ICRNL;
  found.c_oflag = OPOST;
  cfsetospeed(&found, B2400);

  termios kept = found;
  SerialTermios(kept, LineSettings{});  // 8N1, speed 0, hardware flow
  // The settings ask for 8N1, but at speed 0 Frame does not run, so CSTOPB stays. CREAD and
  // CRTSCTS are added and HUPCL is cleared. B2400 appears because Linux keeps the output speed in
  // c_cflag.
  EXPECT_EQ(kept.c_cflag, static_cast<tcflag_t>(CS8 | CSTOPB | CLOCAL | CREAD | CRTSCTS | B2400));
  EXPECT_EQ(kept.c_lflag, 0u);
  EXPECT_EQ(kept.c_iflag, 0u);
  EXPECT_EQ(kept.c_oflag, 0u);

  struct Case {
    int bits;
    char parity;
    tcflag_t frame;
  };
  // Parity is taken in either case by clearing bit 0x20: 'o' (6F) becomes 'O' (4F). An 'n' sets no
  // parity bit.
  for (Case c : {Case{7, 'E', CS7 | PARENB}, Case{7, 'o', CS7 | PARENB | PARODD}, Case{8, 'N', CS8},
                 Case{5, 'n', CS5}}) {
    termios t = found;
    LineSettings settings;
    settings.speed = 9600;
    settings.dataBits = c.bits;
    settings.parity = c.parity;
    settings.hardwareFlow = false;
    SerialTermios(t, settings);
    // The mask also holds CSTOPB, CRTSCTS and HUPCL, which no case names: the first two must be
    // cleared by the framing and the flow setting, HUPCL at any speed.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL), c.frame)
        << c.bits << c.parity;
    EXPECT_EQ(cfgetospeed(&t), B9600);
  }
}

TEST_F(PtyDevice, CarrierGoneWhenTheOtherSideHangsUp) {
  auto line = MakeLine(LineChoice{path_, false, false});
  line->Open(LineSettings{});
  close(master_);
  master_ = -1;
  // A serial device is read on each such question, so the hang-up is found without a pump.
  EXPECT_TRUE(line->CarrierGone());
  EXPECT_FALSE(line->Send("NO CARRIER"));
  EXPECT_EQ(line->WaitFd(), -1);
}

}  // namespace
}  // namespace tangloom

namespace tangloom {
namespace {

// A line that closes after its last output, on the pump's virtual clock: a
// terminal stays open half a second for a BBS that stops reading at the
// door's exit; a socket, or any line after a hang-up, closes at once.
struct LingerCase {
  const char* name;
  bool terminal;
  bool hangUp;
  // Virtual seconds from the send to the end of the close.
  double closedAfter;
};

class LineLinger : public ::testing::TestWithParam<LingerCase> {};

TEST_P(LineLinger, OnlyATerminalStaysAfterItsLastOutputAndNotAfterAHangUp) {
  const LingerCase& c = GetParam();
  int door = -1, caller = -1;
  if (c.terminal) {
    ASSERT_EQ(openpty(&caller, &door, nullptr, nullptr, nullptr), 0);
  } else {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    door = ends[0];
    caller = ends[1];
  }
  VirtualClock clock(ClockReading::At(2026, 12, 1, 12, 0, 0));
  EventPump pump(clock);
  {
    auto line = MakeLine(LineChoice{Fd(door), false, false});
    line->Open(LineSettings{});
    // Gives the line the pump's clock and waits, so that Close lingers in virtual time.
    line->WaitThrough(&pump);
    pump.AddSource(line.get());
    // The door closes the line in its hang-up handler.
    pump.SetHangupHandler([&] { line->Close(); });
    // Moves the clock off its start, so that the linger has to be counted from the last output: a
    // send at 10 holds a terminal until 10.5.
    clock.Advance(10);
    EXPECT_TRUE(line->Send("Thank you for using Tangloom!\r\n"));
    if (c.hangUp) {
      raise(SIGHUP);
      // The limit is the present moment, so no time passes. The pump still runs the hang-up
      // handler, whose Close sees the hang-up and does not linger.
      pump.Wait(clock.Monotonic());
    } else {
      line->Close();
    }
    EXPECT_FALSE(line->IsOpen());
    EXPECT_DOUBLE_EQ(clock.Monotonic() - 10, c.closedAfter);
    // Send had already written the text, so it arrives after a hang-up as well.
    EXPECT_EQ(Drain(caller), "Thank you for using Tangloom!\r\n");
    // The pump outlives the line, which ends with this block.
    pump.RemoveSource(line.get());
  }
  close(door);
  close(caller);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineLinger,
                         ::testing::Values(LingerCase{"Terminal", true, false, 0.5},
                                           LingerCase{"Socket", false, false, 0},
                                           LingerCase{"TerminalHungUp", true, true, 0}),
                         [](const ::testing::TestParamInfo<LingerCase>& p) {
                           return p.param.name;
                         });

// A caller who reads nothing: output the line does not take waits for the
// pump's polls, and a flush returns at once however full the line is.
TEST(LineStuck, FlushNeverWaitsAndTheRestGoesOutInThePumpsPolls) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  VirtualClock clock(ClockReading::At(2026, 12, 1, 12, 0, 0));
  EventPump pump(clock);
  auto line = MakeLine(LineChoice{Fd(ends[0]), false, false});
  line->Open(LineSettings{});
  line->WaitThrough(&pump);
  pump.AddSource(line.get());
  std::string screen(1'000'000, 'x');
  for (size_t i = 0; i < screen.size(); i += 997) screen[i] = static_cast<char>('a' + i % 26);
  EXPECT_TRUE(line->Queue(screen));
  // The 300 stays the line's stall time, and the later Send uses it too.
  EXPECT_TRUE(line->Flush(300));
  EXPECT_EQ(clock.Monotonic(), 0);  // no wait inside the flush
  EXPECT_GE(line->WriteFd(), 0);    // the rest is interest in room
  std::string received;
  while (received.size() < screen.size() && clock.Monotonic() < 100) {
    // Reading makes room, and the next wait lets the line write into it. The bound of 100 virtual
    // seconds ends the loop if nothing moves.
    received += Drain(ends[1], 0);
    pump.Wait(clock.Monotonic() + 1);
  }
  EXPECT_TRUE(received == screen);
  EXPECT_EQ(line->WriteFd(), -1);

  // Nothing taken for the stall time: the carrier counts as lost then.
  EXPECT_TRUE(line->Send(screen));
  const double stuckAt = clock.Monotonic();
  while (!line->CarrierGone() && clock.Monotonic() < stuckAt + 1000) pump.Wait(kNever);
  // The last progress was the part of the screen taken at stuckAt. Deadline is 300 seconds after
  // it; the virtual clock goes there and OnDeadline gives the carrier up.
  EXPECT_DOUBLE_EQ(clock.Monotonic(), stuckAt + 300);
  EXPECT_FALSE(line->Flush(300));
  pump.RemoveSource(line.get());
  // Destroyed before its descriptor is closed, since Detach still sets flags on it.
  line.reset();
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace tangloom
