// SPDX-License-Identifier: MIT
// Every drop-file reader over arbitrary bytes: the fuzzed bytes are the drop
// file (or a file it leads to) beside valid companions, read as start-up
// reads them. The reading gives a call or a failure value; a call's
// written-back files must give a call again.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "door/dropkinds.h"
#include "door/testing/sys_test_support.h"
#include "fuzz/fuzz_support.h"

namespace tangloom::fuzz {
namespace {

using testing::Crlf;
using testing::Files;

struct Variant {
  const char* fuzzed;  // the file that holds the fuzzed bytes
  const char* drop;    // the drop file the configuration names
  Files companions;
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
        {"DOOR32.SYS", "DOOR32.SYS", {}},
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

// The file as the exit path leaves it.
void Apply(Files& files, const DropWrite& write) {
  for (auto& [name, bytes] : files) {
    if (name != write.path) continue;
    if (write.mode == WriteMode::kReplace || bytes.size() <= write.bytes.size()) {
      bytes = write.bytes;
    } else {
      bytes.replace(0, write.bytes.size(), write.bytes);
    }
    return;
  }
  files.emplace_back(write.path, write.bytes);
}

void Run(const Variant& v, const std::string& bytes) {
  Files files = v.companions;
  files.emplace_back(v.fuzzed, bytes);
  const std::string what = std::string(v.fuzzed) + ": " + bytes;

  const DropRead read = testing::ReadCall(v.drop, files);
  const auto* call = std::get_if<CallInfo>(&read);
  if (call == nullptr) return;
  const DropKindRow* kind = DropKindRowRead(*call);
  Check(kind != nullptr && kind == DropKindRowOf(call->dropFilePath),
        "a call marked with another kind than its drop file's", what);

  // Two minutes in the door, as the exit path finds them.
  CallInfo back = *call;
  back.localMode = back.baudText == "LOCAL" ? 1 : 0;
  back.minutesInDoor = 2;
  back.minutesLeft =
      static_cast<int16_t>(back.entryMinutesLeft > 2 ? back.entryMinutesLeft - 2 : 0);
  std::string written;
  for (const DropWrite& write : DropWrites(*kind, back, 0)) {
    Apply(files, write);
    written += " " + write.path + " " + Escaped(write.bytes);
  }

  // The next door of the call reads what this one wrote back.
  const DropRead again = testing::ReadCall(v.drop, files);
  Check(std::holds_alternative<CallInfo>(again),
        "the written-back drop file gives no call:" + written, what);
}

}  // namespace
}  // namespace tangloom::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom::fuzz;
  const std::string bytes = Bytes(data, size);
  for (const Variant& v : Variants()) Run(v, bytes);
  return 0;
}
