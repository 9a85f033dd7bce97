// The utility's console: screen clearing, cursor positioning, plain lines and
// the showing of screen files, done by the program itself.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace tangloom::util {

class Console {
 public:
  /// `terminal`: standard output is a terminal, so ANSI clearing and cursor
  /// positioning are sent; otherwise only the lines are.
  Console(std::ostream& out, std::ostream& err, bool terminal);

  void ClearScreen();
  /// Moves the cursor to `row`, `col` (1-based), then prints the line.
  void PrintLineAt(int row, int col, std::string_view text);
  void PrintLine(std::string_view text);
  /// Copies the bytes of the file at `path` to the screen; a file that cannot
  /// be read gets a one-line complaint naming `name` instead.
  void Type(const std::string& path, std::string_view name);
  /// One line of complaint, as a command interpreter gives it.
  void Complain(std::string_view line);

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
};

}  // namespace tangloom::util
