// SPDX-License-Identifier: MIT
// "tglaux bull" on an arbitrary last month's leader "tangloom.mon" beside a
// valid installation: it writes the three bulletins or stops with "Input past
// end of file".
#include <cstdint>

#include "fuzz/util_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  static const ScratchDir dir;
  static const std::string table = ValidScoreTable();
  const std::string bytes = Bytes(data, size);
  dir.Empty();
  dir.Write("sysop.cfg", kSysopCfg);
  dir.Write("score.dat", table);
  dir.Write("tangloom.mon", bytes);

  const UtilityRun run = RunIn(dir, {"bull"});
  CheckEnded(run, bytes);
  Check(run.status == 0 || PastEnd(run), "BULL failed other than by input past end", bytes);
  if (run.status == 0) CheckBulletins(dir, "bullcol.ans", "bullmono.txt", bytes);
  return 0;
}
