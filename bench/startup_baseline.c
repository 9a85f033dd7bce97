// SPDX-License-Identifier: MIT
/* The least a door can do before its first byte: the yardstick for the door's
 * start-up. It reads what the door reads before it first writes (the time
 * zone, the door configuration, the 52 lines of DOOR.SYS) and sends the same
 * first screen, the clear-screen byte, on the inherited line.
 *
 *   startup_baseline --line fd:N [--console none] CONFIG   (the door's own)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static size_t ReadFile(const char* path, char* buf, size_t size) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return 0;
  size_t n = fread(buf, 1, size - 1, f);
  fclose(f);
  buf[n] = '\0';
  return n;
}

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[1], "--line") != 0 || strncmp(argv[2], "fd:", 3) != 0) return 2;
  const int line = atoi(argv[2] + 3);
  const char* configPath = argv[argc - 1];
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);

  char config[4096];
  if (ReadFile(configPath, config, sizeof config) == 0) return 1;
  config[strcspn(config, "\r\n")] = '\0'; /* line 1 names the drop file */

  char drop[16384];
  if (ReadFile(config, drop, sizeof drop) == 0) return 1;
  char* lines[52];
  int count = 0;
  for (char* p = drop; count < 52 && *p != '\0'; ++count) {
    lines[count] = p;
    p += strcspn(p, "\r\n");
    if (*p == '\r') *p++ = '\0';
    if (*p == '\n') *p++ = '\0';
  }
  if (count < 52) return 1;

  const char clear = '\f';
  return write(line, &clear, 1) == 1 && lines[9][0] != '\0' ? 0 : 1;
}
