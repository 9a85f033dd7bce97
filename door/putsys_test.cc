// SPDX-License-Identifier: MIT
// The fixed-record drop files read into the call record and rewritten in
// place, and write-backs that fail.
#include "door/putsys.h"
#include "door/errors.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

// `dir` is joined straight to the file names, so it must end in a slash, as in "node1/". The user
// file always goes to the top directory, outside `dir`, and so outlives the removal of a node
// directory.
void WritePcboardCall(DoorHarness& h, const std::string& dir = "") {
  if (!dir.empty()) std::filesystem::create_directories(h.dir.path() + "/" + dir);
  h.dir.Write(dir + "pcboard.sys", PcboardSys());
  h.dir.Write(dir + "pcboard.dat", PcboardDat());
  h.dir.Write("pcbusers", UsersFile());
}

// Every value PCBOARD.SYS, PCBOARD.DAT and the user file hand over.
void ExpectPcboardCall(const CallInfo& c) {
  EXPECT_EQ(c.fromPcboardSys, 1);
  EXPECT_EQ(c.fromUsersSys, 0);
  EXPECT_EQ(c.localDisplay, -1);
  EXPECT_EQ(c.printerOn, 0);
  EXPECT_EQ(c.pageBell, -1);
  EXPECT_EQ(c.callerAlarm, 0);
  EXPECT_EQ(c.sysopFlagText, "X");
  EXPECT_EQ(c.errorCorrected, 1);
  EXPECT_EQ(c.graphicsText, "Y");
  EXPECT_EQ(c.colourOn, -1);
  EXPECT_EQ(c.nodeChatText, "1");
  EXPECT_EQ(c.dteRateText, "38400");
  EXPECT_EQ(c.baudText, "9600");
  EXPECT_EQ(c.userRecord, 2);
  EXPECT_EQ(c.firstName, "JANE");
  EXPECT_EQ(c.userPassword, "PASSWORD");
  // Minutes since midnight: 16 times 60, the same moment as logonTime below.
  EXPECT_EQ(c.logonMinute, 960);
  EXPECT_EQ(c.minutesUsed, 20);
  EXPECT_EQ(c.logonTime, "16:00");
  EXPECT_EQ(c.minutesAllowed, 120);
  // In bytes, while the writer puts kilobytes into the record: 512000 / 1024 = 500.
  EXPECT_EQ(c.downloadBytesAllowed, 512000);
  EXPECT_EQ(c.conferenceExited, "3");
  EXPECT_EQ(c.userName, "JANE DOE");
  EXPECT_EQ(c.entryMinutesLeft, 90);
  EXPECT_EQ(c.nodeNumber, 4);
  EXPECT_EQ(c.comPort, 1);
  EXPECT_EQ(c.pcboardDatPath, "PCBOARD.DAT");
  EXPECT_EQ(c.usersFilePath, "PCBUSERS");
  // From record 2 of the user file.
  EXPECT_EQ(c.location, "SPRINGFIELD");
  EXPECT_EQ(c.dataPhone, "217-555-0199");
  EXPECT_EQ(c.homePhone, "217-555-0101");
  EXPECT_EQ(c.lastCallDate, "12-20-26");
  EXPECT_EQ(c.expertMode, "Y");
  EXPECT_EQ(c.protocol, "Z");
  EXPECT_EQ(c.lastScanDate, "261219");
  EXPECT_EQ(c.securityLevel, 110);
  EXPECT_EQ(c.timesOn, 42);
  EXPECT_EQ(c.pageLength, 24);
  EXPECT_EQ(c.uploads, 12);
  EXPECT_EQ(c.downloads, 34);
  // This field keeps its trailing blanks up to 30 characters, while location and the names come
  // without them.
  EXPECT_EQ(c.userComment, Padded("Plays a lot", 30));
  EXPECT_EQ(c.minutesToday, 15);
  EXPECT_EQ(c.expirationDate, "991231");
}

TEST(FixedRecordDropFiles, PcboardSysReadIntoTheCallRecord) {
  // PCBOARD.DAT is read by lines, so it must give the same values with each of the three line
  // ends. The configured name is in capitals and the file on disk is not, so the lookup has to
  // ignore case.
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(Visible(end));
    ExpectPcboardCall(CallOf(ReadCall("PCBOARD.SYS", {{"pcboard.sys", PcboardSys()},
                                                      {"pcboard.dat", PcboardDat(90, end)},
                                                      {"pcbusers", UsersFile()}})));
  }
}

TEST(FixedRecordDropFiles, PcboardSysSpeedInAnyCaseIsLocal) {
  DoorHarness h;
  WritePcboardCall(h);
  // Replaces the record the helper wrote, which stood for a remote call.
  h.dir.Write("pcboard.sys", PcboardSys("Local"));
  h.dir.Write("door.cfg", Configuration("PCBOARD.SYS"));
  h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    // "Local" is brought to capitals on reading, because the writers compare with "LOCAL" exactly.
    EXPECT_EQ(h.door.call.baudText, "LOCAL");
    EXPECT_EQ(h.door.call.localMode, 1);
    h.door.DoorExit("N");
  });
  // A local call must never open the line, neither at the start nor on the way out.
  EXPECT_EQ(h.line.opens(), 0);
}

