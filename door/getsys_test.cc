// SPDX-License-Identifier: MIT
// The text drop files, each kind and variant: read into the call record with
// every style of line end, and read at start-up and written back by the exit
// path.
#include "door/getsys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

// One case serves both suites below: TextDropFileReadTest hands `files` to ReadCall under each
// line end, TextDropFileCallTest writes them to a directory and runs a whole call from start to
// exit. So `check` must hold for the record straight from the readers and for the same record
// after DoorStart. A value that start-up changes at once, such as minutesUsed, can't be checked
// here and has its own test further down.
struct TextCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path in the directory, LF text
  std::string dropPath;                                    // line 1 of the configuration
  // Start-up makes the call remote.
  bool remote;
  // The file the exit writes back, and its content (LF text, written with CR LF).
  std::string writtenFile;
  std::string expected;
  // The record as read.
  std::function<void(const CallInfo&)> check;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name as the
  // parameter, instead of a dump of the struct's bytes.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

// Each of the two instantiations below calls this once, when GoogleTest registers the
// parameterised tests, so the fixtures are loaded before a test body runs. The names become parts
// of test names: they must be unique and hold only letters, digits and underscores.
std::vector<TextCase> TextCases() {
  std::vector<TextCase> cases;

  cases.push_back({"DoorSys52",
                   {{"DOOR.SYS", Fixture("door52.sys")}},
                   "DOOR.SYS",
                   true,
                   "DOOR.SYS",
                   Fixture("door52.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.fromDoorSys, 1);
                     EXPECT_EQ(c.comPortText, "COM1:");
                     EXPECT_EQ(c.comPort, 1);
                     EXPECT_EQ(c.baudText, "19200");
                     // On this remote call both speed fields agree. They part on a local one:
                     // DoorSys60 expects "LOCAL" in baudText while baudLineText keeps the "2400".
                     EXPECT_EQ(c.baudLineText, "19200");
                     EXPECT_EQ(c.dataBits, 8);
                     EXPECT_EQ(c.nodeNumber, 2);
                     EXPECT_EQ(c.dteRateText, "38400");
                     EXPECT_EQ(c.localDisplay, -1);
                     EXPECT_EQ(c.printerOn, 0);
                     EXPECT_EQ(c.pageBell, -1);
                     EXPECT_EQ(c.callerAlarm, -1);
                     EXPECT_EQ(c.userName, "Jane Doe");
                     // The full name is not split for this kind: firstName stays empty even though
                     // userName has two words. The Chain21 and Sfdoors cases do expect a first
                     // name.
                     EXPECT_EQ(c.firstName, "");
                     EXPECT_EQ(c.userPassword, "SECRET");
                     EXPECT_EQ(c.securityLevel, 110);
                     EXPECT_EQ(c.timesOn, 42);
                     EXPECT_EQ(c.lastCallDate, "02-15-94");
                     EXPECT_EQ(c.secondsLeftText, "3600");
                     // Agrees with the seconds text above: 3600 / 60 = 60 minutes.
                     EXPECT_EQ(c.entryMinutesLeft, 60);
                     EXPECT_EQ(c.graphicsText, "GR");
                     EXPECT_EQ(c.colourOn, -1);
                     EXPECT_EQ(c.conferenceExited, "3");
                     EXPECT_EQ(c.userRecord, 7);
                     EXPECT_EQ(c.downloadKToday, 150.5);
                     EXPECT_EQ(c.downloadKTotal, 2500);
                     EXPECT_EQ(c.sysopCallName, "The Sysop");
                     EXPECT_EQ(c.aliasName, "JD");
                     // "On" is 1 here, and -1 in Callinfo36, while the flags above use -1. A
                     // comparison of errorCorrected with just one of the two values would miss the
                     // other.
                     EXPECT_EQ(c.errorCorrected, 1);
                     EXPECT_EQ(c.logonTime, "14:05");
                     // Minutes since midnight: 14 * 60 + 5 = 845.
                     EXPECT_EQ(c.logonMinute, 845);
                     EXPECT_EQ(c.uploadKTotal, 1024.25);
                     EXPECT_EQ(c.userComment, "Likes word games");
                     EXPECT_EQ(c.doorsOpened, 4);
                     EXPECT_EQ(c.messagesLeft, 17);
                   }});

  // Line 1 without the colon is no port: a local call, whatever line 2 says.
  cases.push_back({"DoorSys60",
                   {{"door.sys", Fixture("door60.sys")}},
                   "door.sys",
                   false,
                   "door.sys",
                   Fixture("door60.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.comPort, 0);
                     EXPECT_EQ(c.baudLineText, "2400");
                     EXPECT_EQ(c.baudText, "LOCAL");
                     EXPECT_EQ(c.lastCallDate, "12-24-25");
                     // 8 * 60 + 7 = 487, a logon at 08:07.
                     EXPECT_EQ(c.logonMinute, 487);
                     EXPECT_EQ(c.conferenceExited, "");
                     EXPECT_EQ(c.errorCorrected, 0);
                     EXPECT_EQ(c.colourOn, 0);
                     EXPECT_EQ(c.messagesLeft, 2);
                   }});

  cases.push_back({"Callinfo30",
                   {{"CALLINFO.BBS", Fixture("callinfo30.bbs")}},
                   "CALLINFO.BBS",
                   true,
                   "CALLINFO.BBS",
                   Fixture("callinfo30.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.fromCallinfoBbs, 1);
                     EXPECT_EQ(c.userName, "John Smith");
                     EXPECT_EQ(c.baudText, "9600");
                     EXPECT_EQ(c.securityLevel, 50);
                     EXPECT_EQ(c.entryMinutesLeft, 45);
                     EXPECT_EQ(c.colourOn, -1);
                     EXPECT_EQ(c.userRecord, 12);
                     EXPECT_EQ(c.logonTimeText, "09:30:00");
                     // The text as read keeps its seconds; logonTime holds hours and minutes
                     // alone, from which the minute of the day is 9 * 60 + 30 = 570.
                     EXPECT_EQ(c.logonTime, "09:30");
                     EXPECT_EQ(c.logonMinute, 570);
                     EXPECT_EQ(c.callinfoLine16, 0.75);
                     EXPECT_EQ(c.lastCallDateText, "12/20/26");
                     // The slashes of the text as read become dashes here. The CHAIN.TXT case
                     // below expects its date with the slashes left in, so code that takes
                     // lastCallDate apart can't count on one separator.
                     EXPECT_EQ(c.lastCallDate, "12-20-26");
                     EXPECT_EQ(c.timesOn, 77);
                     EXPECT_EQ(c.comPortText, "COM2");
                     EXPECT_EQ(c.comPort, 2);
                     EXPECT_EQ(c.nodeNumber, 1);
                     EXPECT_EQ(c.dteRateText, "");
                     EXPECT_EQ(c.errorCorrected, 0);
                     EXPECT_EQ(c.localDisplay, -1);
                   }});

  // The speed codes both ways; code 3 is the fixture's own.
  const std::pair<const char*, const char*> speeds[] = {
      {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"4", "19200"}, {"5", "LOCAL"}};
  for (const auto& [code, baud] : speeds) {
    // Code 5 is the local one, and the only one of these for which start-up must leave the serial
    // line closed.
    const bool local = std::string(baud) == "LOCAL";
    // The check holds its own copy of the speed text. It runs long after this loop has ended, when
    // a reference to the loop's bindings would dangle.
    cases.push_back(
        {std::string("CallinfoSpeed") + code,
         {{"CALLINFO.BBS", WithLine(Fixture("callinfo30.bbs"), 2, code)}},
         "CALLINFO.BBS",
         !local,
         "CALLINFO.BBS",
         WithLine(Fixture("callinfo30.expected"), 2, code),
         [baud = std::string(baud)](const CallInfo& c) { EXPECT_EQ(c.baudText, baud); }});
  }

  // "local " on line 28 makes the call local; the speed goes back as code 5.
  cases.push_back({"CallinfoLocalLine28",
                   {{"CALLINFO.BBS", WithLine(Fixture("callinfo30.bbs"), 28, "local ")}},
                   "CALLINFO.BBS",
                   false,
                   "CALLINFO.BBS",
                   WithLine(WithLine(Fixture("callinfo30.expected"), 28, "local "), 2, "5"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.callinfoLocalText, "local ");
                     EXPECT_EQ(c.baudText, "LOCAL");
                   }});

  // The lower-case name matters. DropKindOf knows upper-case names only, so the path has to be
  // upper-cased before the kind is looked up, yet the exit must write to the file under the name
  // it has on disk.
  cases.push_back({"Callinfo36",
                   {{"callinfo.bbs", Fixture("callinfo36.bbs")}},
                   "callinfo.bbs",
                   true,
                   "callinfo.bbs",
                   Fixture("callinfo36.expected"),
                   [](const CallInfo& c) {
                     // This speed stays "6" and is not turned into a rate; the codes that the
                     // cases above translate are 0 to 5.
                     EXPECT_EQ(c.baudText, "6");
                     EXPECT_EQ(c.comPort, 1);
                     EXPECT_EQ(c.colourOn, 0);
                     EXPECT_EQ(c.logonTime, "12:00");
                     EXPECT_EQ(c.lastCallDate, "11-30-20");
                     EXPECT_EQ(c.dteRateText, "57600");
                     EXPECT_EQ(c.callinfoLine32, "8N1");
                     EXPECT_EQ(c.connectTypeText, "MNP5/V42bis");
                     EXPECT_EQ(c.errorCorrected, -1);
                     EXPECT_EQ(c.nodeNumber, 3);
                     EXPECT_EQ(c.callinfoLine36, "last line");
                   }});

  cases.push_back({"Chain21",
                   {{"CHAIN.TXT", Fixture("chain21.txt")}},
                   "CHAIN.TXT",
                   true,
                   "CHAIN.TXT",
                   Fixture("chain21.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.fromChainTxt, 1);
                     EXPECT_EQ(c.userRecord, 5);
                     EXPECT_EQ(c.aliasName, "ALIAS");
                     EXPECT_EQ(c.userName, "Mary Major");
                     // The first word of the two-word name. In Chain30 the name is the single word
                     // "Mary", and there firstName is empty.
                     EXPECT_EQ(c.firstName, "Mary");
                     EXPECT_EQ(c.lastCallDate, "12/01/26");
                     EXPECT_EQ(c.pageLength, 24);
                     EXPECT_EQ(c.securityLevel, 55);
                     // With only the first 21 lines, sysopName is "0" and not an empty string,
                     // while systemName is empty (see the next case). Code that asks whether a
                     // sysop name was handed over has to allow for both.
                     EXPECT_EQ(c.sysopName, "0");
                     EXPECT_EQ(c.isSysop, 0);
                     EXPECT_EQ(c.colourOn, -1);
                     EXPECT_EQ(c.entryMinutesLeft, 60);
                     EXPECT_EQ(c.baudText, "19200");
                     EXPECT_EQ(c.comPort, 1);
                     EXPECT_EQ(c.nodeNumber, 1);
                     EXPECT_EQ(c.localDisplay, -1);
                     // No logon time comes out of this short form: the text is empty and the
                     // minute is 0. Chain30 has one, as seconds of the day in logonSeconds.
                     EXPECT_EQ(c.logonTime, "");
                     EXPECT_EQ(c.logonMinute, 0);
                   }});

  // Byte 26 ends the file: the block behind it is never read.
  cases.push_back(
      {"Chain21EndOfFileMark",
       {{"CHAIN.TXT",
         Fixture("chain21.txt") + "\x1a" +
             Fixture("chain30.txt").substr(FirstLines(Fixture("chain30.txt"), 21).size())}},
       "CHAIN.TXT",
       true,
       "CHAIN.TXT",
       Fixture("chain21.expected"),
       [](const CallInfo& c) {
         EXPECT_EQ(c.systemName, "");
         EXPECT_EQ(c.sysopName, "0");
       }});

  cases.push_back({"Chain30",
                   {{"CHAIN.TXT", Fixture("chain30.txt")}},
                   "CHAIN.TXT",
                   false,
                   "CHAIN.TXT",
                   Fixture("chain30.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.userName, "Mary");
                     EXPECT_EQ(c.firstName, "");
                     EXPECT_EQ(c.entryMinutesLeft, 1);
                     EXPECT_EQ(c.isSysop, 1);
                     EXPECT_EQ(c.colourOn, 0);
                     EXPECT_EQ(c.baudText, "LOCAL");
                     EXPECT_EQ(c.systemName, "The Word BBS");
                     EXPECT_EQ(c.sysopName, "Sysop Sam");
                     // Seconds since midnight: 58000 = 16 * 3600 + 6 * 60 + 40, which is 16:06:40.
                     EXPECT_EQ(c.logonSeconds, 58000);
                     EXPECT_EQ(c.uploadKTotal, 123.5);
                     EXPECT_EQ(c.uploads, 8);
                     EXPECT_EQ(c.downloadKTotal, 456);
                     EXPECT_EQ(c.downloads, 9);
                     EXPECT_EQ(c.dataBitsText, "8");
                   }});

  // A DOS path on the configuration's first line, found whatever its case.
  cases.push_back({"Dorinfo1",
                   {{"c:/bbs/dorinfo1.def", Fixture("dorinfo1.def")}},
                   "c:\\bbs\\dorinfo1.def",
                   true,
                   "c:/bbs/dorinfo1.def",
                   Fixture("dorinfo1.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.fromDorinfo, 1);
                     // The record holds the path in upper case with its backslashes, while the
                     // file on disk is c:/bbs/dorinfo1.def. Opening this text as it stands would
                     // miss the file where names are case-sensitive.
                     EXPECT_EQ(c.dropFilePath, "C:\\BBS\\DORINFO1.DEF");
                     // The spaces around the name are part of the value; trimming them would
                     // change the line that is written back.
                     EXPECT_EQ(c.systemName, "  The Word BBS ");
                     EXPECT_EQ(c.baudParityText, "2400 BAUD,N,8,1");
                     // The number in front of " BAUD" in the text above, taken for both the line
                     // speed and the DTE rate.
                     EXPECT_EQ(c.baudText, "2400");
                     EXPECT_EQ(c.dteRateText, "2400");
                     EXPECT_EQ(c.comPort, 1);
                     // The node comes from the character after "DORINFO" in the file's name: "1"
                     // gives 1 here and "3" gives 3 in Dorinfo3, while the letter in DORINFOA.DEF
                     // gives node 1.
                     EXPECT_EQ(c.nodeNumber, 1);
                     EXPECT_EQ(c.firstName, "JOHN");
                     EXPECT_EQ(c.lastName, "DOE");
                     // Joined from the two name fields with one space between them.
                     EXPECT_EQ(c.userName, "JOHN DOE");
                     EXPECT_EQ(c.colourOn, -1);
                     EXPECT_EQ(c.securityLevel, 100);
                     EXPECT_EQ(c.entryMinutesLeft, 45);
                     EXPECT_EQ(c.dorinfoExtraLine, "extra line");
                     EXPECT_EQ(c.timesOn, 1);
                     EXPECT_EQ(c.lastCallDate, "01-01-80");
                     // This is the time of the reading (DropInput::now), used because the file
                     // carries no logon time: 16 * 60 + 20 = 980. Both suites share this check, so
                     // both must begin at the same time of day.
                     EXPECT_EQ(c.logonTime, "16:20");
                     EXPECT_EQ(c.logonMinute, 980);
                     EXPECT_EQ(c.localDisplay, -1);
                   }});

  cases.push_back({"DorinfoA",
                   {{"DORINFOA.DEF", Fixture("dorinfoa.def")}},
                   "DORINFOA.DEF",
                   false,
                   "DORINFOA.DEF",
                   Fixture("dorinfoa.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.baudText, "LOCAL");
                     // A local call can have a port: this case expects port 1 together with a
                     // local start. A port other than 0 is therefore no proof of a remote call;
                     // the speed "LOCAL" is what tells.
                     EXPECT_EQ(c.comPort, 1);
                     EXPECT_EQ(c.nodeNumber, 1);
                     EXPECT_EQ(c.dorinfoExtraLine, "");
                   }});

  cases.push_back({"Dorinfo3",
                   {{"DORINFO3.DEF", Fixture("dorinfo3.def")}},
                   "DORINFO3.DEF",
                   true,
                   "DORINFO3.DEF",
                   Fixture("dorinfo3.expected"),
                   [](const CallInfo& c) {
                     // An empty speed is not a local call: this case still expects start-up to
                     // open the line.
                     EXPECT_EQ(c.baudText, "");
                     EXPECT_EQ(c.comPort, 2);
                     EXPECT_EQ(c.nodeNumber, 3);
                     EXPECT_EQ(c.colourOn, 0);
                     // A level below zero is kept with its sign and not raised to 0.
                     EXPECT_EQ(c.securityLevel, -5);
                   }});

  cases.push_back({"Sfdoors",
                   {{"SFDOORS.DAT", Fixture("sfdoors.dat")}},
                   "SFDOORS.DAT",
                   false,
                   "SFDOORS.DAT",
                   Fixture("sfdoors.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.fromSfdoorsDat, 1);
                     EXPECT_EQ(c.userRecord, 9);
                     EXPECT_EQ(c.userName, "Joe Caller");
                     EXPECT_EQ(c.userPassword, "PASS");
                     EXPECT_EQ(c.firstName, "Joe");
                     EXPECT_EQ(c.baudText, "LOCAL");
                     EXPECT_EQ(c.comPort, 0);
                     EXPECT_EQ(c.entryMinutesLeft, 50);
                     EXPECT_EQ(c.sfdoorsLine8, 123456);
                     EXPECT_EQ(c.sfdoorsAnsiText, " true ");
                     // The text above is " true ", with spaces and in lower case, so the flag is
                     // read without regard to either. The text itself stays untouched.
                     EXPECT_EQ(c.ansiOn, -1);
                     EXPECT_EQ(c.colourOn, -1);
                     EXPECT_EQ(c.minutesAllowed, 90);
                     EXPECT_EQ(c.logonSeconds, 32700);
                     // From the seconds above: 32700 = 9 * 3600 + 5 * 60, so 9 hours and 5
                     // minutes, written without leading zeros. Code that cuts this text at fixed
                     // columns would go wrong.
                     EXPECT_EQ(c.logonTime, "9:5");
                     // Not the minute of "9:5", which would be 9 * 60 + 5 = 545, but that of the
                     // time of reading, 16:20. The two logon fields differ for this kind.
                     EXPECT_EQ(c.logonMinute, 980);
                     EXPECT_EQ(c.lastCallDate, "12-21-26");
                     EXPECT_EQ(c.timesOn, 1);
                     EXPECT_EQ(c.errorCorrected, 1);
                     EXPECT_EQ(c.nodeNumber, 2);
                     EXPECT_EQ(c.downloadKToday, 10.5);
                     EXPECT_EQ(c.downloadKTotal, 30.25);
                     EXPECT_EQ(c.homePhone, "555-0000");
                     EXPECT_EQ(c.location, "Smalltown");
                   }});

  // USERINFO.DAT stays as it is; the DOOR.SYS beside it goes back with its values.
  cases.push_back({"Userinfo",
                   {{"DOOR.SYS", Fixture("door52.sys")}, {"USERINFO.DAT", Fixture("userinfo.dat")}},
                   "USERINFO.DAT",
                   true,
                   "DOOR.SYS",
                   Fixture("userinfo-door.expected"),
                   [](const CallInfo& c) {
                     EXPECT_EQ(c.fromUserinfoDat, 1);
                     // DOOR.SYS was read first, but its mark is cleared again, so that the record
                     // counts as one of the USERINFO.DAT kind. Only one of the two marks may stay
                     // set.
                     EXPECT_EQ(c.fromDoorSys, 0);
                     EXPECT_EQ(c.dropFilePath, "USERINFO.DAT");
                     EXPECT_EQ(c.savedDropPath, "USERINFO.DAT");
                     // Replaces the "Jane Doe" of the DOOR.SYS; the speed, logon time, minutes
                     // left and alias below are overridden in the same way.
                     EXPECT_EQ(c.userName, "Userinfo Name");
                     EXPECT_EQ(c.baudText, "2400");
                     EXPECT_EQ(c.ansiNgText, "ANSI");
                     EXPECT_EQ(c.errorCorrected, 1);
                     EXPECT_EQ(c.logonTime, "13:45");
                     // 13 * 60 + 45 = 825.
                     EXPECT_EQ(c.logonMinute, 825);
                     EXPECT_EQ(c.entryMinutesLeft, 30);
                     EXPECT_EQ(c.aliasName, "UALIAS");
                     EXPECT_EQ(c.location, "Springfield, IL");
                     // The port is the one the DOOR.SYS fixture gives in the DoorSys52 case;
                     // reading the second file must leave it in place.
                     EXPECT_EQ(c.comPort, 1);
                   }});
  return cases;
}

