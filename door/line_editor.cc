// SPDX-License-Identifier: MIT
#include "door/line_editor.h"

#include <algorithm>
#include <cmath>

namespace tangloom {

namespace {

constexpr int kLastCol = 80;
constexpr double kDay = 86400;

}  // namespace

std::optional<EditKey> EditKey::FromCallerByte(uint8_t byte) {
  if (byte == 8 || byte == 127) return EditKey{Kind::kBackspace};
  if (byte == 13) return EditKey{Kind::kEnter};
  // ESC (27) and LF (10) fall through to nothing, so no caller's byte becomes a kEscape key.
  if (byte >= 31 && byte < 127) return Char(static_cast<char>(byte));
  return std::nullopt;
}

void LineEditor::Begin(const Settings& settings, double now) {
  settings_ = settings;
  start_ = now;
  text_.clear();
}

EditOutcome LineEditor::Key(const EditKey& key, int column, std::vector<EchoAction>& echo) {
  switch (key.kind) {
    case EditKey::Kind::kChar:
      return Typed(key.ch, column, echo);
    case EditKey::Kind::kBackspace:
      // With no text there is nothing to erase and nothing is echoed, so Backspace cannot rub out
      // what stands on the screen before the input.
      if (!text_.empty()) {
        text_.pop_back();
        echo.push_back({EchoAction::Kind::kErase, {}, 0});
      }
      return EditOutcome::kEditing;
    case EditKey::Kind::kEnter:
      return EditOutcome::kAccepted;
    case EditKey::Kind::kEscape:
      text_ = "\x1b";
      return EditOutcome::kCancelled;
  }
  return EditOutcome::kEditing;
}

EditOutcome LineEditor::Typed(char c, int column, std::vector<EchoAction>& echo) {
  echo.push_back({EchoAction::Kind::kText, std::string(1, c), 0});
  text_ += c;
  // Where the echo leaves the cursor: the printer keeps it in 1-80.
  const int after = std::min(std::clamp(column, 1, kLastCol) + 1, kLastCol);
  if (after >= kLastCol) {
    // Word wrap: the last word moves to the next line and ends the input.
    const size_t blank = text_.rfind(' ');
    // Without a blank the input goes on at column 80, and the next typed key looks for one again.
    if (blank != std::string::npos) {
      const std::string tail = text_.substr(blank + 1);
      const int width = static_cast<int>(tail.size());
      // Back over the word, blank it out, then print it on the next line. For "a bcd" typed from
      // column 75 the cursor is at 80 and the width 3, so the blanks start at 77, where the "b"
      // stands. text_ keeps the whole input, the moved word included.
      echo.push_back({EchoAction::Kind::kBack, {}, width});
      echo.push_back({EchoAction::Kind::kText, std::string(tail.size(), ' '), 0});
      echo.push_back({EchoAction::Kind::kLineBreak, {}, 0});
      echo.push_back({EchoAction::Kind::kText, tail, 0});
      return EditOutcome::kWrapped;
    }
  }
  // Tested after the wrap, so a key that does both reports kWrapped. A limit of 0 or below never
  // reaches the cast.
  if (settings_.maxLength > 0 && text_.size() >= static_cast<size_t>(settings_.maxLength)) {
    return EditOutcome::kAccepted;
  }
  return EditOutcome::kEditing;
}

EditOutcome LineEditor::Tick(double now) {
  if (settings_.timeoutSeconds == 0) return EditOutcome::kEditing;
  // Seconds of the day: an input open at midnight goes on across it.
  const double passed = now < start_ ? now + kDay - start_ : now - start_;
  if (passed <= std::fabs(settings_.timeoutSeconds)) return EditOutcome::kEditing;
  text_ = "-1";
  return EditOutcome::kTimedOut;
}

std::optional<double> LineEditor::TimeOutAt() const {
  if (settings_.timeoutSeconds == 0) return std::nullopt;
  return start_ + std::fabs(settings_.timeoutSeconds);
}

EditOutcome LineEditor::Abandon() {
  text_.clear();
  return EditOutcome::kAbandoned;
}

}  // namespace tangloom
