// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <errno.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/files.h"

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
  HeadlessConsole(std::string messageFile, bool toStandardError)
      : messageFile_(std::move(messageFile)), toStandardError_(toStandardError) {}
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
    const bool kept = !messageFile_.empty() && AppendMessageLine(messageFile_, line);
    if (toStandardError_ || (!kept && messageFile_.empty())) WriteLine(STDERR_FILENO, line);
  }

  std::string messageFile_;
  bool toStandardError_;
};

}  // namespace

bool AppendMessageLine(const std::string& messageFile, std::string_view line) {
  try {
    AppendToLog(messageFile, std::string(line) + '\n', kMessageFileTurnOverBytes);
    return true;
  } catch (const FileError&) {
    return false;  // nowhere to report it
  }
}

std::unique_ptr<Console> MakeHeadlessConsole(const std::string& messageFile, bool toStandardError) {
  return std::make_unique<HeadlessConsole>(messageFile, toStandardError);
}

}  // namespace tangloom
