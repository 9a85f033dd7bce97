#include "util/utility.h"

#include <ctime>

#include "common/failure.h"
#include "common/game_config.h"
#include "common/game_files.h"
#include "common/text.h"
#include "util/bulletin.h"
#include "util/check.h"
#include "util/console.h"
#include "util/html.h"
#include "util/league.h"
#include "util/reset.h"
#include "util/tourny.h"

namespace tangloom::util {

namespace {

constexpr int kDone = 0;
constexpr int kFileFailure = 1;
constexpr int kNoMode = 2;

constexpr const char* kHelp =
    "usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH\n"
    "       tglaux --help | --version\n"
    "Works on the game files of the current directory (the game directory).\n"
    "  reset      start a new scoring period: empty the score table (last month's\n"
    "             table is kept in history/YYYY-MM.dat), start the log afresh\n"
    "  tourny     build the day's tournament word list, tourny.txt\n"
    "  bull       write the high-score bulletins named in sysop.cfg\n"
    "  check      report problems in the game directory (status 1 when there are)\n"
    "  html PATH  write the scores as a web page to PATH\n"
    "  league keygen|pubkey|send|toss   the league across BBSes (league.cfg)\n"
    "Mode words may be written in any letter case. Exit status: 0 done, 1 a file\n"
    "error or a problem found, 2 no mode selected.\n"
    "See tglaux(1).\n";

// "--help" and "--version" stand alone; true when `args` was one of them.
bool AnsweredAboutItself(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) return false;
  if (args[0] == "--help") {
    out << kHelp;
  } else if (args[0] == "--version") {
    out << "tglaux " TANGLOOM_VERSION "\n";
  } else {
    return false;
  }
  out.flush();
  return true;
}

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
  if (AnsweredAboutItself(args, *setup.out)) return kDone;
  Console console(*setup.out, *setup.err, setup.outIsTerminal, setup.outIsUtf8);
  try {
    // CHECK reports a missing or broken configuration itself.
    if (ModeWord(args) == "CHECK") return RunCheck(setup.dir, *setup.out);
    // Read before anything else, whatever the mode word says.
    ReadGameConfig(setup.dir.Path(kConfigFile));
    const std::string mode = ModeWord(args);
    if (mode == "RESET") {
      RunReset(setup.dir, setup.clock, console);
    } else if (mode == "TOURNY") {
      RunTourny(setup.dir, setup.clock, console);
    } else if (mode == "BULL") {
      RunBull(setup.dir);
    } else if (mode.rfind("LEAGUE ", 0) == 0) {
      return RunLeague(mode.substr(7), {setup.dir, setup.clock,
                                        [] { return static_cast<uint64_t>(std::time(nullptr)); },
                                        setup.out, setup.err});
    } else if (args.size() == 2 && ModeWord({args[0]}) == "HTML") {
      RunHtml(setup.dir, args[1]);
    } else {
      console.Complain("usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH");
      return kNoMode;
    }
  } catch (const FileError& e) {
    console.LeaveScreen();
    console.Complain(StopText(e));
    console.Complain(GameFileLine("tglaux", e));
    return kFileFailure;
  }
  console.LeaveScreen();
  setup.out->flush();
  return kDone;
}

int RunUtility(const std::vector<std::string>& args, const ClockReading& now, std::ostream& out,
               std::ostream& err, bool outIsTerminal) {
  return RunUtility(args, {GameDir(), [now] { return now; }, &out, &err, outIsTerminal});
}

}  // namespace tangloom::util
