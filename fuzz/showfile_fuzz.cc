// SPDX-License-Identifier: MIT
// The display-file viewer on an arbitrary file, for a remote call with the
// local display on and for a local one: the caller answers every page prompt
// with Enter. The file's lines all reach the caller, in order, and the
// cursors stay in place.
#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/textrec.h"
#include "fuzz/door_support.h"

namespace tangloom::fuzz {
namespace {

std::vector<std::string> FileLines(const std::string& bytes) {
  RecordReader reader(bytes, "show.dat");
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

void Run(const std::string& bytes, bool remote, int pauseAtEnd) {
  testing::DoorHarness h;
  if (remote) {
    h.RemoteCall();
  } else {
    h.LocalCall();
  }
  h.dir.Write("show.dat", bytes);
  // Enter for every prompt, a second apart: more than the pages of any file
  // libFuzzer makes; the rest ends the call by the keyboard time-out.
  for (int n = 1; n <= 400; ++n) {
    if (remote) {
      h.line.Type(testing::Trigger::At(n), "\r");
    } else {
      h.console.Press(testing::Trigger::At(n), Key{KeyCode::kEnter, 13});
    }
  }
  bool shown = false;
  h.Run([&] {
    std::string name = " show.dat ";
    h.door.ShowFile(name, pauseAtEnd);
    Check(name == "show.dat", "the name was not left trimmed", bytes);
    shown = true;
    CheckCursors(h, bytes);
  });
  Check(shown, "showing a file ended the call", bytes);
  if (!remote) return;

  const std::vector<std::string> lines = FileLines(bytes);
  const std::string& output = h.line.output();
  size_t pos = 0;
  for (const std::string& line : lines) {
    const size_t found = output.find(line, pos);
    Check(found != std::string::npos, "a line of the file did not reach the caller", bytes);
    pos = found + line.size();
  }
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);
  Run(bytes, true, 0);
  Run(bytes, true, 1);
  Run(bytes, false, 1);
  return 0;
}
