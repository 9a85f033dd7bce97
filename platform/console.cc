#include "platform/console.h"

#include <errno.h>
#include <unistd.h>

#include <string>

namespace tangloom {

namespace {

// No terminal: the model is kept for the door's own use, and what only the
// local screen would show goes to standard error for the BBS's log.
class HeadlessConsole : public Console {
 public:
  std::optional<Key> ReadKey() override { return std::nullopt; }
  void Present() override {}
  void Beep() override {}
  void LocalMessage(std::string_view line) override {
    std::string text(line);
    text += '\n';
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (!(n < 0 && errno == EINTR)) {
        return;  // nowhere to report it
      }
    }
  }
  void Suspend() override {}
  void Resume() override {}
  int TerminalFd() const override { return -1; }
  bool HasInput() const override { return false; }
};

}  // namespace

std::unique_ptr<Console> MakeHeadlessConsole() {
  return std::make_unique<HeadlessConsole>();
}

}  // namespace tangloom
