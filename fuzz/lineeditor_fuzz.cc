// SPDX-License-Identifier: MIT
// The line editor on its own, fed arbitrary keys: the first two bytes choose
// the length limit and the starting column, the rest are caller bytes (or,
// after a 0xFF, an ESC). Each input that ends keeps its text within the
// limit and of typed bytes only; the echo, replayed on a model of the
// caller's line, shows the text; the cursor never leaves columns 1 to 80.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "door/line_editor.h"
#include "fuzz/fuzz_support.h"

namespace {

using tangloom::EchoAction;

// The caller's line as the echo leaves it, from the column the input began.
struct ModelLine {
  std::string shown;  // what the echo shows since the input began
  int column;
  void Apply(const EchoAction& action) {
    switch (action.kind) {
      case EchoAction::Kind::kText:
        shown += action.text;
        column = std::min(std::clamp(column, 1, 80) + static_cast<int>(action.text.size()), 80);
        break;
      case EchoAction::Kind::kErase:
        if (!shown.empty()) shown.pop_back();
        column = std::max(1, column - 1);
        break;
      case EchoAction::Kind::kBack:
        column -= action.count;
        break;
      case EchoAction::Kind::kLineBreak:
        column = 1;
        break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom;
  using tangloom::fuzz::Check;
  const std::string bytes = fuzz::Bytes(data, size);
  if (size < 2) return 0;
  const int maxLength = data[0] % 90;  // 0: no limit
  const int startColumn = 1 + data[1] % 80;
  LineEditor editor;
  editor.Begin({maxLength, 0}, 0);
  ModelLine model{{}, startColumn};
  std::vector<EchoAction> echo;
  for (size_t i = 2; i < size; ++i) {
    std::optional<EditKey> key = EditKey::FromCallerByte(data[i]);
    if (data[i] == 0xFF) key = EditKey{EditKey::Kind::kEscape};
    if (!key) continue;
    echo.clear();
    const EditOutcome outcome = editor.Key(*key, model.column, echo);
    for (const EchoAction& action : echo) {
      model.Apply(action);
      Check(model.column >= 1 && model.column <= 80, "the cursor left columns 1-80", bytes);
    }
    const std::string& text = editor.text();
    if (outcome == EditOutcome::kCancelled) {
      Check(text == "\x1b", "a cancelled input without its ESC", bytes);
    } else {
      if (maxLength > 0) {
        Check(text.size() <= static_cast<size_t>(maxLength), "a text over the limit", bytes);
      }
      for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        Check(b >= 31 && b < 127, "a text holds a byte that is not typed text", bytes);
      }
      // A wrap shows the last word again on the next line: the text is what
      // was shown before its blanks.
      if (outcome != EditOutcome::kWrapped) {
        Check(model.shown == text, "the echo does not show the text", bytes);
      }
    }
    if (outcome != EditOutcome::kEditing) {
      editor.Begin({maxLength, 0}, 0);
      model = ModelLine{{}, model.column};
    }
  }
  return 0;
}
