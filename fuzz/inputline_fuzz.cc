// SPDX-License-Identifier: MIT
// The line input fed arbitrary caller bytes and local keys at arbitrary
// moments. The input's first three bytes choose the call and the input's
// settings; the rest is a script of events. Each input ends with its text
// within the limits asked for, the cursors stay in place, and the program
// ends only through its own ends (a lost carrier, the keyboard time-out, F8).
#include <cstdint>
#include <string>

#include "fuzz/door_support.h"

namespace tangloom::fuzz {
namespace {

constexpr int kKeyCodes = static_cast<int>(KeyCode::kOther) + 1;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool More() const { return pos < size; }
  uint8_t Next() { return pos < size ? data[pos++] : 0; }
};

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom;
  using namespace tangloom::fuzz;
  using testing::Trigger;
  const std::string bytes = Bytes(data, size);
  Reader in{data, size};

  const int maxLen = in.Next() % 90;  // 0: no limit
  const uint8_t t = in.Next();
  // No time-out, or one of 1 to 63 seconds (negative ones count as positive).
  const double timeout = t % 4 == 0 ? 0 : ((t >> 2) % 63 + 1) * (t & 0x80 ? -1.0 : 1.0);
  const uint8_t flags = in.Next();

  testing::DoorHarness h;
  if (flags & 1) {
    h.LocalCall();
  } else {
    h.RemoteCall();
  }
  h.door.input().SetEscapeEndsInput((flags & 2) ? 1 : 0);
  h.door.input().SetNoEnterEcho((flags & 4) ? 1 : 0);
  if (flags & 8) h.door.call.ansiOn = 0;
  if (flags & 16) h.door.supervisor().ToggleDisplay();  // the sysop's local display off

  // The script: caller bytes, local keys, pauses.
  double at = 0.5;
  while (in.More()) {
    const uint8_t op = in.Next();
    switch (op % 6) {
      case 0:
      case 1:
      case 2: {
        std::string typed;
        for (int n = 1 + op / 6 % 8; n > 0 && in.More(); --n) typed += static_cast<char>(in.Next());
        h.line.Type(Trigger::At(at), typed);
        break;
      }
      case 3:
      case 4: {
        const Key key{static_cast<KeyCode>(in.Next() % kKeyCodes), in.Next()};
        h.console.Press(Trigger::At(at), key);
        break;
      }
      case 5:
        at += in.Next() * 0.5;  // up to two minutes: the line refresh and the time-outs
        break;
    }
    at += 0.1;
  }
  h.line.HangUp(Trigger::At(at + 1));

  h.Run([&] {
    // Each input returns on its own: Enter, the length limit, a word wrap,
    // ESC or its time-out; the end of the script ends the call.
    for (int inputs = 0;; ++inputs) {
      Check(inputs < 100000, "inputs that return without taking anything", bytes);
      h.door.input().InputLine(maxLen, timeout, 14, 0);
      const std::string& text = h.door.input().InputText();
      CheckCursors(h, bytes);
      if (text == "-1" && timeout != 0) continue;
      if (text == "\x1b" && h.door.input().EscapeEndsInput() == 1) continue;
      if (maxLen > 0)
        Check(text.size() <= static_cast<size_t>(maxLen), "a text over the limit", bytes);
      for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        Check(b >= 31 && b <= 127, "a text holds a byte that is not typed text", bytes);
      }
    }
  });
  return 0;
}
