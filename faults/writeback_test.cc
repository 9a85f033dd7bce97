// SPDX-License-Identifier: MIT
// The door's own writes at the end of a call, the drop-file write-back and
// the error log, meeting a full disk and a read-only node directory: the
// error trap logs the failure's number, the old drop file stays whole, and a
// log that cannot take the line stays as it was.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "door/testing/harness.h"
#include "faults/data_files.h"
#include "faults/programs.h"
#include "testing/game_dir.h"

namespace tangloom::faults {
namespace {

using tangloom::testing::DoorHarness;

using Observed = std::map<std::string, std::string>;

// What the door's child process saw, passed back through a pipe as text.
std::string Encode(const Observed& observed) {
  std::string text;
  for (const auto& [key, value] : observed) {
    text += key + "\n" + std::to_string(value.size()) + "\n" + value;
  }
  return text;
}

Observed Decode(const std::string& text) {
  Observed observed;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t keyEnd = text.find('\n', pos);
    const size_t sizeEnd = text.find('\n', keyEnd + 1);
    if (keyEnd == std::string::npos || sizeEnd == std::string::npos) {
      observed["undecodable"] = text.substr(pos);
      break;
    }
    const size_t size = std::stoul(text.substr(keyEnd + 1, sizeEnd - keyEnd - 1));
    observed[text.substr(pos, keyEnd - pos)] = text.substr(sizeEnd + 1, size);
    pos = sizeEnd + 1 + size;
  }
  return observed;
}

std::string Fixture(const std::string& name) {
  return tangloom::testing::ReadFile(tangloom::testing::SourceDir() + "/door/testdata/" + name);
}

std::string ReadOr(const std::string& path, const std::string& missing) {
  return tangloom::testing::ReadFileIfThere(path).value_or(missing);
}

enum class Fault { kDiskFull, kReadOnlyNode };

// The file size limit stops writes as a full disk does (EFBIG, even for root).
void FillDisk(rlim_t room) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit = {room, room};
  setrlimit(RLIMIT_FSIZE, &limit);
}

