// SPDX-License-Identifier: MIT
// A door process started as a BBS starts it, with a caller on the far end of
// the channel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/caller.h"
#include "e2e/game_dir.h"

namespace tangloom::e2e {

enum class Channel {
  kStdioPty,      // --line stdio: standard I/O on a pseudo-terminal, its controlling tty
  kFdSocket,      // --line fd:3 on one end of a socket pair
  kTelnetSocket,  // --line fd:3 --telnet; the caller is a telnet client
  kDoor32Socket,  // no --line: DOOR32.SYS names a TCP socket, inherited as descriptor 5
  kTcp,           // --line tcp:127.0.0.1:PORT; the caller is on the accepted connection
  kSerialPty,     // --line /dev/pts/N: the slave of a pty pair as the serial device
};

/// The descriptor the door inherits the socket on for kDoor32Socket.
constexpr int kDoor32Handle = 5;

struct CallOptions {
  Channel channel = Channel::kFdSocket;
  bool utf8 = false;  // --utf8, and a UTF-8 caller
  /// The command tail (the door configuration, relative to the game directory).
  std::string config = "door.cfg";
  /// Where the door's standard error goes, relative to the game directory.
  std::string stderrFile = "stderr.txt";
  /// Options before the configuration (such as --charset auto or --console PATH).
  std::vector<std::string> extraArgs = {};
  /// The caller's terminal speaks UTF-8 (else code page 437); as `utf8`
  /// when not given.
  std::optional<bool> terminalUtf8 = std::nullopt;
  /// NAME=VALUE entries for the door's environment.
  std::vector<std::string> env = {};
  /// The program to run (the built door unless told otherwise).
  std::string program = ProgramPath("tangl30");
  /// The whole command, in place of the program with the channel's options
  /// and the configuration (the channel is set up all the same): a BBS's
  /// own command line.
  std::vector<std::string> command = {};
  /// SO_SNDBUF of the door's end of a socket channel (0: the system's), so
  /// that a caller who stops reading fills the channel soon.
  int doorSendBuffer = 0;
};

class DoorCall {
 public:
  DoorCall(const GameDir& dir, const CallOptions& options);
  Caller& caller() { return *caller_; }
  Child& door() { return door_; }

 private:
  std::unique_ptr<Caller> caller_;
  Child door_;
};

/// True for the channels whose caller speaks telnet.
bool SpeaksTelnet(Channel channel);
const char* ChannelName(Channel channel);

/// A DOOR.SYS in the game directory for a remote caller (the sample's with
/// line 1 "COM1:" and line 10 `caller`).
void WriteRemoteDoorSys(const GameDir& dir, const std::string& caller = "Sample Caller");

}  // namespace tangloom::e2e
