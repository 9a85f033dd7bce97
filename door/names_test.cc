// SPDX-License-Identifier: MIT
// Caller names from drop files: UTF-8 from Linux packages in code page 437,
// control bytes never passed on, the drop file given back as it was.
#include "door/names.h"

#include <gtest/gtest.h>

#include <string>

#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

TEST(CallerNameInUse, Utf8BecomesCodePage437AndControlsGo) {
  struct Case {
    std::string dropFile;
    std::string inUse;
  };
  const Case cases[] = {
      {"Jane Doe", "Jane Doe"},
      {"Jos\xC3\xA9 M\xC3\xBCller", "Jos\x82 M\x81ller"},                // é ü
      {"\xC3\x86sa \xCE\xA3igma \xE2\x96\x91", "\x92sa \xE4igma \xB0"},  // Æ Σ ░
      {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", "Zo\x89 ? ?"},        // no € or emoji in 437
      // Not UTF-8: kept as the code page 437 it is.
      {"Jos\x82 M\x81ller", "Jos\x82 M\x81ller"},
      {"Ab\xC3", "Ab\xC3"},                // cut short
      {"\xC0\xAF", "\xC0\xAF"},            // overlong
      {"\xED\xA0\x80x", "\xED\xA0\x80x"},  // a surrogate
      {"\xC3\xA9\x82", "\xC3\xA9\x82"},    // valid at first, not further on
      // Control bytes, in either coding.
      {"Evil\x1b[2J\x1b[31m\x07\x7f\x01\t", "Evil?[2J?[31m????"},
      {"\xC3\xA9\x1b[H", "\x82?[H"},
      {std::string("N\0L", 3), "N?L"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Visible(CallerNameInUse(c.dropFile)), Visible(c.inUse)) << Visible(c.dropFile);
  }
}

TEST(CallerNameInUse, StartUpUsesItAndTheDropFileGoesBackAsRead) {
  const std::string name = "Jos\xC3\xA9 M\xC3\xBCller\x1b[5m";
  DoorHarness h;
  h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
  h.dir.Write("DOOR.SYS", Crlf(WithLine(WithLine(Fixture("door52.sys"), 1, "COM0:"), 10, name)));
  const int status = h.Run([&] {
    h.door.DoorStart(Options("door.cfg"));
    EXPECT_EQ(Visible(h.door.call.userName), Visible("Jos\x82 M\x81ller?[5m"));
    h.door.DoorExit("N");
  });
  EXPECT_EQ(status, 0);
  const std::string back = h.dir.Read("DOOR.SYS");
  EXPECT_NE(back.find("\r\n" + name + "\r\n"), std::string::npos) << Visible(back);
}

}  // namespace
}  // namespace tangloom::testing
