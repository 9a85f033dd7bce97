// SPDX-License-Identifier: MIT
// DOOR32.SYS: read line for line, its handle taken at start-up as the
// caller's line when it names one, and written back line for line with the
// minutes left.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "door/errors.h"
#include "door/getsys.h"
#include "door/putsys.h"
#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

// Blanks kept where a BBS left them, to show what goes back "as read".
std::string Door32Sys(std::string_view commType, std::string_view handle,
                      std::string_view emulation = "1") {
  return std::string(commType) + "\n" + std::string(handle) +
         "\n38400\nMystic BBS 1.12 A48 \n 12\n  Jane Doe \nJD\n110\n45\n" + std::string(emulation) +
         "\n3\n";
}

TEST(Door32Sys, ReadLineForLine) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(Visible(end));
    const DropInput in{"DOOR32.SYS", WithLineEnds(Door32Sys("0", " -1"), end), DefaultStart()};
    // Parses the text without starting a door, so the checks below see what the reader itself
    // derives from the eleven lines.
    const CallInfo c = CallOf(ReadDoor32Sys(in));
    EXPECT_EQ(c.door32CommType, 0);
    EXPECT_EQ(c.door32Handle, -1);
    EXPECT_EQ(c.door32BaudText, "38400");
    // The trailing blank stays in the software name, while the blanks around the caller's name and
    // the record number are dropped from the parsed fields.
    EXPECT_EQ(c.door32BbsSoftware, "Mystic BBS 1.12 A48 ");
    EXPECT_EQ(c.userRecord, 12);
    EXPECT_EQ(c.userName, "Jane Doe");
    EXPECT_EQ(c.aliasName, "JD");
    EXPECT_EQ(c.securityLevel, 110);
    EXPECT_EQ(c.entryMinutesLeft, 45);
    EXPECT_EQ(c.ansiOn, -1);
    EXPECT_EQ(c.colourOn, -1);
    EXPECT_EQ(c.nodeNumber, 3);
    EXPECT_EQ(c.baudText, "LOCAL");
    EXPECT_EQ(c.localDisplay, -1);
    EXPECT_EQ(c.logonTime, "16:20");
    // 16:20 as a minute of the day: 16 * 60 + 20 = 980.
    EXPECT_EQ(c.logonMinute, 980);
    // Back as read, the minutes left put in.
    CallInfo back = c;
    // Write-back takes minutesLeft, not entryMinutesLeft, which still holds the 45 that was read.
    back.minutesLeft = 43;
    // The text comes out with CRLF whichever line end was read, and with the blanks around " -1",
    // " 12" and the name, so it is built from the lines as read and not from the parsed values.
    EXPECT_EQ(Visible(Door32SysText(back)),
              Visible("0\r\n -1\r\n38400\r\nMystic BBS 1.12 A48 \r\n 12\r\n  Jane Doe \r\n"
                      "JD\r\n110\r\n43\r\n1\r\n3\r\n"));
  }
}

TEST(Door32Sys, StartedAndWrittenBackLineForLine) {
  DoorHarness h;
  // A Linux package's node directory; the configuration line is upper-cased.
  h.dir.Write("door.cfg", Configuration(h.dir.path() + "/node3/door32.sys"));
  // The directory has to be there before the drop file is written into it.
  std::filesystem::create_directories(h.dir.path() + "/node3");
  const std::string path = "node3/door32.sys";
  h.dir.Write(path, Door32Sys("0", " -1"));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    const CallInfo& c = h.door.call;
    // The record keeps the upper-cased path although the file on disk is in lower case, so reading
    // and writing back must both find the file regardless of case.
    EXPECT_EQ(c.dropFilePath, UpperCased(h.dir.path()) + "/NODE3/DOOR32.SYS");
    EXPECT_EQ(c.fromDoor32Sys, 1);
    EXPECT_EQ(c.fromDoorSys, 0);
    EXPECT_EQ(c.localMode, 1);
    h.clock.Advance(125);  // two minutes in the door
    h.door.DoorExit("N");
  });
  EXPECT_EQ(status, 0);
  // Comm type 0 with handle -1 is a local call, which must leave the caller's line unopened.
  EXPECT_EQ(h.line.opens(), 0);
  // Read with LF line ends, it goes back with them.
  EXPECT_EQ(Visible(h.dir.Read(path)),
            Visible("0\n -1\n38400\nMystic BBS 1.12 A48 \n 12\n  Jane Doe \nJD\n110\n43\n1\n3\n"));
  // Write-back must reuse the lower-case file; writing to the upper-cased path as it stands would
  // leave a second file beside it.
  EXPECT_FALSE(h.dir.Exists("node3/DOOR32.SYS"));
  EXPECT_EQ(ErrorLog(h), "");
}