TEST(FixedRecordDropFiles, PcboardSysRewrittenInPlace) {
  DoorHarness h;
  WritePcboardCall(h);
  h.dir.Write("door.cfg", Configuration("pcboard.sys"));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    EXPECT_EQ(h.line.opens(), 1);
    h.door.call.printerOn = -1;      // F3
    h.door.call.sysopFlagText = "";  // ALT-X took the X away
    // Two minutes and five seconds; only whole minutes show up in the record.
    h.clock.Advance(125);
    h.door.DoorExit("N");
  });
  EXPECT_EQ(status, 0);

  // The expected record is the original with just the named offsets replaced, so a stray change in
  // any other byte fails the comparison.
  std::string expected = PcboardSys();
  Place(expected, 2, "-1");
  // The test does not touch this switch. The writer spells each switch that is off as " 0",
  // however it stood in the file.
  Place(expected, 6, " 0");
  // An empty text has to blank its field; leaving the field alone would bring the X back.
  Place(expected, 8, " ");
  Place(expected, 54, Int16Bytes(22));   // 16:22 less the logon at 16:00
  Place(expected, 109, Int16Bytes(88));  // 90 less two minutes in the door
  EXPECT_EQ(Visible(h.dir.Read("pcboard.sys")), Visible(expected));
  // The user file is only read, so it must come back byte for byte.
  EXPECT_EQ(h.dir.Read("pcbusers"), UsersFile());
  EXPECT_FALSE(h.dir.Exists("JAMBLN.ERR"));
}

TEST(FixedRecordDropFiles, UsersSysReadIntoTheCallRecord) {
  // All four files are present with different users in them, which shows which source wins for
  // each field.
  const CallInfo c = CallOf(ReadCall("USERS.SYS", {{"pcboard.sys", PcboardSys()},
                                                   {"pcboard.dat", PcboardDat()},
                                                   {"pcbusers", UsersFile()},
                                                   {"USERS.SYS", UsersSys()}}));
  EXPECT_EQ(c.fromPcboardSys, 1);
  EXPECT_EQ(c.fromUsersSys, 1);
  EXPECT_EQ(c.userName, "JOHN DOE");
  EXPECT_EQ(c.location, "ANYTOWN");
  EXPECT_EQ(c.userPassword, "PW");
  // The first name is not replaced along with the full name: the user is JOHN DOE, the first name
  // still JANE.
  EXPECT_EQ(c.firstName, "JANE");  // PCBOARD.SYS's
  EXPECT_EQ(c.dataPhone, "555-0000");
  EXPECT_EQ(c.homePhone, "555-1111");
  EXPECT_EQ(c.expertMode, "Y");
  EXPECT_EQ(c.protocol, "Z");
  // The level is signed, so a negative one must survive the reading.
  EXPECT_EQ(c.securityLevel, -10);
  EXPECT_EQ(c.timesOn, 42);
  EXPECT_EQ(c.pageLength, 24);
  EXPECT_EQ(c.uploads, 5);
  EXPECT_EQ(c.downloads, 6);
  EXPECT_EQ(c.dailyDownloadBytes, 100000);
  EXPECT_EQ(c.userComment, "COMMENT");
  EXPECT_EQ(c.minutesToday, 30);
  EXPECT_EQ(c.lastConference, 3);
  EXPECT_EQ(c.totalDownloadBytes, 2000000);
  EXPECT_EQ(c.totalUploadBytes, 3000000);
  EXPECT_EQ(c.deleteFlag, 0);
  // Too large for a signed two-byte number, so this shows that the wider field is read whole.
  EXPECT_EQ(c.messagesRead, 40000);
  EXPECT_EQ(c.messagesLeft, 7);
  // The three dates of the user file, nothing else of it.
  EXPECT_EQ(c.lastCallDate, "12-20-26");
  EXPECT_EQ(c.lastScanDate, "261219");
  EXPECT_EQ(c.expirationDate, "991231");
}

// Both records have to be written on exit, each with its own view of the same twelve minutes and
// the sysop's five.
TEST(FixedRecordDropFiles, UsersSysBothRecordsRewrittenInPlace) {
  DoorHarness h;
  WritePcboardCall(h);
  h.dir.Write("USERS.SYS", UsersSys());
  h.dir.Write("door.cfg", Configuration("USERS.SYS"));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    EXPECT_EQ(h.door.call.userName, "JOHN DOE");
    h.door.supervisor().SetTimeAdjustMinutes(5);
    // Does not fit the two-byte field, so that the wrap on writing can be checked.
    h.door.call.securityLevel = 70000;
    h.clock.Advance(720);  // twelve minutes in the door
    h.door.DoorExit("N");
  });
  EXPECT_EQ(status, 0);

  std::string users = UsersSys();
  // The byte that marks the record as updated.
  Place(users, 39, std::string(1, '\x01'));
  // 70000 - 65536 = 4464 is what remains in two bytes.
  Place(users, 145, Int16Bytes(70000 - 65536));
  Place(users, 220, Int16Bytes(30 + 12 + 5));
  EXPECT_EQ(Visible(h.dir.Read("USERS.SYS")), Visible(users));
  std::string pcboard = PcboardSys();
  Place(pcboard, 6, " 0");
  // 20 minutes used at the start plus 12 in the door; the adjustment does not count here.
  Place(pcboard, 54, Int16Bytes(32));
  // The adjustment shortens the time left, although it lengthens the minutes of the day above: 90
  // - 5 - 12 = 73.
  Place(pcboard, 109, Int16Bytes(90 - 5 - 12));
  EXPECT_EQ(Visible(h.dir.Read("pcboard.sys")), Visible(pcboard));
}

