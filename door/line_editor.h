// SPDX-License-Identifier: MIT
// The line editor of the door's line input: keys and the time in; what to
// echo, the text and how the input ended out. It knows no line, pump, clock,
// printer or console.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tangloom {

/// One key as the editor takes it.
struct EditKey {
  enum class Kind : uint8_t { kChar, kBackspace, kEnter, kEscape };
  Kind kind = Kind::kChar;
  char ch = 0;

  static EditKey Char(char c) { return {Kind::kChar, c}; }
  /// A caller's byte as a key: DEL and BS erase (most terminals send DEL for
  /// Backspace), CR ends, the printable bytes (from 31) are typed; others
  /// are nothing.
  static std::optional<EditKey> FromCallerByte(uint8_t byte);
};

/// What the input shows for a key, in order.
struct EchoAction {
  enum class Kind : uint8_t {
    kText,      // `text` printed at the cursor in the input's colours
    kErase,     // the character before the cursor blanked, the cursor on it
    kBack,      // the cursor `count` columns back, nothing printed
    kLineBreak  // one line break
  };
  Kind kind = Kind::kText;
  std::string text;
  int count = 0;

  bool operator==(const EchoAction&) const = default;
};

enum class EditOutcome : uint8_t {
  kEditing,    // the input goes on
  kAccepted,   // ENTER, or the text reached its length: the input ends
  kWrapped,    // the last word went on to the next line: the input ends there
  kTimedOut,   // its own time-out ran out: the text is "-1"
  kCancelled,  // ESC (the sysop's, where it ends the input): the text is ESC
  kAbandoned,  // given up from outside (the puzzle timer): the text is empty
};

class LineEditor {
 public:
  struct Settings {
    int maxLength = 0;          // 0: no limit
    double timeoutSeconds = 0;  // 0: none; a negative one counts as positive
  };

  /// A new input at `now` (seconds): no text, its full time.
  void Begin(const Settings& settings, double now);
  /// One key with the cursor at `column` (1-80); its echo is appended to
  /// `echo`.
  EditOutcome Key(const EditKey& key, int column, std::vector<EchoAction>& echo);
  /// kTimedOut once `now` is more than the time-out past the start (the
  /// text then "-1"), else kEditing.
  EditOutcome Tick(double now);
  /// The moment Tick times the input out once it is past, or nothing
  /// without a time-out.
  std::optional<double> TimeOutAt() const;
  EditOutcome Abandon();

  const std::string& text() const { return text_; }

 private:
  EditOutcome Typed(char c, int column, std::vector<EchoAction>& echo);

  Settings settings_;
  double start_ = 0;
  std::string text_;
};

}  // namespace tangloom
