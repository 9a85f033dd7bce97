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
#include <stdexcept>

namespace tangloom::faults {

std::string DoorProgram() {
  return tangloom::testing::ProgramPath("tangl30");
}

std::string UtilityProgram() {
  return tangloom::testing::ProgramPath("tglaux");
}

// The month before this one, wrapping at the year's start: in January it gives 12, in July 6. It
// never equals ThisMonth(), so a game configured with it is due for its monthly reset.
int OtherMonth() {
  return ThisMonth() == 1 ? 12 : ThisMonth() - 1;
}

// Builds a game in mid-month: the configured month is the current one and "tdate.dat" holds
// today's date, so neither a new month nor a new day is pending. Tests that want either overwrite
// those files afterwards.
GameDir::GameDir() : tangloom::testing::GameDir("game") {
  CopyFrom(tangloom::testing::SampleDir(), {"scr001.dat", "scr003.dat", "scr004.dat", "scr005.dat",
                                            "scr006.dat", "scr007.dat", "tangloom.hlp"});
  CopyFrom(tangloom::testing::ExampleDir(),
           {"tangloom.cat", "WORD1.TXT", "WORD2.TXT", "WORD3.TXT", "WORD4.TXT", "WORD5.TXT"});
  // RunDoor passes this file's name on the door's command line, so the two must stay the same.
  Write("door.cfg", Crlf("DOOR.SYS\nFault BBS\nfree\nfree\n"));
  Configure(3, ThisMonth(), "N");
  Caller("Cy");
  Write("score.dat", kScores);
  Write("tangloom.sco", kLeader);
  Write("tangloom.mon", kLastMonth);
  Write("tangloom.log", kLog);
  Write("tdate.dat", "\"" + Today() + "\"\r\n");
}

ChildSetup Program(const std::string& program, std::vector<std::string> args,
                   const std::string& directory, std::vector<std::string> env, std::string input) {
  ChildSetup setup;
  setup.argv.push_back(program);
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  setup.directory = directory;
  setup.env = std::move(env);
  setup.input = std::move(input);
  setup.capture = true;
  // With a process group of its own, the program can be killed together with its children without
  // the signal reaching the test itself.
  setup.group = tangloom::testing::ProcessGroup::kOwn;
  return setup;
}

std::vector<std::string> FaultEnv(const std::string& faults, const std::string& log) {
  return tangloom::testing::PreloadEnv(FAULT_SHIM,
                                       {"TANGLOOM_FAULTS=" + faults, "TANGLOOM_FAULT_LOG=" + log});
}

Outcome RunDoor(const GameDir& dir, const std::string& keys, const std::vector<std::string>& env) {
  return Child(Program(DoorProgram(), {"--line", "stdio", "--console", "none", "door.cfg"},
                       dir.path(), env, keys))
      .Finish();
}

Outcome RunUtility(const GameDir& dir, const std::string& mode,
                   const std::vector<std::string>& env) {
  return Child(Program(UtilityProgram(), {mode}, dir.path(), env)).Finish();
}

namespace {

// Exit status by which InChild's child says it got no mount namespace. The child otherwise returns
// 0, even when the body throws, so the two cannot be confused.
constexpr int kNoNamespace = 77;

// Writes the text in a single call, as the kernel requires for the id maps; a short write counts
// as failure.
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
    // Both ids are read before unshare, because inside a new user namespace they show as the
    // overflow id until the maps are written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Without privilege the kernel refuses a gid_map until setgroups is denied, so this comes
    // first. Its result is not checked: the gid_map write below decides.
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

// Runs the body in a forked child and brings its text back through a pipe. An empty string means
// no problems, nullopt that no mount namespace could be had; an exception in the body comes back
// as "failed: " and its message.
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
  // The parent's copy of the write end has to go before reading, or read would never see the end
  // of the pipe.
  close(result[1]);
  std::string problems;
  char buf[4096];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) {
    problems.append(buf, static_cast<size_t>(n));
  }
  close(result[0]);
  // Waiting comes after the pipe is drained: a child with more text than the pipe holds would
  // block in write and never exit.
  const int status = *child.Wait(tangloom::testing::kForever);
  if (status == kNoNamespace) return std::nullopt;
  if (status != 0) {
    problems += "the namespace's process ended with status " + std::to_string(status);
  }
  return problems;
}

// Uses up the free space and leaves the file in place to hold it. A short write ends a size's loop
// just as a failed one does, and the next smaller size carries on. Call it only on a small file
// system mounted for the test.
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

// Any text other than "Disk full" gets the read-only explanation. For "Disk full", "tglaux" and
// "score.dat" the second line begins "tglaux: score.dat: no space left".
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
