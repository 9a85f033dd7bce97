// SPDX-License-Identifier: MIT
// The caller's line: the five operations the door relies on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/pump.h"

namespace tangloom {

struct LineSettings {
  int port = 0;  // 1-4, the drop file's COM port
  int irq = 0;   // 0 = the port's standard one
  int dataBits = 8;
  char parity = 'N';
  long speed = 0;  // 0 = keep what the BBS set
  bool hardwareFlow = true;
};

class SerialLine : public EventSource {
 public:
  /// Opens (or re-attaches). Raises FileError (code 68 style device failures as
  /// kDeviceIo) when the device cannot be opened.
  virtual void Open(const LineSettings& settings) = 0;
  /// Detaches; a socket or stdio caller is never hung up by it. What waits
  /// is sent first (through the pump's waits for room, unless a hang-up has
  /// come), and a terminal line stays a moment after its last output.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  /// Queue, then Flush: every byte goes out in order, what the channel does
  /// not take now in the pump's next waits. False when the carrier went
  /// (the rest is dropped); nothing happens when the line is not open.
  virtual bool Send(std::string_view bytes) = 0;
  /// Keeps bytes for the next Flush, after what is kept already, so that a
  /// screen goes out in one send. False when the carrier is known to be gone
  /// (the bytes are dropped). A line that does not gather sends at once.
  virtual bool Queue(std::string_view bytes) { return Send(bytes); }
  /// Sends what Queue kept as far as the channel takes it now, never
  /// waiting: the rest goes out in the pump's polls, and a line that takes no
  /// byte for `stallSeconds` counts as a lost carrier. False when the carrier
  /// is gone (the rest is dropped). Without a pump it waits in a poll of its
  /// own.
  virtual bool Flush(double stallSeconds) {
    (void)stallSeconds;
    return true;
  }
  /// The pump whose polls send what waits and whose waits close the line.
  virtual void WaitThrough(EventPump* pump) { (void)pump; }
  /// The oldest buffered byte, or -1 when none waits. Never blocks.
  virtual int ReadByte() = 0;
  /// True when the carrier is gone (false when the line is not open).
  virtual bool CarrierGone() = 0;

  /// The idle line refresh resets this line: a serial device with a modem.
  /// Sockets, standard I/O and terminals a BBS hands over are left alone.
  virtual bool RefreshedWhenIdle() const { return false; }
  /// The refresh's close: as Close, but a send before the line is open again
  /// opens it first with the settings it had, so that nothing sent in the
  /// pause is lost. The line counts as open meanwhile.
  virtual void CloseForRefresh() { Close(); }

  /// Switches the UTF-8 coding of the caller's terminal on or off (after the
  /// start-up probe has found out which the terminal speaks). A line that
  /// carries no terminal's text ignores it.
  virtual void SetUtf8(bool /*on*/) {}
};

/// How main was told to reach the caller.
struct LineChoice {
  std::string address;        // "", "stdio", "fd:N", "tcp:HOST:PORT" or a device path
  bool telnet = false;        // the channel speaks telnet
  bool utf8 = false;          // the caller's terminal speaks UTF-8
  bool probeCharset = false;  // ask the caller's terminal which (--charset auto)
};

/// The real line for a choice: with an empty address, COM port n is /dev/ttyS{n-1}
/// (the port is taken from the settings at Open). Throws std::invalid_argument
/// for a malformed address.
std::unique_ptr<SerialLine> MakeLine(const LineChoice& choice);

}  // namespace tangloom
