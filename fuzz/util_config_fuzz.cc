// SPDX-License-Identifier: MIT
// The utility on an arbitrary "sysop.cfg" beside a valid installation, in
// each mode: BULL, TOURNY and RESET end done or by a file error, and the file
// RESET rewrites reads back with the same values.
#include <cmath>
#include <cstdint>
#include <string>

#include "common/failure.h"
#include "common/game_config.h"
#include "common/textrec.h"
#include "fuzz/util_support.h"

namespace tangloom::fuzz {
namespace {

// A bulletin name that stays inside the scratch directory. The utility writes
// the bulletins wherever the configuration says (an absolute path is the
// sysop's choice), so names that would leave the directory are not run.
bool StaysInside(const std::string& name) {
  return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// A text that a plain line (as RESET writes it) gives back to Read field: no
// comma, quote or line end, no NUL, no blank at either end.
bool SurvivesPlainLine(const std::string& text) {
  if (text.find_first_of(std::string(",\"\r\n\0", 5)) != std::string::npos) return false;
  return text.empty() ||
         (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

bool SameSingle(float a, float b) {
  return std::fabs(a - b) <= 1e-6f * std::fabs(b) + 1e-38f;
}

void Install(const ScratchDir& dir, const std::string& cfg) {
  static const std::string table = ValidScoreTable();
  static const std::string list = ValidWordList();
  dir.Empty();
  dir.Write("sysop.cfg", cfg);
  dir.Write("score.dat", table);
  dir.Write("tangloom.mon", kLeader);
  dir.Write("tangloom.sco", kLeader);
  for (int n = 1; n <= 5; ++n) dir.Write("WORD" + std::to_string(n) + ".TXT", list);
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom;
  using namespace tangloom::fuzz;
  static const ScratchDir dir;
  const std::string bytes = Bytes(data, size);

  Install(dir, bytes);
  GameConfig config;
  bool readable = true;
  try {
    config = ReadGameConfig(dir.path() + "/sysop.cfg");
  } catch (const FileError& e) {
    if (!e.detail().empty()) {
      // A puzzle count beyond any game: every mode refuses it, naming it.
      for (const char* mode : {"tourny", "reset", "bull"}) {
        Install(dir, bytes);
        const UtilityRun refused = RunIn(dir, {mode});
        Check(refused.status == 1, "a refused sysop.cfg did not stop the utility", bytes);
      }
      return 0;
    }
    Check(e.code() == ErrorCode::kInputPastEnd, "sysop.cfg failed other than by input past end",
          bytes);
    readable = false;
  }

  // An unknown mode word is a usage error before any file is read.
  UtilityRun run = RunIn(dir, {"fuzz"});
  Check(run.status == 2, "an unknown mode ended otherwise", bytes);

  if (!readable ||
      (StaysInside(config.ColourBulletinFile) && StaysInside(config.PlainBulletinFile))) {
    run = RunIn(dir, {"bull"});
    CheckEnded(run, bytes);
    if (!readable) Check(PastEnd(run), "BULL on a short sysop.cfg failed otherwise", bytes);
  }

  // Each draw reads a list from its start, and the draws go on for as many
  // puzzles as the file asks, so the draw runs for the counts a game has.
  Install(dir, bytes);
  if (!readable || config.PuzzlesPerGame <= 100) {
    run = RunIn(dir, {"tourny"});
    CheckEnded(run, bytes);
  }

  Install(dir, bytes);
  run = RunIn(dir, {"reset"});
  CheckEnded(run, bytes);
  if (readable) {
    Check(run.status == 0, "RESET failed on a readable sysop.cfg", bytes);
    GameConfig after;
    try {
      after = ReadGameConfig(dir.path() + "/sysop.cfg");
    } catch (const FileError&) {
      Fail("the sysop.cfg RESET wrote cannot be read", bytes);
    }
    Check(SameSingle(after.PuzzlesPerGame, config.PuzzlesPerGame) &&
              SameSingle(after.ListCount, config.ListCount) &&
              SameSingle(after.WordsPerList, config.WordsPerList) && after.ResetMonth == 12,
          "RESET changed the configuration's numbers", bytes);
    if (SurvivesPlainLine(config.TournamentFlag) && SurvivesPlainLine(config.ColourBulletinFile) &&
        SurvivesPlainLine(config.PlainBulletinFile)) {
      Check(after.TournamentFlag == config.TournamentFlag &&
                after.ColourBulletinFile == config.ColourBulletinFile &&
                after.PlainBulletinFile == config.PlainBulletinFile,
            "RESET changed the configuration's texts", bytes);
    }
  } else {
    Check(PastEnd(run), "RESET on a short sysop.cfg failed otherwise", bytes);
  }
  return 0;
}