// The name is appended to the case's name to form the test name, so it must be letters and digits.
// PrintTo shows it in place of the bytes, which are control characters.
struct LineEnd {
  const char* name;
  const char* bytes;
  friend void PrintTo(const LineEnd& e, std::ostream* os) { *os << e.name; }
};
constexpr LineEnd kLineEnds[] = {{"CrLf", "\r\n"}, {"Lf", "\n"}, {"Cr", "\r"}};

// Converts the LF text of each file and leaves paths and order alone.
Files WithEnds(const Files& files, std::string_view end) {
  Files out;
  for (const auto& [path, text] : files) out.emplace_back(path, WithLineEnds(text, end));
  return out;
}

// Runs each case with each line end, 18 * 3 = 54 tests. No door is started: the files are handed
// over in memory.
class TextDropFileReadTest : public ::testing::TestWithParam<std::tuple<TextCase, LineEnd>> {};

// Every line end gives the same record, and so the same lines to write back:
// a file read with LF alone goes back with LF alone, any other with CR LF.
TEST_P(TextDropFileReadTest, ReadsEveryLineEnd) {
  const auto& [kase, lineEnd] = GetParam();
  const CallInfo c = CallOf(ReadCall(kase.dropPath, WithEnds(kase.files, lineEnd.bytes)));
  kase.check(c);
  // The CR LF reading is the yardstick. What it would write back is compared with what the record
  // read under the tested line end would write, which also covers fields that `check` doesn't
  // name.
  const CallInfo crlf = CallOf(ReadCall(kase.dropPath, WithEnds(kase.files, "\r\n")));
  const DropKindRow* kind = DropKindRowRead(c);
  // An assertion that ends the test, because `kind` is dereferenced on the next line.
  ASSERT_NE(kind, nullptr);
  std::vector<DropWrite> expected = DropWrites(*kind, crlf, 0);
  // Only a file of lone LFs is written back differently. For lone CRs the expectation stays as it
  // is, with CR LF.
  if (std::string_view(lineEnd.bytes) == "\n") {
    for (DropWrite& write : expected) {
      std::string lf;
      // Drops each CR that stands before an LF and copies everything else. For "A\r\nB" the A is
      // copied, the CR at index 1 is skipped, then LF and B follow, giving "A\nB". A lone CR would
      // stay. On the last byte compare() looks at the one character left, so it doesn't run past
      // the end.
      for (size_t i = 0; i < write.bytes.size(); ++i) {
        if (write.bytes.compare(i, 2, "\r\n") != 0) lf += write.bytes[i];
      }
      write.bytes = lf;
    }
  }
  EXPECT_EQ(DropWrites(*kind, c, 0), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextDropFileReadTest,
                         ::testing::Combine(::testing::ValuesIn(TextCases()),
                                            ::testing::ValuesIn(kLineEnds)),
                         [](const auto& p) {
                           return std::get<0>(p.param).name + std::get<1>(p.param).name;
                         });

// The same cases through the whole program path: files on disk, configuration, start-up, time
// passing and the exit's write-back.
class TextDropFileCallTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextDropFileCallTest, StartsAndWritesBack) {
  const TextCase& kase = GetParam();
  DoorHarness h;
  // Remembers the exact bytes put on disk, to show after the exit that the files not written back
  // are unchanged.
  std::vector<std::pair<std::string, std::string>> written;
  for (const auto& [path, text] : kase.files) {
    // Dorinfo1 lies in c:/bbs, so its directories have to exist before the file is written. For a
    // plain file name the parent is the test directory itself, and creating an existing directory
    // is no error.
    std::filesystem::create_directories(
        std::filesystem::path(h.dir.path() + "/" + path).parent_path());
    written.emplace_back(path, Crlf(text));
    h.dir.Write(path, written.back().second);
  }
  h.dir.Write("door.cfg", Configuration(kase.dropPath));

