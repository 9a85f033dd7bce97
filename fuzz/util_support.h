// SPDX-License-Identifier: MIT
// Running the utility in a scratch game directory, for the fuzz targets of
// its readers.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/failure.h"
#include "common/textrec.h"
#include "fuzz/fuzz_support.h"
#include "util/utility.h"

namespace tangloom::fuzz {

// A valid installation, as "tglaux reset" and the sample leave it.
inline const std::string kSysopCfg = "10\r\n5\r\n100\r\n12\r\nN\r\nbullcol.ans\r\nbullmono.txt\r\n";
inline const std::string kLeader = "0,\"Sysop\"\r\n";

inline std::string ValidScoreTable() {
  std::string table = WriteRecord({Field::Integer(12)});
  const char* names[] = {"Ann Able", "Bob Baker", "Cy Cole",   "Di Dunn",  "Ed Evans",  "Flo Ford",
                         "Gus Gray", "Hal Hunt",  "Ivy Irwin", "Jo Jones", "Kim Knott", "Lu Lang"};
  int score = 1200;
  for (const char* name : names) {
    table += WriteRecord({Field::Text(name), Field::Text("12-01-2026"), Field::Integer(score)});
    score -= 95;
  }
  return table;
}

/// 100 records "WORDnn","CATEGORY".
inline std::string ValidWordList() {
  std::string list;
  for (int i = 1; i <= 100; ++i) {
    list += WriteRecord({Field::Text("WORD" + std::to_string(i)), Field::Text("CATEGORY")});
  }
  return list;
}

/// 21 December 2026, 16:20:05, moving on 1.37 s at every reading so that
/// the draws of a run differ.
inline ClockReading FuzzDay() {
  ClockReading r;
  r.year = 2026;
  r.month = 12;
  r.day = 21;
  r.hour = 16;
  r.minute = 20;
  r.second = 5;
  return r;
}

struct UtilityRun {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs "tglaux ARGS" in `dir`. The utility catches its file errors; any
/// other exception escapes to libFuzzer, which reports it as a crash.
inline UtilityRun RunIn(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  auto clock = [reading = FuzzDay()]() mutable {
    ClockReading now = reading;
    reading = AddSeconds(reading, 1.37);
    return now;
  };
  util::UtilitySetup setup{util::GameDir(dir.path()), clock, &out, &err, true};
  UtilityRun run;
  run.status = util::RunUtility(args, setup);
  run.out = out.str();
  run.err = err.str();
  return run;
}

/// The run ended as the utility may end: done, or stopped by a file error
/// whose text is the last line on the error stream.
inline void CheckEnded(const UtilityRun& run, const std::string& bytes) {
  Check(run.status == 0 || run.status == 1, "the utility ended with another status", bytes);
  if (run.status == 1) Check(!run.err.empty(), "a file error without its message", bytes);
}

/// A stop by "Input past end of file", the one failure a short or damaged
/// file of valid fields can give.
inline bool PastEnd(const UtilityRun& run) {
  // The line that names the file for the sysop follows the failure's text.
  std::string_view err(run.err);
  const size_t last = err.size() >= 2 ? err.rfind('\n', err.size() - 2) : std::string_view::npos;
  const size_t start = last == std::string_view::npos ? 0 : last + 1;
  if (err.substr(start).starts_with("tglaux: ")) err = err.substr(0, start);
  return run.status == 1 && err.ends_with(FailureText(ErrorCode::kInputPastEnd) + "\n");
}

inline size_t Lines(const std::string& text) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2) ++n;
  return n;
}

/// After a BULL run that succeeded: the three bulletins, the colour one twice.
inline void CheckBulletins(const ScratchDir& dir, const std::string& colourName,
                           const std::string& plainName, const std::string& bytes) {
  const std::string colour = dir.Read(colourName);
  const std::string high = dir.Read("highbull.dat");
  const std::string plain = dir.Read(plainName);
  Check(colour == high || colourName == "highbull.dat" || plainName == "highbull.dat",
        "highbull.dat differs from the colour bulletin", bytes);
  Check(Lines(colour) >= 14 || colourName == plainName, "the colour bulletin is short", bytes);
  Check(Lines(plain) >= 18, "the plain bulletin is short", bytes);
}

}  // namespace tangloom::fuzz