TEST(Door32Sys, EmulationOneAndAboveMeansAnsiColour) {
  // The expected value is a Switch, so on is -1 and not 1. An empty line and the word "ANSI" are
  // no numbers and count as off.
  const std::pair<const char*, Switch> cases[] = {
      {"0", 0}, {"1", -1}, {"2", -1}, {"3", -1}, {"4", -1}, {"", 0}, {"ANSI", 0},
  };
  for (const auto& [emulation, on] : cases) {
    SCOPED_TRACE(emulation);
    const CallInfo c = CallOf(ReadDoor32Sys({"DOOR32.SYS", Door32Sys("0", "-1", emulation), {}}));
    EXPECT_EQ(c.ansiOn, on);
    EXPECT_EQ(c.colourOn, on);
  }
}

TEST(Door32Sys, ShortFileEndsInTheErrorTrap) {
  DoorHarness h;
  // Ten of the eleven lines: the node number is missing. Comm type 2 would make this a remote call
  // if start-up got that far.
  const std::string tenLines = FirstLines(Door32Sys("2", "5"), 10);
  h.dir.Write("DOOR32.SYS", tenLines);
  h.dir.Write("door.cfg", Configuration("DOOR32.SYS"));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    // Reached only if DoorStart returns; the error trap must end the run before that.
    ADD_FAILURE() << "start-up went on";
  });
  EXPECT_EQ(status, kFailedCallStatus);
  EXPECT_EQ(ErrorLog(h), "Jambline: ERROR #  62  in Line 11  ON 12-21-2026 AT 16:20:07\r\n");
  // A drop file that could not be read whole must not be written back, or the BBS would lose what
  // it had.
  EXPECT_EQ(h.dir.Read("DOOR32.SYS"), tenLines);
  EXPECT_EQ(h.line.opens(), 0);
}

TEST(Door32Sys, KindByTheEndOfThePath) {
  const std::pair<const char*, DropKind> cases[] = {
      {"DOOR32.SYS", DropKind::kDoor32Sys},
      {"C:\\BBS\\NODE1\\DOOR32.SYS", DropKind::kDoor32Sys},
      {"/HOME/BBS/TEMP/1/DOOR32.SYS", DropKind::kDoor32Sys},
      {"/HOME/BBS/TEMP/1/DOOR.SYS", DropKind::kDoorSys},
      {"DOOR32.SYS.BAK", DropKind::kUnknown},
  };
  // The end of the path decides: DOOR.SYS and DOOR32.SYS must be told apart after either kind of
  // separator, and a further suffix such as .BAK makes the kind unknown.
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropKindOf(path), kind) << path;
}

// Descriptors of each kind a BBS may name, open for the test's lifetime.
class Handles {
 public:
  Handles() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_) != 0) throw std::runtime_error("socketpair");
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt and unlockpt have succeeded on the master.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("pty");
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0 || ::pipe(pipe_) != 0) throw std::runtime_error("pty or pipe");
    // Duplicating and closing at once yields a number that was a real descriptor and no longer is
    // one.
    closed_ = dup(slave_);
    close(closed_);
    // A loopback connection, as a telnet server hands over its caller.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one; getsockname then puts it into addr for
    // the connect below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    auto* const any = reinterpret_cast<sockaddr*>(&addr);
    if (listener < 0 || bind(listener, any, sizeof addr) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, any, &length) != 0) {
      throw std::runtime_error("listen");
    }
    // Connecting before accepting works in a single thread, because the listen queue completes the
    // connection on its own.
    internet_[0] = ::socket(AF_INET, SOCK_STREAM, 0);
    if (internet_[0] < 0 || connect(internet_[0], any, sizeof addr) != 0) {
      throw std::runtime_error("connect");
    }
    internet_[1] = accept(listener, nullptr, nullptr);
    // The listener took the lowest free number, the one closed_ had just given up. Closing it here
    // makes closed_ name no descriptor again.
    close(listener);
  }
  ~Handles() {
    // closed_ is left out on purpose: its number may belong to some other descriptor by now.
    for (int fd : {sockets_[0], sockets_[1], master_, slave_, pipe_[0], pipe_[1], internet_[0],
                   internet_[1]}) {
      close(fd);
    }
  }
  // One end of each pair is handed out; the other stays open here, so the door does not see its
  // peer hang up.
  int socket() const { return sockets_[0]; }
  int internetSocket() const { return internet_[1]; }
  int terminal() const { return slave_; }
  int pipeEnd() const { return pipe_[0]; }
  int closed() const { return closed_; }

 private:
  int sockets_[2] = {-1, -1};
  int master_ = -1;
  int slave_ = -1;
  int pipe_[2] = {-1, -1};
  int closed_ = -1;
  int internet_[2] = {-1, -1};
};

