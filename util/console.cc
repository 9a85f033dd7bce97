#include "util/console.h"

#include "common/failure.h"
#include "common/files.h"

namespace tangloom::util {

Console::Console(std::ostream& out, std::ostream& err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void Console::ClearScreen() {
  // ED 2J, then CUP to the top-left corner.
  if (terminal_) out_ << "\x1b[2J\x1b[H";
}

void Console::PrintLineAt(int row, int col, std::string_view text) {
  if (terminal_) out_ << "\x1b[" << row << ';' << col << 'H';
  PrintLine(text);
}

void Console::PrintLine(std::string_view text) {
  out_ << text << '\n';
}

void Console::Type(const std::string& path, std::string_view name) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const FileError& e) {
    Complain(FailureText(e.code()) + " - " + std::string(name));
    return;
  }
  out_ << bytes;
  out_.flush();
}

void Console::Complain(std::string_view line) {
  out_.flush();
  err_ << line << '\n';
  err_.flush();
}

}  // namespace tangloom::util