// Holds the file-size limit of the process low for a while: writes beyond it
// fail as on a full disk.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, because a write beyond the limit would otherwise
  // end the process instead of returning an error. The limit holds for the whole process, test
  // output to files included.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit low = old_;
    // Only the soft limit is lowered. An ordinary process can't raise a hard limit again, and the
    // destructor has to restore the old value.
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  // The limit goes up before the old handler returns, so no write can meet the low limit with the
  // signal active.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the limit a second time, perhaps while another object still relies on it.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(WriteBackFailures, DiskFullEndsInTheTrapAndLeavesTheOldFile) {
  DoorHarness h;
  const std::string old = Crlf(Fixture("door52.sys"));
  h.dir.Write("DOOR.SYS", old);
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    // Set only after DoorStart, so the start runs without a limit and the failure falls into the
    // exit.
    FileSizeLimit limit(100);  // room for the log line, not for DOOR.SYS
    h.door.DoorExit("N");
  });
  EXPECT_EQ(status, kFailedCallStatus);
  // The old file must be whole, not cut short at the limit.
  EXPECT_EQ(h.dir.Read("DOOR.SYS"), old);
  EXPECT_EQ(h.CellAt(8, 15).ch, 219);  // the big notice
  EXPECT_EQ(h.Row(17).substr(0, 26), "Disk Full  Aborting.......");
  EXPECT_EQ(ErrorLog(h), "Jambline: ERROR #  61  in Line 0  ON 12-21-2026 AT 16:20:12\r\n");
  std::error_code ignored;
  // The error code keeps a directory that can't be opened from throwing. A half-written temporary
  // file must not stay beside the drop file.
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path(), ignored)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "temporary file left: " << entry.path();
  }
}

TEST(WriteBackFailures, DropFileTurnedDirectory) {
  DoorHarness h;
  h.dir.Write("DOOR.SYS", Crlf(Fixture("door52.sys")));
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    // The swap comes after the start has read the file, so reading succeeds and only the
    // write-back meets a directory of that name.
    std::filesystem::remove(h.dir.path() + "/DOOR.SYS");
    std::filesystem::create_directory(h.dir.path() + "/DOOR.SYS");
    h.door.DoorExit("N");
  });
  EXPECT_EQ(status, kFailedCallStatus);
  EXPECT_EQ(h.Row(17).substr(0, 39), "Path/File access error  Aborting.......");
  EXPECT_EQ(ErrorLog(h), "Jambline: ERROR #  75  in Line 0  ON 12-21-2026 AT 16:20:12\r\n");
}

TEST(WriteBackFailures, NodeDirectoryGoneUnderPcboardSys) {
  DoorHarness h;
  WritePcboardCall(h, "node1/");
  h.dir.Write("door.cfg", Configuration("node1/pcboard.sys"));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    // Takes away the directory of the record after reading. The user file lies outside it and
    // stays.
    std::filesystem::remove_all(h.dir.path() + "/node1");
    h.door.DoorExit("N");
  });
  EXPECT_EQ(status, kFailedCallStatus);
  EXPECT_EQ(h.Row(17).substr(0, 31), "Path not found  Aborting.......");
  EXPECT_EQ(ErrorLog(h), "Jambline: ERROR #  76  in Line 0  ON 12-21-2026 AT 16:20:12\r\n");
  // The failed write must not create the directory anew.
  EXPECT_FALSE(h.dir.Exists("node1"));
}

TEST(WriteBackFailures, NoKindReadWritesNothing) {
  DoorHarness h;
  h.LocalCall();
  // A path alone is not enough: no drop file was read, so there is no kind whose bytes could be
  // written.
  h.door.call.dropFilePath = "C:\\BBS\\NOTHING.SYS";
  // The beeps are compared with this count, so any made earlier do not matter.
  const int beepsBefore = h.console.beeps();
  // Unlike a failed write, this ends with status 0: one beep and a message on the local screen,
  // but no entry in the error log.
  EXPECT_EQ(h.Run([&] { h.door.DoorExit("N"); }), 0);
  EXPECT_EQ(h.console.beeps(), beepsBefore + 1);
  EXPECT_TRUE(h.console.Shows("Error writing C:\\BBS\\NOTHING.SYS"));
  EXPECT_FALSE(h.dir.Exists("JAMBLN.ERR"));
}

}  // namespace
}  // namespace tangloom::testing
