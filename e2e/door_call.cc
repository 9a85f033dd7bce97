// SPDX-License-Identifier: MIT
#include "e2e/door_call.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tangloom::e2e {

namespace {

// Plain descriptors with no destructor: whoever calls OpenPty must close both. The constructor
// below gives the master to the caller's side and drops the slave once the door holds it.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string slavePath;
};

Pty OpenPty() {
  Pty pty;
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling tty.
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // ptsname returns a static buffer that a later call may overwrite, so the path is copied into a
  // string at once.
  pty.slavePath = ptsname(pty.master);
  pty.slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) throw std::runtime_error("cannot open " + pty.slavePath);
  return pty;
}

void SocketPair(int fds[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
}

int Listen(int& port);

// Both ends of a loopback TCP connection, as a telnet server holds its caller.
void TcpPair(int fds[2]) {
  int port = 0;
  const int listener = Listen(port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  fds[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fds[0] < 0 || connect(fds[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw std::runtime_error("cannot connect to 127.0.0.1");
  }
  // The kernel finishes the handshake in the listener's backlog, so the connect above returns
  // before this accept and one thread can do both in turn.
  fds[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (fds[1] < 0) throw std::runtime_error("accept failed");
}

// A listener on 127.0.0.1 with a port of the system's choice.
int Listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port is still zero here, which makes bind pick a free one; getsockname then overwrites
  // addr with the port chosen, in network byte order.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// The poll bounds the wait, 2.5 seconds becoming 2500 ms, so a door that exits without connecting
// fails the test instead of hanging it.
int AcceptWithin(int listener, double seconds) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) {
    throw std::runtime_error("the door never connected");
  }
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Waits until the door has written to the pty (it has the device open).
void AwaitFirstOutput(int master, double seconds) {
  pollfd p{master, POLLIN, 0};
  // Nothing is read, so the output stays queued for the caller. The result is ignored: running out
  // of time returns just as output does.
  poll(&p, 1, static_cast<int>(seconds * 1000));
}

}  // namespace

bool SpeaksTelnet(Channel channel) {
  return channel == Channel::kTelnetSocket || channel == Channel::kDoor32Socket;
}

const char* ChannelName(Channel channel) {
  switch (channel) {
    case Channel::kStdioPty:
      return "StdioPty";
    case Channel::kFdSocket:
      return "FdSocket";
    case Channel::kTelnetSocket:
      return "TelnetSocket";
    case Channel::kDoor32Socket:
      return "Door32Socket";
    case Channel::kTcp:
      return "Tcp";
    case Channel::kSerialPty:
      return "SerialPty";
  }
  return "?";
}

DoorCall::DoorCall(const GameDir& dir, const CallOptions& options) {
  std::vector<std::string> argv = {options.program};
  ChildSetup spawn;
  const int err =
      open(dir.File(options.stderrFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (err < 0) throw std::runtime_error("cannot open " + options.stderrFile);
  spawn.fds.emplace_back(2, err);
  // Stays -1 for kTcp until the door has connected, which can only happen after the spawn.
  int callerEnd = -1;
  std::vector<int> doorEnds;

  switch (options.channel) {
    case Channel::kStdioPty: {
      const Pty pty = OpenPty();
      argv.insert(argv.end(), {"--line", "stdio"});
      spawn.fds.emplace_back(0, pty.slave);
      // Input and output share the one slave, while descriptor 2 goes to the file opened above, so
      // error text never mixes into the caller's screen.
      spawn.fds.emplace_back(1, pty.slave);
      spawn.controllingTerminal = true;
      callerEnd = pty.master;
      doorEnds.push_back(pty.slave);
      break;
    }
    case Channel::kFdSocket:
    case Channel::kTelnetSocket:
    case Channel::kDoor32Socket: {
      int ends[2];
      const bool door32 = options.channel == Channel::kDoor32Socket;
      if (door32) {
        TcpPair(ends);
      } else {
        SocketPair(ends);
      }
      // The number must agree with what the door is told: 3 matches the --line argument below.
      const int inherited = door32 ? kDoor32Handle : 3;
      if (!door32) argv.insert(argv.end(), {"--line", "fd:3"});
      if (options.channel == Channel::kTelnetSocket) argv.push_back("--telnet");
      // Set before the spawn, so the limit already holds for the door's first byte. Only the
      // door's end is changed.
      if (options.doorSendBuffer > 0) {
        setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &options.doorSendBuffer,
                   sizeof options.doorSendBuffer);
      }
      spawn.fds.emplace_back(inherited, ends[1]);
      callerEnd = ends[0];
      doorEnds.push_back(ends[1]);
      break;
    }
    case Channel::kTcp: {
      int port = 0;
      // Listening starts before the spawn because the port goes into the door's arguments and the
      // door may connect at once.
      const int listener = Listen(port);
      argv.insert(argv.end(), {"--line", "tcp:127.0.0.1:" + std::to_string(port)});
      doorEnds.push_back(listener);
      break;
    }
    case Channel::kSerialPty: {
      const Pty pty = OpenPty();
      argv.insert(argv.end(), {"--line", pty.slavePath});
      callerEnd = pty.master;
      doorEnds.push_back(pty.slave);  // held until the door has the device open
      break;
    }
  }
  // The configuration comes last, after every option: a telnet call with utf8 runs the program
  // with --line fd:3 --telnet --utf8 door.cfg. A non-empty command then replaces the whole list,
  // program included.
  if (options.utf8) argv.push_back("--utf8");
  argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  argv.push_back(options.config);
  if (!options.command.empty()) argv = options.command;
  spawn.env = options.env;
  spawn.argv = argv;
  spawn.directory = dir.path();

  door_ = Spawn(spawn);
  close(err);
  if (options.channel == Channel::kTcp) {
    callerEnd = AcceptWithin(doorEnds[0], kStepSeconds);
  } else if (options.channel == Channel::kSerialPty) {
    // A master whose slave has no opener left reports a hang-up, so our slave must stay open until
    // the door has its own.
    AwaitFirstOutput(callerEnd, kStepSeconds);
  }
  // With our copies closed, the door holds the last ones, and its exit shows at the caller's end
  // as a closed channel. For kTcp this closes the listener, which has done its work.
  for (int fd : doorEnds) close(fd);
  caller_ = std::make_unique<Caller>(callerEnd, SpeaksTelnet(options.channel),
                                     options.terminalUtf8.value_or(options.utf8));
  if (SpeaksTelnet(options.channel)) caller_->OpenTelnet();
}

void WriteRemoteDoorSys(const GameDir& dir, const std::string& caller) {
  dir.Write("DOOR.SYS", dir.RemoteDoorSys(caller));
}

}  // namespace tangloom::e2e
