#include "faults/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

extern char** environ;

namespace tangloom::faults {

namespace {

std::string SourceDir() {
  const char* source = std::getenv("TANGLOOM_SOURCE_DIR");
  return source != nullptr ? source : SOURCE_DIR;
}

tm LocalNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local;
}

// The files a game directory holds besides the data files.
const std::set<std::string> kInstalled = {
    "DOOR.SYS",     "door.cfg",     "sysop.cfg",    "score.dat",    "tangloom.sco", "tangloom.mon",
    "tangloom.log", "tdate.dat",    "tangloom.cat", "tangloom.hlp", "tourny.txt",   "highbull.dat",
    "bullcol.ans",  "bullmono.txt", "tangloom.lck", "JAMBLN.ERR",   "scr001.dat",   "scr003.dat",
    "scr004.dat",   "scr005.dat",   "scr006.dat",   "scr007.dat",   "WORD1.TXT",    "WORD2.TXT",
    "WORD3.TXT",    "WORD4.TXT",    "WORD5.TXT"};

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Drains what the descriptors hold until both reach their end (true) or
// `deadline` passes (false).
bool Drain(int fds[2], std::string* sinks[2], std::chrono::steady_clock::time_point deadline) {
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(p, 2, static_cast<int>(left.count())) <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || p[i].revents == 0) continue;
      char buf[8192];
      const ssize_t n = read(fds[i], buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(fds[i]);
        fds[i] = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

std::string DoorProgram() {
  if (const char* build = std::getenv("TANGLOOM_BUILD_DIR")) {
    return std::string(build) + "/bin/tangl30";
  }
  return TANGL30_PROGRAM;
}

std::string UtilityProgram() {
  if (const char* build = std::getenv("TANGLOOM_BUILD_DIR")) {
    return std::string(build) + "/bin/tglaux";
  }
  return TGLAUX_PROGRAM;
}

std::string Today() {
  const tm local = LocalNow();
  char text[16];
  strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

int ThisMonth() {
  return LocalNow().tm_mon + 1;
}

int OtherMonth() {
  return ThisMonth() == 1 ? 12 : ThisMonth() - 1;
}

GameDir::GameDir() : game_(root_.path() + "/game") {
  std::filesystem::create_directory(game_);
  const std::string sample = SourceDir() + "/sample/";
  for (const char* name : {"scr001.dat", "scr003.dat", "scr004.dat", "scr005.dat", "scr006.dat",
                           "scr007.dat", "tangloom.cat", "tangloom.hlp", "WORD1.TXT", "WORD2.TXT",
                           "WORD3.TXT", "WORD4.TXT", "WORD5.TXT"}) {
    std::filesystem::copy_file(sample + name, game_ + "/" + name);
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
  std::ifstream in(SourceDir() + "/sample/DOOR.SYS", std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  // Line 10 holds the caller's name.
  size_t start = 0;
  for (int line = 1; line < 10; ++line) start = text.find('\n', start) + 1;
  const size_t end = text.find('\r', start);
  Write("DOOR.SYS", text.substr(0, start) + caller + text.substr(end));
}

std::vector<std::string> GameDir::Leftovers() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game_)) {
    const std::string name = entry.path().filename().string();
    if (kInstalled.count(name) == 0) names.push_back(name);
  }
  return names;
}

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::vector<std::string>& env)
    : directory_(directory), env_(env) {
  argv_.push_back(program);
  argv_.insert(argv_.end(), args.begin(), args.end());
}

Process::~Process() {
  if (pid_ > 0) Kill();
}

void Process::Start(std::string_view input) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  // The inherited environment, where the program's own settings win: a name
  // given twice would leave the first one in force.
  std::vector<std::string> env = env_;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const std::string& own : env_) overridden = overridden || own.rfind(name, 0) == 0;
    if (!overridden) env.emplace_back(entry);
  }
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string& a : argv_) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(directory_.c_str()) != 0) _exit(97);
    execve(argv[0], argv.data(), envp.data());
    _exit(96);
  }
  setpgid(pid_, pid_);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  SetNonBlocking(out_);
  SetNonBlocking(err_);
  // The input fits the pipe: keys and short scripts only.
  if (!input.empty() &&
      write(in_, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("input not written");
  }
}

Outcome Process::Finish(double guardSeconds) {
  Outcome outcome;
  int fds[2] = {out_, err_};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(guardSeconds));
  const bool ended = Drain(fds, sinks, deadline);
  out_ = err_ = -1;
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  if (!ended) {
    kill(-pid_, SIGKILL);  // a guard against a program left waiting
    outcome.err += "\n[killed: did not end in time]";
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  close(in_);
  in_ = -1;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

Outcome Process::Kill() {
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  Outcome outcome;
  int fds[2] = {out_, err_};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  // Children of the group are gone as well: the pipes end at once.
  Drain(fds, sinks, std::chrono::steady_clock::now() + std::chrono::seconds(5));
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  out_ = err_ = -1;
  close(in_);
  in_ = -1;
  pid_ = -1;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::vector<std::string> FaultEnv(const std::string& faults, const std::string& log) {
  std::vector<std::string> env = {"LD_PRELOAD=" FAULT_SHIM, "TANGLOOM_FAULTS=" + faults,
                                  "TANGLOOM_FAULT_LOG=" + log};
#ifdef __SANITIZE_ADDRESS__
  // The layer comes before the sanitizer's runtime in the list of libraries.
  const char* options = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
                ":verify_asan_link_order=0");
#endif
  return env;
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
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    if (mountNamespace && !EnterMountNamespace()) _exit(kNoNamespace);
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
    _exit(0);
  }
  close(result[1]);
  std::string problems;
  char buf[4096];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) {
    problems.append(buf, static_cast<size_t>(n));
  }
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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

}  // namespace tangloom::faults
