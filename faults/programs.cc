// SPDX-License-Identifier: MIT
#include "faults/programs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>

#include "testing/sample_game.h"

namespace tangloom::faults {

namespace {

// The files a game directory holds besides the data files.
const std::set<std::string> kInstalled = {
    "DOOR.SYS", "door.cfg", "sysop.cfg", "score.dat", "tangloom.sco", "tangloom.mon",
    "tangloom.log", "tdate.dat", "tangloom.cat", "tangloom.hlp", "tourny.txt", "highbull.dat",
    "bullcol.ans", "bullmono.txt", "tangloom.lck", "JAMBLN.ERR", "scr001.dat", "scr003.dat",
    "scr004.dat", "scr005.dat", "scr006.dat", "scr007.dat", "WORD1.TXT", "WORD2.TXT", "WORD3.TXT",
    "WORD4.TXT", "WORD5.TXT",
    // the sysop's messages, kept in the game directory
    "tangloom.err", "tangloom.err.1"};

}  // namespace

std::string DoorProgram() {
  return tangloom::testing::ProgramPath("tangl30");
}

std::string UtilityProgram() {
  return tangloom::testing::ProgramPath("tglaux");
}

int OtherMonth() {
  return ThisMonth() == 1 ? 12 : ThisMonth() - 1;
}

GameDir::GameDir() : game_(root_.path() + "/game") {
  std::filesystem::create_directory(game_);
  const std::string sample = tangloom::testing::SampleDir() + "/";
  for (const char* name : {"scr001.dat", "scr003.dat", "scr004.dat", "scr005.dat", "scr006.dat",
                           "scr007.dat", "tangloom.hlp"}) {
    std::filesystem::copy_file(sample + name, game_ + "/" + name);
  }
  const std::string example = tangloom::testing::ExampleDir() + "/";
  for (const char* name :
       {"tangloom.cat", "WORD1.TXT", "WORD2.TXT", "WORD3.TXT", "WORD4.TXT", "WORD5.TXT"}) {
    std::filesystem::copy_file(example + name, game_ + "/" + name);
  }
  Write("door.cfg", Crlf("DOOR.SYS\nFault BBS\nfree\nfree\n"));
  Configure(3, ThisMonth(), "N");
  Caller("Cy");
  Write("score.dat", kScores);
  Write("tangloom.sco", kLeader);
  Write("tangloom.mon", kLastMonth);
  Write("tangloom.log", kLog);
  Write("tdate.dat", "\"" + Today() + "\"\r\n");
}

void GameDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(game_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string GameDir::Read(const std::string& name) const {
  std::optional<std::string> bytes = ReadIfThere(name);
  if (!bytes) throw std::runtime_error("missing " + name);
  return *bytes;
}

std::optional<std::string> GameDir::ReadIfThere(const std::string& name) const {
  std::ifstream in(game_ + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool GameDir::Exists(const std::string& name) const {
  return std::filesystem::exists(game_ + "/" + name);
}

void GameDir::Remove(const std::string& name) const {
  std::filesystem::remove(game_ + "/" + name);
}

void GameDir::Configure(int puzzles, int resetMonth, const std::string& tournamentFlag) const {
  Write("sysop.cfg", Crlf(std::to_string(puzzles) + "\n5\n100\n" + std::to_string(resetMonth) +
                          "\n" + tournamentFlag + "\nbullcol.ans\nbullmono.txt\n"));
}

void GameDir::Caller(const std::string& caller) const {
  Write("DOOR.SYS", tangloom::testing::SampleDoorSys(caller));
}

std::vector<std::string> GameDir::Leftovers() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game_)) {
    const std::string name = entry.path().filename().string();
    if (name == "history" && entry.is_directory()) {
      // The kept months' tables, "YYYY-MM.dat" and a further reset's
      // "YYYY-MM.N.dat", are data files too.
      static const std::regex kMonth("[0-9]{4}-[0-9]{2}(\\.[0-9]+)?\\.dat");
      for (const auto& kept : std::filesystem::directory_iterator(entry.path())) {
        const std::string month = kept.path().filename().string();
        if (!std::regex_match(month, kMonth)) names.push_back(name + "/" + month);
      }
    } else if (kInstalled.count(name) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::vector<std::string>& env) {
  setup_.argv.push_back(program);
  setup_.argv.insert(setup_.argv.end(), args.begin(), args.end());
  setup_.directory = directory;
  setup_.env = env;
  setup_.capture = true;
  setup_.group = tangloom::testing::ProcessGroup::kOwn;
}

void Process::Start(std::string_view input) {
  setup_.input = std::string(input);
  child_ = tangloom::testing::Child(setup_);
}

Outcome Process::Finish(double guardSeconds) {
  const bool ended = child_.Wait(guardSeconds).has_value();
  if (!ended) child_.Kill();  // a guard against a program left waiting
  Outcome outcome{child_.exitCode(), child_.out(), child_.err()};
  if (!ended) outcome.err += "\n[killed: did not end in time]";
  return outcome;
}

Outcome Process::Kill() {
  child_.Kill();
  return {child_.exitCode(), child_.out(), child_.err()};
}

std::vector<std::string> FaultEnv(const std::string& faults, const std::string& log) {
  return tangloom::testing::PreloadEnv(FAULT_SHIM,
                                       {"TANGLOOM_FAULTS=" + faults, "TANGLOOM_FAULT_LOG=" + log});
}

Outcome RunDoor(const GameDir& dir, const std::string& keys, const std::vector<std::string>& env) {
  Process door(DoorProgram(), {"--line", "stdio", "--console", "none", "door.cfg"}, dir.path(),
               env);
  door.Start(keys);
  return door.Finish();
}

Outcome RunUtility(const GameDir& dir, const std::string& mode,
                   const std::vector<std::string>& env) {
  Process utility(UtilityProgram(), {mode}, dir.path(), env);
  utility.Start("");
  return utility.Finish();
}

namespace {

constexpr int kNoNamespace = 77;

bool WriteProcFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A mount namespace for this process: directly with the privilege to mount,
// else inside a user namespace of its own.
bool EnterMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  // Nothing mounted here reaches the rest of the system.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

std::optional<std::string> InChild(const std::function<std::string()>& body, bool mountNamespace) {
  int result[2];
  if (pipe(result) != 0) return "pipe: " + std::string(strerror(errno));
  tangloom::testing::Child child = tangloom::testing::Child::Fork([&] {
    close(result[0]);
    if (mountNamespace && !EnterMountNamespace()) return kNoNamespace;
    std::string problems;
    try {
      problems = body();
    } catch (const std::exception& failure) {
      problems = std::string("failed: ") + failure.what();
    }
    for (size_t done = 0; done < problems.size();) {
      const ssize_t n = write(result[1], problems.data() + done, problems.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return 0;
  });
  close(result[1]);
  std::string problems;
  char buf[4096];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) {
    problems.append(buf, static_cast<size_t>(n));
  }
  close(result[0]);
  const int status = *child.Wait(tangloom::testing::kForever);
  if (status == kNoNamespace) return std::nullopt;
  if (status != 0) {
    problems += "the namespace's process ended with status " + std::to_string(status);
  }
  return problems;
}

void FillFileSystem(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const std::string block(65536, 'x');
  // Large pieces while they fit, then single bytes into the last page.
  for (size_t piece : {block.size(), size_t{512}, size_t{1}}) {
    while (write(fd, block.data(), piece) == static_cast<ssize_t>(piece)) {
    }
  }
  close(fd);
}

std::string StopLines(const std::string& program, const std::string& text,
                      const std::string& file) {
  const std::string what =
      text == "Disk full"
          ? "no space left (the file system of the game directory has no room left)"
          : "read-only file system (the file system holding it is mounted read-only; remount it "
            "read-write)";
  return text + "\n" + program + ": " + file + ": " + what + "\n";
}

}  // namespace tangloom::faults
