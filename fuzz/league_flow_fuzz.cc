// SPDX-License-Identifier: MIT
// The flow-file writer over arbitrary existing flow files: whatever a mailer
// or a sysop left there, the result lists the newest packet exactly once,
// keeps every other line in order, drops only older packets of the league's
// spool, and ends every line.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "util/league.h"

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);
  const std::string spool = "/s/TGL/21_1_100_0";
  const std::string newest = spool + "/tgl-tgl-21_1_200_0-9.tgl";
  try {
    const tangloom::util::FlowUpdate update = tangloom::util::UpdatedFlowFile(bytes, spool, newest);
    const std::string after = update.replace ? update.bytes : bytes + update.bytes;
    // A file left as it was may end as the mailer left it; one written ends its lines.
    Check(after == bytes || after.back() == '\n', "a line left unended", bytes);
    Check(update.replace || after.compare(0, bytes.size(), bytes) == 0,
          "an append that changes what was there", bytes);
    size_t listed = 0;
    std::vector<std::string> others;
    for (const std::string& line : LinesOf(after)) {
      if (line == "^" + newest) {
        ++listed;
      } else {
        others.push_back(line);
      }
    }
    Check(listed == 1, "the newest packet not listed exactly once", bytes);
    // The other lines: those of the input minus the spool's, in order.
    std::vector<std::string> expected;
    for (const std::string& line : LinesOf(bytes)) {
      const std::string path = !line.empty() && line[0] == '^' ? line.substr(1) : line;
      if (line == "^" + newest || path.rfind(spool + "/", 0) == 0) continue;
      expected.push_back(line);
    }
    Check(others == expected, "another program's line lost or changed", bytes);
  } catch (const std::exception& e) {
    Fail(std::string("unexpected exception: ") + e.what(), bytes);
  }
  return 0;
}
