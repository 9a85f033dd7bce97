// Every drop-file reader over arbitrary bytes, through start-up as a BBS
// starts the door: the fuzzed bytes are the drop file (or a file it leads to)
// beside valid companions. Start-up either leaves a live call or ends the
// program (a short-file stop, a logged read failure); a live call then ends
// through the exit path, whose written-back drop file must start the next
// call again.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "door/getsys.h"
#include "door/sys_test_support.h"
#include "fuzz/door_support.h"

namespace tangloom::fuzz {
namespace {

using testing::Crlf;
using testing::DoorHarness;

struct Variant {
  const char* fuzzed;  // the file that holds the fuzzed bytes
  const char* drop;    // the drop file the configuration names
  std::vector<std::pair<std::string, std::string>> companions;
};

const std::vector<Variant>& Variants() {
  static const std::vector<Variant> variants = [] {
    const std::string doorSys = Crlf(testing::Fixture("door52.sys"));
    const std::string pcboardDat = testing::PcboardDat();
    const std::string users = testing::UsersFile();
    const std::string pcboardSys = testing::PcboardSys();
    return std::vector<Variant>{
        {"DOOR.SYS", "DOOR.SYS", {}},
        {"CALLINFO.BBS", "CALLINFO.BBS", {}},
        {"CHAIN.TXT", "CHAIN.TXT", {}},
        {"DORINFO1.DEF", "DORINFO1.DEF", {}},
        {"SFDOORS.DAT", "SFDOORS.DAT", {}},
        {"USERINFO.DAT", "USERINFO.DAT", {{"DOOR.SYS", doorSys}}},
        {"PCBOARD.SYS", "PCBOARD.SYS", {{"PCBOARD.DAT", pcboardDat}, {"PCBUSERS", users}}},
        {"USERS.SYS",
         "USERS.SYS",
         {{"PCBOARD.SYS", pcboardSys}, {"PCBOARD.DAT", pcboardDat}, {"PCBUSERS", users}}},
        {"PCBOARD.DAT", "PCBOARD.SYS", {{"PCBOARD.SYS", pcboardSys}, {"PCBUSERS", users}}},
        {"PCBUSERS", "PCBOARD.SYS", {{"PCBOARD.SYS", pcboardSys}, {"PCBOARD.DAT", pcboardDat}}},
    };
  }();
  return variants;
}

void Run(const Variant& v, const std::string& bytes) {
  DoorHarness h;
  for (const auto& [name, content] : v.companions) h.dir.Write(name, content);
  h.dir.Write(v.fuzzed, bytes);
  h.dir.Write("door.cfg", testing::Configuration(v.drop));
  const std::string what = std::string(v.fuzzed) + ": " + bytes;

  bool started = false;
  bool exited = false;
  h.Run([&] {
    h.door.DoorStart(testing::Options("door.cfg"));
    started = true;
    CheckCursors(h, what);
    h.clock.Advance(125);
    h.door.DoorExit("N");
  });
  if (!started) return;
  exited = !h.dir.Exists("JAMBLN.ERR");
  if (!exited) return;  // the write-back failed and was logged

  // The next door of the call reads what this one wrote back.
  DoorHarness next;
  CopyFiles(h, next);
  bool restarted = false;
  next.Run([&] {
    next.door.DoorStart(testing::Options("door.cfg"));
    restarted = true;
  });
  Check(restarted, "the written-back drop file does not start a call: " + Escaped(next.dir.Read(v.drop)),
        what);
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);
  for (const Variant& v : Variants()) Run(v, bytes);
  return 0;
}
