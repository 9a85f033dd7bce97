// SPDX-License-Identifier: MIT
#include "util/utility.h"

#include <ctime>
#include <optional>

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

// Turns a command line into one run of one mode and an exit status. Help and version are answered
// first; then the directory option is taken out of the arguments and the remaining words choose
// the mode. CHECK branches off before the configuration is read, while the other modes run only
// after it has been read without error. A FileError from any of them ends in a single handler that
// prints the message and gives the file failure status.
constexpr int kDone = 0;
constexpr int kFileFailure = 1;
constexpr int kNoMode = 2;

// The first line of the help text repeats this line, so the two must change together.
constexpr const char* kUsage = "usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH";

constexpr const char* kHelp =
    "usage: tglaux RESET|TOURNY|BULL|CHECK|HTML PATH\n"
    "       tglaux --dir DIR RESET|TOURNY|BULL|CHECK|HTML PATH\n"
    "       tglaux CHECK DIR\n"
    "       tglaux --help | --version\n"
    "Works on the game files of the current directory (the game directory), or\n"
    "of DIR with --dir DIR.\n"
    "  reset      start a new scoring period: empty the score table (last month's\n"
    "             table is kept in history/YYYY-MM.dat), start the log afresh\n"
    "  tourny     build the day's tournament word list, tourny.txt\n"
    "  bull       write the high-score bulletins named in sysop.cfg\n"
    "  check      report problems in the game directory, one line each in the\n"
    "             form FILE:LINE: error|warning|note: TEXT, then a summary\n"
    "  html PATH  write the scores as a web page to PATH\n"
    "  league keygen|pubkey|send|toss   the league across BBSes (league.cfg)\n"
    "Mode words may be written in any letter case. Exit status: 0 done (check: the\n"
    "directory would run, warnings or not), 1 a file error (check: errors found),\n"
    "2 no mode selected.\n"
    "See tglaux(6).\n";

// "--help" and "--version" stand alone; true when `args` was one of them.
bool AnsweredAboutItself(const std::vector<std::string>& args, std::ostream& out) {
  // With a second argument the options are ordinary words: "--help reset" matches no mode and gets
  // the usage line.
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
    // Empty arguments still add their blank. Leading ones are trimmed below, so "" and "reSet"
    // give "RESET"; trailing ones stay, so "bull" and "" give "BULL " and match no mode.
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return UpperCased(LeftTrimmed(tail));
}

int RunUtility(const std::vector<std::string>& args, const UtilitySetup& setup) {
  if (AnsweredAboutItself(args, *setup.out)) return kDone;
  Console console(*setup.out, *setup.err, setup.outIsTerminal, setup.outIsUtf8);
  auto usage = [&] {
    console.Complain(kUsage);
    return kNoMode;
  };
  // "--dir DIR" (or "--dir=DIR") anywhere names the game directory.
  std::vector<std::string> words;
  // Tells an option not given from one given an empty value, which is refused below.
  std::optional<std::string> named;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dir") {
      if (i + 1 == args.size() || named) return usage();
      // Steps over the value too, so the directory is not taken for a mode word.
      named = args[++i];
    } else if (args[i].starts_with("--dir=")) {
      if (named) return usage();
      // Skips the six characters of "--dir=".
      named = args[i].substr(6);
    } else {
      words.push_back(args[i]);
    }
  }
  if (named && named->empty()) return usage();
  GameDir dir = named ? GameDir(setup.dir.Path(*named)) : setup.dir;
  const std::string mode = ModeWord(words);
  // CHECK and HTML may be followed by a path, so they are recognised by their first word; the
  // other modes compare the whole joined text.
  const bool check = !words.empty() && ModeWord({words[0]}) == "CHECK";
  const bool html = words.size() == 2 && ModeWord({words[0]}) == "HTML";
  if (check) {
    // "check DIR" as well as "--dir DIR check"; not both.
    if (words.size() > 2 || (words.size() == 2 && named)) return usage();
    if (words.size() == 2) dir = GameDir(setup.dir.Path(words[1]));
    // CHECK reports a missing or broken configuration itself.
    return RunCheck(dir, *setup.out);
  }
  // A word that selects nothing needs no game directory.
  const bool league = mode.rfind("LEAGUE ", 0) == 0;
  // "LEAGUE" without a following word lacks the blank in the prefix and ends here as well.
  if (mode != "RESET" && mode != "TOURNY" && mode != "BULL" && !html && !league) return usage();
  // The configuration read here is not kept; the call matters for its FileError, which stops the
  // run before a mode has written anything.
  try {
    // Read before anything else.
    ReadGameConfig(dir.Path(kConfigFile));
    if (mode == "RESET") {
      RunReset(dir, setup.clock, console);
    } else if (mode == "TOURNY") {
      RunTourny(dir, setup.clock, console);
    } else if (mode == "BULL") {
      RunBull(dir, setup.clock);
    } else if (league) {
      // Drops the seven characters of "LEAGUE ". The rest is already in upper case: "league send"
      // passes "SEND".
      return RunLeague(mode.substr(7),
                       {dir, setup.clock, [] { return static_cast<uint64_t>(std::time(nullptr)); },
                        setup.out, setup.err});
    } else {
      // The path comes from the words as typed, because `mode` has been put in upper case.
      RunHtml(dir, words[1], setup.clock);
    }
  } catch (const FileError& e) {
    // The cursor leaves the screen first, so the messages do not land among the progress figures.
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
  // The clock holds a copy of `now` and gives the same reading each time. The UTF-8 flag is not
  // passed and keeps its default, false.
  return RunUtility(args, {GameDir(), [now] { return now; }, &out, &err, outIsTerminal});
}

}  // namespace tangloom::util
