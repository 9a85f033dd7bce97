// SPDX-License-Identifier: MIT
// Inherited descriptors told apart as a BBS hands them over.
#include "platform/handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tangloom {
namespace {

// Opens a socket pair, a pseudo-terminal, a pipe and a file, closes a copy of the file's
// descriptor, and checks the kind KindOfHandle gives for them and for two numbers outside a
// descriptor's range.
TEST(KindOfHandle, NamesWhatTheDescriptorIs) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const int file = open("/proc/self/exe", O_RDONLY);
  ASSERT_GE(file, 0);
  const int closed = dup(file);
  ASSERT_GE(closed, 0);
  close(closed);

  EXPECT_EQ(KindOfHandle(sockets[0]), HandleKind::kSocket);
  for (int family : {AF_INET, AF_INET6}) {
    const int internet = socket(family, SOCK_STREAM, 0);
    if (internet < 0) continue;  // no IPv6 here
    EXPECT_EQ(KindOfHandle(internet), HandleKind::kInternetSocket) << family;
    // Closed within the loop: a new socket takes the lowest free number, which is that of
    // `closed`, and left open would spoil the kNone check below.
    close(internet);
  }
  EXPECT_EQ(KindOfHandle(slave), HandleKind::kTerminal);
  // On Linux isatty answers 1 for the master end too.
  EXPECT_EQ(KindOfHandle(master), HandleKind::kTerminal);
  EXPECT_EQ(KindOfHandle(pipeFds[0]), HandleKind::kOther);
  EXPECT_EQ(KindOfHandle(file), HandleKind::kOther);
  EXPECT_EQ(KindOfHandle(closed), HandleKind::kNone);
  EXPECT_EQ(KindOfHandle(-1), HandleKind::kNone);
  EXPECT_EQ(KindOfHandle(1L << 40), HandleKind::kNone);

  for (int fd : {sockets[0], sockets[1], master, slave, pipeFds[0], pipeFds[1], file}) close(fd);
}

}  // namespace
}  // namespace tangloom