  // The check has to run between start and exit: DoorExit ends the call, and its outcome comes
  // back as the status tested below.
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    kase.check(h.door.call);
    EXPECT_EQ(h.door.call.localMode, kase.remote ? 0 : 1);
    // One open for a remote call and none for a local one; the close count after the exit must
    // match it.
    EXPECT_EQ(h.line.opens(), kase.remote ? 1 : 0);
    h.clock.Advance(125);  // two minutes in the door
    h.door.DoorExit("N");
  });

  EXPECT_EQ(status, 0);
  EXPECT_EQ(Visible(h.dir.Read(kase.writtenFile)), Visible(Crlf(kase.expected)));
  for (const auto& [path, bytes] : written) {
    // Matters for the Userinfo case, the only one with two files: its USERINFO.DAT must come
    // through byte for byte while DOOR.SYS is rewritten.
    if (path != kase.writtenFile) {
      EXPECT_EQ(h.dir.Read(path), bytes) << path;
    }
  }
  EXPECT_EQ(h.line.closes(), kase.remote ? 1 : 0);
  EXPECT_FALSE(h.dir.Exists("JAMBLN.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextDropFileCallTest, ::testing::ValuesIn(TextCases()),
                         [](const auto& p) { return p.param.name; });

// The minutes used that CALLINFO.BBS and CHAIN.TXT hand over; start-up's
// first status line recomputes them at once, so the readers are asked alone.
TEST(DropFileReaders, MinutesUsedAsHandedOver) {
  const DropInput callinfo{"CALLINFO.BBS", Crlf(Fixture("callinfo30.bbs")), DefaultStart()};
  EXPECT_EQ(CallOf(ReadCallinfoBbs(callinfo)).minutesUsed, 15);
  const DropInput chain{"CHAIN.TXT", Crlf(Fixture("chain30.txt")), DefaultStart()};
  EXPECT_EQ(CallOf(ReadChainTxt(chain)).minutesUsed, 10);
}

// What start-up is told when the files give no call.
TEST(DropFileReaders, FailuresAsValues) {
  using F = DropFailure;
  const std::string doorSys = Crlf(Fixture("door52.sys"));
  std::string blankSpeed = PcboardSys();
  // Five blanks take the place of five bytes, so the record keeps its length. A shorter one could
  // fail as a short file before the speed is looked at.
  blankSpeed.replace(18, 5, "     ");
  // The readers run while the array below is being filled, so each `read` is already a finished
  // outcome when the loop looks at it.
  struct Case {
    const char* name;
    DropRead read;
    DropFailure failure;
  };
  const Case cases[] = {
      {"ShortDoorSys", ReadDoorSys({"BBS/DOOR.SYS", "0123456789\r", {}}),
       F::ShortFile("Error reading BBS/DOOR.SYS", 7, 3)},
      {"ShortCallinfoBbs", ReadCallinfoBbs({"CALLINFO.BBS", "0123456789\r", {}}),
       F::ShortFile("Error reading CALLINFO.BBS", 12, 3)},
      {"DoorSysLineMissing", ReadDoorSys({"DOOR.SYS", FirstLines(doorSys, 51), {}}),
       F::Error(ErrorCode::kInputPastEnd, 52)},
      {"ChainTxtEmpty", ReadChainTxt({"CHAIN.TXT", "", {}}), F::Error(ErrorCode::kInputPastEnd, 1)},
      {"ShortPcboardSys", ReadPcboardSys({"./PCBOARD.SYS", std::string(127, ' '), {}}),
       F::ShortFile("Error reading ./PCBOARD.SYS", 7, 2)},
      {"ShortPcboardSysBeside",
       ReadPcboardSysBesideUsersSys({"./PCBOARD.SYS", std::string(127, ' '), {}}),
       F::ShortFile("Error reading PCBOARD.SYS", 7, 4)},
      {"BlankPcboardSpeed", ReadPcboardSys({"PCBOARD.SYS", blankSpeed, {}}), F::Silent()},
      {"PcboardDatLine90Missing", ReadPcboardDat({"PCBOARD.DAT", PcboardDat(89), {}}),
       F::Error(ErrorCode::kInputPastEnd, 90)},
      {"NoUserRecord", ReadUsersFileRecord({"PCBUSERS", UsersFile(), {}}),
       F::Error(ErrorCode::kBadRecordNumber, 0)},
      {"UserRecordPastTheEnd",
       ReadUsersFileDates({"PCBUSERS", UsersFile().substr(1), {}},
                          [] {
                            CallInfo c;
                            // Record 2 is asked for in a file that has lost one byte, so that
                            // record can't be read in full. That is an error past the end, whereas
                            // the case above, with no record number set, is a bad record number.
                            c.userRecord = 2;
                            return c;
                          }()),
       F::Error(ErrorCode::kInputPastEnd, 0)},
      {"ShortUsersSys", ReadUsersSys({"USERS.SYS", std::string(257, ' '), {}}),
       F::Error(ErrorCode::kInputPastEnd, 0)},
      // A side file that cannot be read stops the reading at once.
      {"NoDoorSysBesideUserinfo", ReadCall("USERINFO.DAT", {{"USERINFO.DAT", "x"}}),
       F::Error(ErrorCode::kFileNotFound, 0)},
      {"NoUsersFile",
       ReadCall("PCBOARD.SYS", {{"PCBOARD.SYS", PcboardSys()}, {"PCBOARD.DAT", PcboardDat()}}),
       F::Error(ErrorCode::kFileNotFound, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Null when the reader returned a call record. The assertion then ends the whole test, so the
    // later cases are not looked at.
    const auto* failure = std::get_if<DropFailure>(&c.read);
    ASSERT_NE(failure, nullptr);
    // The comparison covers all the fields, but the message gives only code, line and notice. If
    // those look right, the difference is in the kind of stop, the colour or the seconds.
    EXPECT_TRUE(*failure == c.failure) << static_cast<int>(failure->code) << " in line "
                                       << failure->line << " \"" << failure->notice << "\"";
  }
}

TEST(DropFileReaders, KindByTheEndOfThePath) {
  // DropKindOf judges the text alone, so none of these files need exist. DORINFO is searched for
  // in the last 12 characters: of C:\BBS\DORINFO.TXT these are "\DORINFO.TXT", a match, while
  // C:\DORINFO\X.DEF leaves "ORINFO\X.DEF", where the D is cut off, so a directory of that name
  // doesn't count here.
  const std::pair<const char*, DropKind> cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", DropKind::kPcboardSys},
      {"C:\\PCB\\USERS.SYS", DropKind::kUsersSys},
      {"C:\\PCB\\USER.SYS", DropKind::kUnknown},
      {"DOOR.SYS", DropKind::kDoorSys},
      {"/BBS/NODE1/CALLINFO.BBS", DropKind::kCallinfoBbs},
      {"CHAIN.TXT", DropKind::kChainTxt},
      {"C:\\BBS\\DORINFO1.DEF", DropKind::kDorinfo},
      {"C:\\BBS\\DORINFO.TXT", DropKind::kDorinfo},  // "DORINFO" within the last 12
      {"C:\\DORINFO\\X.DEF", DropKind::kUnknown},
      {"SFDOORS.DAT", DropKind::kSfdoorsDat},
      {"C:\\BBS\\USERINFO.DAT", DropKind::kUserinfoDat},
      {"door.sys", DropKind::kUnknown},  // the path is upper-cased before
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropKindOf(path), kind) << path;
}

}  // namespace
}  // namespace tangloom::testing
