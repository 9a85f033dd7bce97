// SPDX-License-Identifier: MIT
// The door's command line and the game directory's defaults beneath it.
#include "game/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tangloom::game {
namespace {

// What a parse leaves, as one text a case can state.
std::string Summary(const CommandLine& c) {
  const DoorOptions& d = c.door;
  // "-" stands for no --line given, so a case need not state the address held by default.
  std::string s = "line=" + (d.lineGiven ? d.line.address : "-");
  // A flag adds its word only when set, so one set by mistake makes the text differ from the
  // expected summary.
  s += d.line.telnet ? " telnet" : "";
  s += d.line.utf8 ? " utf8" : "";
  s += d.line.probeCharset ? " auto" : "";
  s += c.console.empty() ? "" : " console=" + c.console;
  s += d.dropFile.empty() ? "" : " drop=" + d.dropFile;
  s += c.directory.empty() ? "" : " dir=" + c.directory;
  s += d.alias ? " alias" : "";
  s += c.storeOnHangup ? " hangup-score" : "";
  s += c.help ? " help" : "";
  s += c.version ? " version" : "";
  // The tail is written even when empty and comes last, since it may contain spaces: "--help"
  // alone ends in "tail=".
  return s + " tail=" + d.commandTail;
}

struct ParseCase {
  std::vector<std::string> args;
  std::string result;  // the summary, or "error: ..." with the message
};

// Runs each command line through one parse and compares either the whole resulting state or the
// exact message.
TEST(CommandLine, EachOptionAndEachMistake) {
  // The charset rows check order both ways: auto then --utf8 leaves only utf8, while --utf8 then
  // cp437 leaves neither flag. An empty word after --dropfile is a value present but refused,
  // unlike --line with nothing after it.
  const ParseCase cases[] = {
      {{"door.cfg"}, "line=- tail=door.cfg"},
      {{"door.cfg/5"}, "line=- tail=door.cfg/5"},
      {{"--line", "stdio", "--telnet", "--alias", "door.cfg"},
       "line=stdio telnet alias tail=door.cfg"},
      {{"--line=fd:3", "--console=none", "x.cfg"}, "line=fd:3 console=none tail=x.cfg"},
      {{"--dropfile", "/b/DOOR.SYS", "--dir", "/g", "door.cfg"},
       "line=- drop=/b/DOOR.SYS dir=/g tail=door.cfg"},
      {{"--charset", "auto", "c"}, "line=- auto tail=c"},
      {{"--charset", "auto", "--utf8", "c"}, "line=- utf8 tail=c"},
      {{"--utf8", "--charset=cp437", "c"}, "line=- tail=c"},
      {{"--charset", "utf8", "c"}, "line=- utf8 tail=c"},
      {{"--hangup-score", "c"}, "line=- hangup-score tail=c"},
      {{"--help"}, "line=- help tail="},
      {{"--version"}, "line=- version tail="},
      {{"--", "--odd.cfg", "b"}, "line=- tail=--odd.cfg b"},
      {{"a", "b"}, "line=- tail=a b"},
      {{"--line", "/dev/ttyS1", "c"}, "line=/dev/ttyS1 tail=c"},
      {{"--line", "stdoi", "c"},
       "error: bad --line address \"stdoi\" (stdio, fd:N, tcp:HOST:PORT or a device path)"},
      {{"--line"}, "error: option --line needs a value"},
      {{"--charset", "latin1", "c"}, "error: option --charset needs cp437, utf8 or auto"},
      {{"--console="}, "error: option --console needs tty, none or a path"},
      {{"--dir="}, "error: option --dir needs a path"},
      {{"--dropfile", ""}, "error: option --dropfile needs a path"},
      {{"--alias=yes", "c"}, "error: unknown option --alias=yes"},
      {{"--hangup", "c"}, "error: unknown option --hangup"},
      {{"door.cfg", "--utf8"}, "error: option --utf8 after the door configuration"},
  };
  for (const ParseCase& c : cases) {
    // A fresh object for each case, because the parser adds to what it is given and options would
    // otherwise carry over.
    CommandLine out;
    std::string error;
    const bool ok = ParseCommandLine(c.args, out, error);
    // Success and failure share one comparison, so a parse that wrongly succeeds shows its summary
    // against the expected error; the printed arguments identify the row.
    EXPECT_EQ(ok ? Summary(out) : "error: " + error, c.result) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, DefaultsFileWordsSkipCommentLines) {
  // One text covers the separators: the '\r' before a newline, a tab, leading and trailing blanks
  // and an empty line leave nothing in the words. "# for WWIV" and "#x y" are dropped whole, with
  // or without a space after the '#'.
  EXPECT_EQ(DefaultsWords("# for WWIV\n--line stdio\r\n  --charset\tauto \n\n#x y\ndoor.cfg\n"),
            (std::vector<std::string>{"--line", "stdio", "--charset", "auto", "door.cfg"}));
  EXPECT_TRUE(DefaultsWords("").empty());
}

// `file` is the text of the defaults, not a path; `result` has the same form as in ParseCase.
struct DefaultsCase {
  std::string file;
  std::vector<std::string> args;
  std::string result;
};

TEST(CommandLine, TheCommandLineOverTheGameDirectorysDefaults) {
  // In the second row the file's auto gives way to cp437, so no charset word remains, while
  // "--line stdio" stays because the arguments do not mention it. The two "stdoi" rows show the
  // address checked in both parses, once from the file and once from the arguments.
  const DefaultsCase cases[] = {
      // The file alone makes the call; the command line adds what it gives.
      {"--line stdio\n--charset auto\ndoor.cfg\n",
       {"--dir", "/g", "--dropfile", "/w/DOOR.SYS"},
       "line=stdio auto drop=/w/DOOR.SYS dir=/g tail=door.cfg"},
      // A later option and a configuration given on the command line win.
      {"--line stdio --charset auto --dropfile /old door.cfg",
       {"--charset", "cp437", "--dropfile", "/new", "node2.cfg"},
       "line=stdio drop=/new tail=node2.cfg"},
      {"--hangup-score\n", {"door.cfg"}, "line=- hangup-score tail=door.cfg"},
      {"", {"--telnet", "door.cfg"}, "line=- telnet tail=door.cfg"},
      {"--line stdoi\n",
       {"door.cfg"},
       "error: bad --line address \"stdoi\" (stdio, fd:N, tcp:HOST:PORT or a device path)"},
      {"door.cfg --telnet\n", {}, "error: option --telnet after the door configuration"},
      {"--dir /elsewhere\n",
       {"door.cfg"},
       "error: --dir, --help and --version have no place in tangl30.opt"},
      {"--line stdio\n",
       {"--line", "stdoi"},
       "error: bad --line address \"stdoi\" (stdio, fd:N, tcp:HOST:PORT or a device path)"},
  };
  for (const DefaultsCase& c : cases) {
    CommandLine out;
    std::string error;
    const bool ok = WithDefaults(c.file, c.args, out, error);
    // The label is the defaults text alone, so it is blank for the row with an empty file.
    EXPECT_EQ(ok ? Summary(out) : "error: " + error, c.result) << c.file;
  }
}

}  // namespace
}  // namespace tangloom::game
