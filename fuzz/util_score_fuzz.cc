// SPDX-License-Identifier: MIT
// "tglaux bull" on an arbitrary "score.dat" beside a valid installation: it
// writes the three bulletins or stops with "Input past end of file".
#include <cstdint>

#include "fuzz/util_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  static const ScratchDir dir;
  const std::string bytes = Bytes(data, size);
  dir.Empty();
  dir.Write("sysop.cfg", kSysopCfg);
  dir.Write("tangloom.mon", kLeader);
  dir.Write("score.dat", bytes);

  const UtilityRun run = RunIn(dir, {"bull"});
  CheckEnded(run, bytes);
  Check(run.status == 0 || PastEnd(run), "BULL failed other than by input past end", bytes);
  if (run.status == 0) CheckBulletins(dir, "bullcol.ans", "bullmono.txt", bytes);
  Check(dir.Read("score.dat") == bytes, "BULL changed score.dat", bytes);
  return 0;
}