bool MakeReadOnly(const std::string& directory) {
  return mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

struct DropFileCall {
  const char* kind;
  std::map<std::string, std::string> files;  // in node1/
  const char* named;                         // what the configuration names
  const char* written;                       // the file the write-back replaces
};

// A whole call's end in a child process: start-up from node1/, then the fault,
// then the exit. `errorLog`: JAMBLN.ERR before the call (empty: none).
std::optional<Observed> EndCall(const DropFileCall& call, Fault fault, rlim_t room = 100,
                                const std::string& errorLog = "") {
  const std::optional<std::string> result = InChild(
      [&]() -> std::string {
        DoorHarness h;
        std::filesystem::create_directory("node1");
        for (const auto& [name, bytes] : call.files) h.dir.Write("node1/" + name, bytes);
        h.dir.Write("door.cfg", Crlf(std::string("node1/") + call.named +
                                     "\nWord Works\nfree text 3\nfree text 4\n"));
        if (!errorLog.empty()) h.dir.Write("JAMBLN.ERR", errorLog);
        bool faulted = true;
        Observed observed;
        observed["status"] = std::to_string(h.Run([&] {
          DoorOptions options;
          options.commandTail = "door.cfg";
          h.door.DoorStart(options);
          if (fault == Fault::kDiskFull) {
            FillDisk(room);
          } else {
            faulted = MakeReadOnly(h.dir.path() + "/node1");
          }
          h.door.DoorExit("N");
        }));
        if (!faulted) return "";
        observed["JAMBLN.ERR"] = ReadOr("JAMBLN.ERR", "(none)");
        observed["written"] = ReadOr(std::string("node1/") + call.written, "(none)");
        observed["local"] = h.console.messages().empty() ? "" : h.console.messages().back();
        std::string others;
        for (const auto& entry : std::filesystem::directory_iterator("node1")) {
          if (call.files.count(entry.path().filename().string()) == 0) {
            others += entry.path().filename().string() + " ";
          }
        }
        observed["left behind"] = others;
        // Writable again, so that the game directory is removed at the end.
        if (fault == Fault::kReadOnlyNode) umount2((h.dir.path() + "/node1").c_str(), MNT_DETACH);
        return Encode(observed);
      },
      fault == Fault::kReadOnlyNode);
  if (!result || result->empty()) return std::nullopt;
  return Decode(*result);
}

std::vector<DropFileCall> TextDropFiles() {
  return {
      {"DOOR.SYS", {{"DOOR.SYS", Fixture("door52.sys")}}, "DOOR.SYS", "DOOR.SYS"},
      {"DORINFO1.DEF", {{"DORINFO1.DEF", Fixture("dorinfo1.def")}}, "DORINFO1.DEF", "DORINFO1.DEF"},
      {"CALLINFO.BBS",
       {{"CALLINFO.BBS", Fixture("callinfo36.bbs")}},
       "CALLINFO.BBS",
       "CALLINFO.BBS"},
      {"SFDOORS.DAT", {{"SFDOORS.DAT", Fixture("sfdoors.dat")}}, "SFDOORS.DAT", "SFDOORS.DAT"},
      {"CHAIN.TXT", {{"CHAIN.TXT", Fixture("chain30.txt")}}, "CHAIN.TXT", "CHAIN.TXT"},
      {"USERINFO.DAT",
       {{"USERINFO.DAT", Fixture("userinfo.dat")}, {"DOOR.SYS", Fixture("door52.sys")}},
       "USERINFO.DAT",
       "DOOR.SYS"},
  };
}

TEST(WriteBackFaultTest, DiskFullAndReadOnlyNodeEndInTheTrap) {
  struct Case {
    Fault fault;
    const char* local;
    const char* logLine;
  };
  const Case cases[] = {
      {Fault::kDiskFull, "Disk Full  Aborting.......",
       "Jambline: ERROR #  61  in Line 0  ON 12-21-2026 AT 16:20:12\r\n"},
      {Fault::kReadOnlyNode, "Permission denied  Aborting.......",
       "Jambline: ERROR #  70  in Line 0  ON 12-21-2026 AT 16:20:12\r\n"},
  };
  for (const Case& c : cases) {
    for (const DropFileCall& call : TextDropFiles()) {
      SCOPED_TRACE(std::string(call.kind) +
                   (c.fault == Fault::kDiskFull ? ", disk full" : ", read-only node"));
      // Room for the error log's line, not for the shortest drop file (the
      // DORINFO1.DEF with LF line ends, 96 bytes).
      const std::optional<Observed> seen = EndCall(call, c.fault, 70);
      if (!seen) {
        EXPECT_EQ(c.fault, Fault::kReadOnlyNode);
        std::cout << "no mount namespace: the read-only node of " << call.kind << " is left out\n";
        continue;
      }
      EXPECT_EQ(seen->at("status"), "1");  // a failed call
      EXPECT_EQ(seen->at("local"), c.local);
      EXPECT_EQ(seen->at("JAMBLN.ERR"), c.logLine);
      EXPECT_EQ(seen->at("written"), call.files.at(call.written));
      EXPECT_EQ(seen->at("left behind"), "");
    }
  }
}

TEST(WriteBackFaultTest, ErrorLogThatCannotTakeTheLineStaysAsItWas) {
  const std::string line = "Jambline: ERROR #  53  in Line 0  ON 12-20-2026 AT 09:00:00\r\n";
  const DropFileCall call = TextDropFiles()[0];
  // A log past the room left, and a log with room for part of the line only.
  for (const std::string& log : {line + line, line}) {
    SCOPED_TRACE(log.size());
    const std::optional<Observed> seen = EndCall(call, Fault::kDiskFull, line.size() + 20, log);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->at("status"), "1");
    EXPECT_EQ(seen->at("JAMBLN.ERR"), log);
    EXPECT_EQ(seen->at("written"), call.files.at("DOOR.SYS"));
  }
}

// The built door with the fault layer: the trap's text on standard error, its
// line in JAMBLN.ERR, the sample's DOOR.SYS whole. (The trap's notices hold
// the program seven seconds of real time.)
TEST(WriteBackFaultTest, TheDoorProgramOnAFullDisk) {
  GameDir dir;
  const std::string dropFile = dir.Read("DOOR.SYS");
  // The clock layer lets the error trap's seven seconds of notices pass at once.
  std::vector<std::string> env = FaultEnv("short:DOOR.SYS:ENOSPC", dir.Outside("faults.log"));
  env.push_back("TANGLOOM_SKIP_SLEEPS=1");
  const Outcome call = RunDoor(dir, kQuitAtOnce, env);
  EXPECT_EQ(call.status, 1);
  EXPECT_EQ(call.err,
            "Disk Full  Aborting.......\n"
            "tangl30: DOOR.SYS: no space left (the drop file the door writes back for the BBS)\n");
  EXPECT_TRUE(Shaped(dir.Read("JAMBLN.ERR"),
                     "Jambline: ERROR #  61  in Line 0  ON " + Today() + " AT 99:99:99\r\n"))
      << dir.Read("JAMBLN.ERR");
  EXPECT_EQ(dir.Read("DOOR.SYS"), dropFile);
  // The game itself was over: its score is stored.
  EXPECT_NE(dir.Read("score.dat").find("\"Cy\",\"" + Today() + "\",100\r\n"), std::string::npos);
  EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tangloom::faults
