// SPDX-License-Identifier: MIT
#include "platform/line.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <deque>
#include <optional>
#include <stdexcept>

#include "common/cp437.h"
#include "common/failure.h"
#include "platform/serial_termios.h"
#include "platform/signals.h"
#include "platform/telnet.h"

namespace tangloom {

namespace {

// Bytes kept for the door; beyond this the rest waits in the kernel.
constexpr size_t kBufferCapacity = 64 * 1024;
// The longest a closing line waits for the channel to take the goodbye.
constexpr double kClosingWaitSeconds = 5;
// How long a terminal line stays open after its last output when it closes.
// A BBS may stop reading its side the moment the door exits, and a
// pseudo-terminal cannot tell the door what has been read: the goodbye
// still in its buffer would be lost. A BBS that looks every few hundred
// milliseconds takes it in this time.
constexpr double kTerminalLingerSeconds = 0.5;
// How often a serial device whose output waits has its carrier looked at.
constexpr double kCarrierLookSeconds = 0.5;

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Input as the door wants it: every byte as typed, nothing echoed or
// interpreted by the terminal driver; speed and framing untouched.
void MakeRaw(termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// A byte channel with the telnet and UTF-8 layers; the forms differ only in
// how they attach to their descriptors and how they sense the carrier.
class ChannelLine : public SerialLine {
 public:
  explicit ChannelLine(const LineChoice& choice) : choice_(choice) {}

  void Open(const LineSettings& settings) override {
    refreshPause_ = false;
    if (open_) return;
    Attach(settings);
    settings_ = settings;
    open_ = true;
    if (telnet_) {
      out_ += telnet_->Start();
      Flush(stallSeconds_);
    }
  }

  void Close() override {
    refreshPause_ = false;
    if (!open_) return;
    // What is gathered goes out first, unless the call is hanging up: then
    // nothing waits, and it is dropped.
    SendLast(std::min(stallSeconds_, kClosingWaitSeconds));
    out_.clear();
    open_ = false;
    Detach();
  }

  void SetUtf8(bool on) override {
    if (on != choice_.utf8) utf8_ = Utf8Decoder();
    choice_.utf8 = on;
  }

  void CloseForRefresh() override {
    Close();
    refreshPause_ = true;
  }

  bool IsOpen() const override { return open_ || refreshPause_; }  // a pause is no close

  bool Send(std::string_view bytes) override {
    if (!Queue(bytes)) return false;
    return Flush(stallSeconds_);
  }

  bool Queue(std::string_view bytes) override {
    if (!open_ && refreshPause_) {
      // What the door says in the refresh's pause ends the pause.
      try {
        Open(settings_);
      } catch (const FileError&) {
        return false;
      }
    }
    if (!open_) return true;
    if (gone_) return false;
    if (!choice_.utf8 && (!telnet_ || bytes.find('\xff') == std::string_view::npos)) {
      out_.append(bytes);  // nothing to encode or escape
      return true;
    }
    std::string wire = choice_.utf8 ? Cp437ToUtf8(bytes) : std::string(bytes);
    if (telnet_) wire = TelnetCodec::Escape(wire);
    out_ += wire;
    return true;
  }

  bool Flush(double stallSeconds) override {
    if (!open_) return true;
    stallSeconds_ = stallSeconds;
    if (pump_ == nullptr) return SendAlone(stallSeconds);
    // What the channel does not take now waits for the pump's next poll.
    WriteSome();
    return !gone_;
  }

  void WaitThrough(EventPump* pump) override { pump_ = pump; }

  int ReadByte() override {
    if (!open_) return -1;
    if (buffer_.empty()) Fill();
    if (buffer_.empty()) return -1;
    auto byte = static_cast<unsigned char>(buffer_.front());
    buffer_.pop_front();
    return byte;
  }

  // A channel's peer leaving is seen when poll reports the line (OnReadable)
  // or a read or write fails: asking costs no system call of its own. A
  // serial device is asked its modem lines and read each time.
  bool CarrierGone() override {
    if (!open_) return false;
    if (!gone_ && IsDevice()) Fill();
    return gone_ || CarrierLow();
  }

  int WaitFd() const override {
    return open_ && !gone_ && buffer_.size() < kBufferCapacity ? inFd_ : -1;
  }
  void OnReadable() override {
    size_t before = buffer_.size();
    Fill();
    if (buffer_.size() == before && !gone_) CheckHangUp();
  }
  bool HasInput() const override { return open_ && !buffer_.empty(); }

  int WriteFd() const override { return open_ && !gone_ && !out_.empty() ? outFd_ : -1; }
  void OnWritable() override { WriteSome(); }
  // A send that makes no progress for the stall time is a lost carrier; a
  // serial device has its carrier looked at meanwhile.
  double Deadline() const override {
    if (!open_ || gone_ || out_.empty()) return kNever;
    const double stallAt = lastProgress_ + stallSeconds_;
    return IsDevice() ? std::min(stallAt, carrierLookAt_) : stallAt;
  }
  void OnDeadline(double now) override {
    if (out_.empty()) return;
    carrierLookAt_ = now + kCarrierLookSeconds;
    if (now >= lastProgress_ + stallSeconds_ || CarrierLow()) Lose();
  }

 protected:
  virtual void Attach(const LineSettings& settings) = 0;
  virtual void Detach() = 0;
  /// The modem's carrier-detect signal is low (serial devices only).
  virtual bool CarrierLow() const { return false; }
  /// A serial device, whose carrier is looked at on every question.
  virtual bool IsDevice() const { return false; }

  // For the destructors: the pump may be gone already (the program is
  // ending), so what is still kept gets a last bounded wait of its own.
  void CloseLast() {
    pump_ = nullptr;
    Close();
  }

  void UseTelnet() {
    if (choice_.telnet && !telnet_) telnet_.emplace();
  }

  LineChoice choice_;
  int inFd_ = -1;
  int outFd_ = -1;
  bool outIsSocket_ = false;
  bool lingers_ = false;  // a terminal: it stays open a moment after its last output
  bool open_ = false;
  bool gone_ = false;  // the peer closed or the channel failed

 private:
  // Woken with nothing to read: a hang-up that read() does not report must
  // still end the polling, or the pump would wake for it forever.
  void CheckHangUp() {
    pollfd p{inFd_, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
      gone_ = true;
    }
  }

  void Fill() {
    if (!open_ || gone_) return;
    char raw[4096];
    while (buffer_.size() < kBufferCapacity) {
      size_t room = std::min(sizeof raw, kBufferCapacity - buffer_.size());
      ssize_t n = read(inFd_, raw, room);
      if (n > 0) {
        Take(std::string_view(raw, static_cast<size_t>(n)));
        // Less than asked for: the channel held no more (a key at a time, as
        // callers type, then costs one read, not two).
        if (static_cast<size_t>(n) < room) return;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      gone_ = true;  // end of file, or EIO and ECONNRESET from a vanished peer
      return;
    }
  }

  void Take(std::string_view raw) {
    if (!telnet_ && !choice_.utf8) {
      Keep(raw);  // taken as it came
      return;
    }
    std::string data;
    if (telnet_) {
      std::string replies;
      telnet_->Receive(raw, data, replies);
      // Negotiation replies go out with what is kept, without waiting here.
      if (!replies.empty()) {
        out_ += replies;
        WriteSome();
      }
    } else {
      data.assign(raw);
    }
    if (choice_.utf8) {
      std::string decoded;
      utf8_.Decode(data, decoded);
      data.swap(decoded);
    }
    Keep(data);
  }

  // Appended one by one: a range inserted into an empty deque goes in at
  // its front, taking a block of its own for every key.
  void Keep(std::string_view data) {
    for (char c : data) buffer_.push_back(c);
  }

  // Writes what the channel takes now, never waiting; true when nothing is
  // left. A failed write marks the carrier gone and drops the rest.
  bool WriteSome() {
    if (out_.empty() || gone_) return !gone_;
    const bool waited = waiting_;
    size_t sent = 0;
    while (sent < out_.size() && !gone_) {
      const char* from = out_.data() + sent;
      const size_t left = out_.size() - sent;
      ssize_t n = outIsSocket_ ? send(outFd_, from, left, MSG_NOSIGNAL) : write(outFd_, from, left);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Lose();  // EPIPE, ECONNRESET, EIO
      return false;
    }
    out_.erase(0, sent);
    waiting_ = !out_.empty();
    // The usual send, all taken at once, reads no clock on a socket.
    if (waiting_ || (lingers_ && sent > 0)) {
      const double now = Now();
      if (sent > 0) lastOutput_ = now;
      // The stall is measured from the last progress of what waits.
      if (waiting_ && (sent > 0 || !waited)) lastProgress_ = now;
      if (waiting_ && !waited) carrierLookAt_ = now + kCarrierLookSeconds;
    }
    return !waiting_;
  }

  void Lose() {
    gone_ = true;
    out_.clear();
    waiting_ = false;
  }

  // The pump's clock when there is one (a virtual clock in tests).
  double Now() const { return pump_ != nullptr ? pump_->clock().Monotonic() : MonotonicSeconds(); }

  // A closing line's last bytes, through the pump's waits for room alone (no
  // timer or handler runs in them): until they are taken, the channel takes
  // nothing for `stallSeconds`, or a hang-up comes. A terminal then stays
  // open until a moment after its last output.
  void SendLast(double stallSeconds) {
    if (pump_ == nullptr) {
      SendAlone(stallSeconds);
      return;
    }
    // A hang-up, or a send already stuck before the close (a caller who
    // does not read): nothing waits, and what is kept is dropped.
    if (pump_->HangupSeen() || waiting_) return;
    if (!WriteSome()) lastProgress_ = Now();
    while (waiting_ && !gone_ && !pump_->HangupSeen()) {
      const double stallAt = lastProgress_ + stallSeconds;
      if (Now() >= stallAt) return;
      pump_->Wait(stallAt, WaitFor::kOutput);
    }
    if (!lingers_ || gone_ || waiting_) return;
    const double until = lastOutput_ + kTerminalLingerSeconds;
    while (!gone_ && !pump_->HangupSeen() && Now() < until) pump_->Wait(until, WaitFor::kOutput);
  }

  // A line used without a pump (the door's end has passed it, or a tool's
  // plain send) waits for room in a poll of its own, bounded by the stall.
  bool SendAlone(double stallSeconds) {
    if (WriteSome() || gone_) return !gone_;
    lastProgress_ = Now();
    while (waiting_ && !gone_) {
      const double left = lastProgress_ + stallSeconds - Now();
      if (left <= 0 || CarrierLow()) {
        Lose();
        return false;
      }
      pollfd p{outFd_, POLLOUT, 0};
      const double most = IsDevice() ? std::min(left, kCarrierLookSeconds) : left;
      poll(&p, 1, most > 1e6 ? -1 : static_cast<int>(std::ceil(most * 1000)));
      WriteSome();
    }
    return !gone_;
  }

  LineSettings settings_;      // of the last open
  bool refreshPause_ = false;  // closed by the idle refresh, not yet open again
  std::optional<TelnetCodec> telnet_;
  Utf8Decoder utf8_;
  std::deque<char> buffer_;
  std::string out_;  // encoded bytes not yet taken by the channel
  EventPump* pump_ = nullptr;
  double stallSeconds_ = kNever;
  bool waiting_ = false;         // out_ holds bytes the channel did not take
  double lastProgress_ = 0;      // of the bytes waiting
  double carrierLookAt_ = 0;     // a device's next look at its carrier
  double lastOutput_ = -kNever;  // a terminal's last write
};

// An inherited descriptor (fd:N) or standard input and output (stdio). Close
// only detaches: the BBS's channel is never hung up by the door.
class DescriptorLine : public ChannelLine {
 public:
  DescriptorLine(const LineChoice& choice, int in, int out) : ChannelLine(choice) {
    inFd_ = in;
    outFd_ = out;
    UseTelnet();
  }
  ~DescriptorLine() override { CloseLast(); }

 protected:
  void Attach(const LineSettings&) override {
    int inFlags = fcntl(inFd_, F_GETFL);
    int outFlags = fcntl(outFd_, F_GETFL);
    if (inFlags < 0 || outFlags < 0) throw FileError(ErrorCode::kDeviceIo, choice_.address);
    savedInFlags_ = inFlags;
    savedOutFlags_ = outFlags;
    outIsSocket_ = IsSocket(outFd_);
    lingers_ = !outIsSocket_ && isatty(outFd_);
    fcntl(inFd_, F_SETFL, inFlags | O_NONBLOCK);
    fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
    inTerm_ = RawTerminal(inFd_);
    if (outFd_ != inFd_) outTerm_ = RawTerminal(outFd_);
  }

  void Detach() override {
    if (outTerm_) tcsetattr(outFd_, TCSANOW, &*outTerm_);
    if (inTerm_) tcsetattr(inFd_, TCSANOW, &*inTerm_);
    outTerm_.reset();
    inTerm_.reset();
    fcntl(outFd_, F_SETFL, savedOutFlags_);
    fcntl(inFd_, F_SETFL, savedInFlags_);
  }

 private:
  // A terminal channel is put in raw mode while attached; the settings found
  // are given back on detach.
  static std::optional<termios> RawTerminal(int fd) {
    termios t;
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) return std::nullopt;
    termios raw = t;
    MakeRaw(raw);
    tcsetattr(fd, TCSANOW, &raw);
    return t;
  }

  int savedInFlags_ = 0;
  int savedOutFlags_ = 0;
  std::optional<termios> inTerm_;
  std::optional<termios> outTerm_;
};

// A TCP listener that carries the caller. Connected at the first open; close
// detaches and the connection stays until the line is destroyed.
class TcpLine : public ChannelLine {
 public:
  TcpLine(const LineChoice& choice, std::string host, std::string port)
      : ChannelLine(choice), host_(std::move(host)), port_(std::move(port)) {
    UseTelnet();
  }
  ~TcpLine() override {
    CloseLast();
    if (inFd_ >= 0) close(inFd_);
  }

 protected:
  void Attach(const LineSettings&) override {
    if (inFd_ >= 0) return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found) != 0) {
      throw FileError(ErrorCode::kDeviceIo, choice_.address);
    }
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
      fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
      }
    }
    freeaddrinfo(found);
    if (fd < 0) throw FileError(ErrorCode::kDeviceIo, choice_.address);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // keys echo at once
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    inFd_ = outFd_ = fd;
    outIsSocket_ = true;
  }
  void Detach() override {}

 private:
  std::string host_;
  std::string port_;
};

