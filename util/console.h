// SPDX-License-Identifier: MIT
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
  /// positioning are sent; otherwise only the lines are. `utf8`: that
  /// terminal speaks UTF-8, so the screens' code page 437 characters are sent
  /// in UTF-8.
  Console(std::ostream& out, std::ostream& err, bool terminal, bool utf8 = false);

  void ClearScreen();
  /// Moves the cursor to `row`, `col` (1-based), then prints the line.
  void PrintLineAt(int row, int col, std::string_view text);
  void PrintLine(std::string_view text);
  /// Copies the bytes of the file at `path` to the screen; a file that cannot
  /// be read gets a one-line complaint naming `name` instead.
  void Type(const std::string& path, std::string_view name);
  /// One line of complaint, as a command interpreter gives it.
  void Complain(std::string_view line);
  /// On a terminal, puts the cursor at the start of the lowest row the run
  /// reached, so that the shell's prompt comes below the screen.
  void LeaveScreen();

 private:
  void Send(std::string_view bytes);
  // Follows the cursor's row through line feeds and cursor movements.
  void TrackRows(std::string_view bytes);

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool utf8_;
  int row_ = 1;
  int lowest_ = 1;
};

}  // namespace tangloom::util
