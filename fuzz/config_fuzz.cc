// SPDX-License-Identifier: MIT
// Start-up over an arbitrary command tail and door configuration: the input's
// first line is the command tail, the rest the file "door.cfg". Valid drop
// files of every kind lie beside it. Start-up leaves a live call or ends the
// program; a live call that named a drop file inside the directory then ends
// through the exit path.
#include <cstdint>
#include <string>

#include "door/dropkinds.h"
#include "door/testing/sys_test_support.h"
#include "fuzz/door_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tangloom;
  using namespace tangloom::fuzz;
  using testing::Crlf;
  using testing::Fixture;
  static const std::string doorSys = Crlf(Fixture("door52.sys"));
  static const std::string callinfo = Crlf(Fixture("callinfo30.bbs"));
  static const std::string chain = Crlf(Fixture("chain30.txt"));
  static const std::string dorinfo = Crlf(Fixture("dorinfo1.def"));
  static const std::string sfdoors = Crlf(Fixture("sfdoors.dat"));
  static const std::string userinfo = Crlf(Fixture("userinfo.dat"));
  static const std::string pcboardSys = testing::PcboardSys();
  static const std::string pcboardDat = testing::PcboardDat();
  static const std::string users = testing::UsersFile();
  static const std::string usersSys = testing::UsersSys();

  const std::string bytes = Bytes(data, size);
  const size_t newline = bytes.find('\n');
  std::string tail = bytes.substr(0, newline);
  if (!tail.empty() && tail.back() == '\r') tail.pop_back();
  const std::string config = newline == std::string::npos ? "" : bytes.substr(newline + 1);

  testing::DoorHarness h;
  h.dir.Write("door.cfg", config);
  h.dir.Write("DOOR.SYS", doorSys);
  h.dir.Write("CALLINFO.BBS", callinfo);
  h.dir.Write("CHAIN.TXT", chain);
  h.dir.Write("DORINFO1.DEF", dorinfo);
  h.dir.Write("SFDOORS.DAT", sfdoors);
  h.dir.Write("USERINFO.DAT", userinfo);
  h.dir.Write("PCBOARD.SYS", pcboardSys);
  h.dir.Write("PCBOARD.DAT", pcboardDat);
  h.dir.Write("PCBUSERS", users);
  h.dir.Write("USERS.SYS", usersSys);

  h.Run([&] {
    h.door.DoorStart(testing::Options(tail));
    Check(h.door.irqNumber() >= 0 && h.door.irqNumber() <= 9, "an interrupt number beyond 0-9",
          bytes);
    Check(DropKindOf(h.door.call.dropFilePath) != DropKind::kUnknown,
          "a call started from a drop file of no known kind", bytes);
    CheckCursors(h, bytes);
    // The exit path writes the drop file back where the configuration says;
    // only a file of this directory is written.
    if (!StaysInside(h.door.call.dropFilePath)) return;
    h.door.DoorExit("N");
  });
  return 0;
}