speed_t SpeedConstant(long speed) {
  static constexpr std::pair<long, speed_t> kSpeeds[] = {
      {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
      {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
      {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (auto [value, constant] : kSpeeds) {
    if (value == speed) return constant;
  }
  return B0;
}

void Frame(termios& t, const LineSettings& settings) {
  speed_t speed = SpeedConstant(settings.speed);
  if (speed != B0) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  switch (settings.dataBits) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    default:
      t.c_cflag |= CS8;
      break;
  }
  char parity = static_cast<char>(settings.parity & ~0x20);  // either case
  if (parity == 'E') t.c_cflag |= PARENB;
  if (parity == 'O') t.c_cflag |= PARENB | PARODD;
}

}  // namespace

void SerialTermios(termios& t, const LineSettings& settings) {
  MakeRaw(t);
  t.c_cflag |= CREAD;
  t.c_cflag &= ~HUPCL;
  if (settings.hardwareFlow) {
    t.c_cflag |= CRTSCTS;
  } else {
    t.c_cflag &= ~CRTSCTS;
  }
  if (settings.speed != 0) Frame(t, settings);  // speed 0 keeps what the BBS set
}

namespace {

// A serial device with a modem: opened at each open, closed at each close
// without hanging up (HUPCL cleared).
class DeviceLine : public ChannelLine {
 public:
  DeviceLine(const LineChoice& choice, std::string path)
      : ChannelLine(choice), path_(std::move(path)) {
    UseTelnet();
  }
  ~DeviceLine() override { CloseLast(); }

  bool RefreshedWhenIdle() const override { return true; }

 protected:
  void Attach(const LineSettings& settings) override {
    std::string path = path_;
    if (path.empty()) {
      if (settings.port < 1)
        throw FileError(ErrorCode::kDeviceIo, "COM" + std::to_string(settings.port));
      path = "/dev/ttyS" + std::to_string(settings.port - 1);
    }
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw FileError(ErrorCode::kDeviceIo, path);
    termios t;
    if (tcgetattr(fd, &t) != 0) {
      close(fd);
      throw FileError(ErrorCode::kDeviceIo, path);
    }
    saved_ = t;
    SerialTermios(t, settings);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
      close(fd);
      throw FileError(ErrorCode::kDeviceIo, path);
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);
    inFd_ = outFd_ = fd;
    outIsSocket_ = false;
    lingers_ = true;
    gone_ = false;
  }

  void Detach() override {
    saved_.c_cflag &= ~HUPCL;
    tcsetattr(inFd_, TCSANOW, &saved_);
    close(inFd_);
    inFd_ = outFd_ = -1;
  }

  bool CarrierLow() const override {
    int status = 0;
    // A device without modem lines (a pseudo-terminal) has no carrier to lose.
    if (inFd_ < 0 || ioctl(inFd_, TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CAR) == 0;
  }

  bool IsDevice() const override { return true; }

 private:
  std::string path_;
  termios saved_{};
};

std::optional<int> Number(std::string_view text, int lo, int hi) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

}  // namespace

std::unique_ptr<SerialLine> MakeLine(const LineChoice& choice) {
  IgnoreSigpipe();
  const std::string& address = choice.address;
  if (address == "stdio") return std::make_unique<DescriptorLine>(choice, 0, 1);
  if (address.rfind("fd:", 0) == 0) {
    std::optional<int> fd = Number(std::string_view(address).substr(3), 0, INT_MAX);
    if (!fd) throw std::invalid_argument("line: bad descriptor in \"" + address + "\"");
    return std::make_unique<DescriptorLine>(choice, *fd, *fd);
  }
  if (address.rfind("tcp:", 0) == 0) {
    std::string rest = address.substr(4);
    size_t colon = rest.rfind(':');
    std::string host = colon == std::string::npos ? "" : rest.substr(0, colon);
    std::string port = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);  // [::1]:2323
    }
    if (host.empty() || !Number(port, 1, 65535)) {
      throw std::invalid_argument("line: expected tcp:HOST:PORT, not \"" + address + "\"");
    }
    return std::make_unique<TcpLine>(choice, host, port);
  }
  return std::make_unique<DeviceLine>(choice, address);
}

}  // namespace tangloom
