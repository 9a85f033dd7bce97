// SPDX-License-Identifier: MIT
/* The yardstick of the one-core echo figure: a bare C echo on an inherited
   socket, one poll, one read and one write of one byte per key, until a zero
   byte. With ECHO_LIKE_DOOR=1 in its environment it makes the door's calls
   instead: a poll of two descriptors with a time-out, and the echo sent as
   the door sends it (position, colour and the letter, 18 bytes, by send). */
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = atoi(argv[1]);
  const char* like = getenv("ECHO_LIKE_DOOR");
  int door = like != NULL && strcmp(like, "1") == 0;
  int other[2];
  if (pipe(other) != 0) return 1;
  char echo[] = "\33[2;14f\33[1;37;40mx";
  for (;;) {
    struct pollfd p[2] = {{other[0], POLLIN, 0}, {fd, POLLIN, 0}};
    char b;
    if (poll(door ? p : p + 1, door ? 2 : 1, door ? 29000 : -1) < 0) return 1;
    if (read(fd, &b, 1) != 1 || b == 0) return 0;
    if (door) {
      echo[17] = b;
      if (send(fd, echo, 18, MSG_NOSIGNAL) != 18) return 1;
    } else if (write(fd, &b, 1) != 1) {
      return 1;
    }
  }
}
