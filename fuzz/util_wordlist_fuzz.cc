// SPDX-License-Identifier: MIT
// "tglaux tourny" on arbitrary word lists beside a valid installation, once
// with one list and once with five: it ends done or by "Input past end of
// file", and "tourny.txt" then holds whole records, each drawn from the list.
#include <cstdint>
#include <set>
#include <string>

#include "common/failure.h"
#include "common/textrec.h"
#include "fuzz/util_support.h"

namespace tangloom::fuzz {
namespace {

// Every field of the list as a drawn record stores it.
std::set<std::string> StoredFields(const std::string& list) {
  std::set<std::string> fields;
  RecordReader in(list, "WORD1.TXT");
  try {
    for (;;) fields.insert(StoredText(in.ReadText()));
  } catch (const FileError&) {
  }
  return fields;
}

void Run(const ScratchDir& dir, const std::string& bytes, int lists) {
  dir.Empty();
  const std::string cfg =
      "10\r\n" + std::to_string(lists) + "\r\n100\r\n12\r\nN\r\nb.ans\r\nb.txt\r\n";
  dir.Write("sysop.cfg", cfg);
  for (int n = 1; n <= lists; ++n) dir.Write("WORD" + std::to_string(n) + ".TXT", bytes);

  const UtilityRun run = RunIn(dir, {"tourny"});
  CheckEnded(run, bytes);
  Check(run.status == 0 || PastEnd(run), "TOURNY failed other than by input past end", bytes);

  const std::string drawn = dir.Read("tourny.txt");
  if (run.status == 0) Check(!drawn.empty(), "TOURNY done without a list", bytes);
  const std::set<std::string> fields = StoredFields(bytes);
  RecordReader in(drawn, "tourny.txt");
  int records = 0;
  while (!in.AtEnd()) {
    const std::string word = in.ReadText();
    Check(!in.AtEnd(), "tourny.txt ends inside a record", bytes);
    const std::string category = in.ReadText();
    Check(fields.count(word) == 1, "a drawn word is not in the list", bytes);
    Check(fields.count(category) == 1, "a drawn category is not in the list", bytes);
    ++records;
  }
  if (run.status == 0) Check(records == 10, "TOURNY done with another number of records", bytes);
  Check(records <= 10, "more records than puzzles", bytes);
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  static const ScratchDir dir;
  const std::string bytes = Bytes(data, size);
  Run(dir, bytes, 1);
  Run(dir, bytes, 5);
  return 0;
}