TEST(Door32Sys, HandleNamingALineCarriesTheCall) {
  enum Handle { kInternet, kSocket, kTerminal, kPipe, kClosed, kMinusOne, kText };
  struct Case {
    const char* name;
    const char* commType;
    Handle handle;
    const char* lineOption;  // --line, or nullptr
    bool telnetOption;
    bool remote;
    bool handleTaken;  // the line is "fd:" and the handle
    // Telnet expected after start-up: on when the option asked for it or when an Internet socket
    // was taken from the handle.
    bool telnet;
  };
  // The rows follow an order of precedence: --line first, then a handle that is a socket, or a
  // terminal with a comm type other than 0, and last the comm type alone.
  const Case cases[] = {
      // Packages write comm type 0 with a live socket, or 2 with it; telnet
      // goes with an Internet socket only.
      {"LocalTypeWithInternetSocket", "0", kInternet, nullptr, false, true, true, true},
      {"TelnetWithInternetSocket", "2", kInternet, nullptr, false, true, true, true},
      {"LocalTypeWithUnixSocket", "0", kSocket, nullptr, false, true, true, false},
      {"TelnetWithUnixSocket", "2", kSocket, nullptr, false, true, true, false},
      {"UnixSocketWithTelnetOption", "2", kSocket, nullptr, true, true, true, true},
      {"SerialOnTerminal", "1", kTerminal, nullptr, false, true, true, false},
      {"TerminalWithTelnetOption", "2", kTerminal, nullptr, true, true, true, true},
      // Comm type 0 on a terminal: the sysop's own, a local call.
      {"LocalTypeOnTerminal", "0", kTerminal, nullptr, false, false, false, false},
      // No line in the handle: the comm type rules.
      {"LocalMinusOne", "0", kMinusOne, nullptr, false, false, false, false},
      {"LocalPipe", "0", kPipe, nullptr, false, false, false, false},
      {"LocalNotANumber", "0", kText, nullptr, false, false, false, false},
      {"TelnetClosed", "2", kClosed, nullptr, false, true, false, false},
      {"SerialMinusOne", "1", kMinusOne, nullptr, false, true, false, false},
      // --line rules over the handle.
      {"LineOptionOverSocket", "2", kSocket, "stdio", false, true, false, false},
      {"LineOptionOverLocal", "0", kMinusOne, "fd:9", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the harness and so destroyed after it: the descriptors stay open for as long
    // as the door may use them.
    Handles handles;
    std::string handle;
    switch (c.handle) {
      case kInternet:
        handle = std::to_string(handles.internetSocket());
        break;
      case kSocket:
        handle = std::to_string(handles.socket());
        break;
      case kTerminal:
        handle = std::to_string(handles.terminal());
        break;
      case kPipe:
        handle = std::to_string(handles.pipeEnd());
        break;
      case kClosed:
        handle = std::to_string(handles.closed());
        break;
      case kMinusOne:
        handle = "-1";
        break;
      case kText:
        handle = "socket";  // not 0, standard input
        break;
    }
    DoorHarness h;
    h.dir.Write("DOOR32.SYS", Door32Sys(c.commType, handle));
    h.dir.Write("door.cfg", Configuration("DOOR32.SYS"));
    DoorOptions options = Options("door.cfg");
    options.line.telnet = c.telnetOption;
    // Set in each case to show that taking the handle changes the address and telnet but keeps the
    // caller's character set.
    options.line.utf8 = true;
    if (c.lineOption != nullptr) {
      options.lineGiven = true;
      options.line.address = c.lineOption;
    }
    const int status = h.Run([&] {
      h.door.DoorStart(options);
      EXPECT_EQ(h.door.call.localMode, c.remote ? 0 : 1);
      // The baud text follows the comm type and not the outcome: LocalTypeWithInternetSocket is a
      // remote call, with localMode 0, yet its text is "LOCAL".
      EXPECT_EQ(h.door.call.baudText, std::string(c.commType) == "0" ? "LOCAL" : "38400");
      const LineChoice& line = h.door.options().line;
      const std::string expected =
          c.handleTaken ? "fd:" + handle : (c.lineOption != nullptr ? c.lineOption : "");
      EXPECT_EQ(line.address, expected);
      EXPECT_EQ(line.telnet, c.telnet);
      EXPECT_TRUE(line.utf8);
      h.door.DoorExit("N");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(h.line.opens(), c.remote ? 1 : 0);
    // Without a handle and without --line a remote call has no port to open.
    if (c.remote && !c.handleTaken && c.lineOption == nullptr) {
      // The port opened is the record's comPort, which stays 0 here.
      EXPECT_EQ(h.line.lastSettings().port, 0);
    }
    // The drop file goes back as read, whatever carried the call.
    EXPECT_EQ(h.dir.Read("DOOR32.SYS").substr(0, handle.size() + 3),
              std::string(c.commType) + "\n" + handle + "\n");
  }
}

}  // namespace
}  // namespace tangloom::testing
