#include "util/utility.h"

#include "common/failure.h"
#include "common/game_config.h"
#include "common/game_files.h"
#include "common/text.h"
#include "util/bulletin.h"
#include "util/console.h"
#include "util/reset.h"
#include "util/tourny.h"

namespace tangloom::util {

namespace {

constexpr int kDone = 0;
constexpr int kFileFailure = 1;
constexpr int kNoMode = 2;

}  // namespace

std::string ModeWord(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return UpperCased(LeftTrimmed(tail));
}

int RunUtility(const std::vector<std::string>& args, const UtilitySetup& setup) {
  Console console(*setup.out, *setup.err, setup.outIsTerminal);
  try {
    // Read before anything else, whatever the mode word says.
    ReadGameConfig(setup.dir.Path(kConfigFile));
    const std::string mode = ModeWord(args);
    if (mode == "RESET") {
      RunReset(setup.dir, setup.clock, console);
    } else if (mode == "TOURNY") {
      RunTourny(setup.dir, setup.clock, console);
    } else if (mode == "BULL") {
      RunBull(setup.dir);
    } else {
      console.Complain("usage: tglaux RESET|TOURNY|BULL");
      return kNoMode;
    }
  } catch (const FileError& e) {
    console.Complain(FailureText(e.code()));
    console.Complain(GameFileLine("tglaux", e));
    return kFileFailure;
  }
  setup.out->flush();
  return kDone;
}

int RunUtility(const std::vector<std::string>& args, const ClockReading& now, std::ostream& out,
               std::ostream& err, bool outIsTerminal) {
  return RunUtility(args, {GameDir(), [now] { return now; }, &out, &err, outIsTerminal});
}

}  // namespace tangloom::util
