// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace tangloom {

namespace {

// One line in one write, so that lines of several nodes never mix.
void WriteLine(int fd, std::string_view line) {
  std::string text(line);
  text += '\n';
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // nowhere to report it
    }
  }
}

// No terminal: the model is kept for the door's own use, and what only the
// local screen would show goes to the BBS's log: standard error, or a file
// when standard error would reach the caller.
class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(std::string messageFile) : messageFile_(std::move(messageFile)) {}
  std::optional<Key> ReadKey() override { return std::nullopt; }
  void Present() override {}
  void Beep() override {}
  void LocalMessage(std::string_view line) override { Send(line); }
  void SysopNote(std::string_view line) override { Send(line); }
  void Suspend() override {}
  void Resume() override {}
  int TerminalFd() const override { return -1; }
  bool HasInput() const override { return false; }

 private:
  void Send(std::string_view line) {
    if (messageFile_.empty()) {
      WriteLine(STDERR_FILENO, line);
      return;
    }
    const int fd = open(messageFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;  // nowhere to report it
    WriteLine(fd, line);
    close(fd);
  }

  std::string messageFile_;
};

}  // namespace

std::unique_ptr<Console> MakeHeadlessConsole(const std::string& messageFile) {
  return std::make_unique<HeadlessConsole>(messageFile);
}

}  // namespace tangloom
