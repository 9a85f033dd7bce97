// SPDX-License-Identifier: MIT
// --charset auto: the cursor-position probe at start-up, on the fake line with
// the virtual clock, and the filter that keeps reports out of the input.
#include "door/charset_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "door/testing/sys_test_support.h"

namespace tangloom::testing {
namespace {

TEST(CursorReportFilter, TakesReportsOutAndPassesTheRest) {
  struct Case {
    std::string in;
    std::string passed;
    int reports;  // well-formed ones
    int lastCol;
  };
  const Case cases[] = {
      {"ab\x1b[12;3Rcd", "abcd", 1, 3},
      {"\x1b[1;2R\x1b[24;80R", "", 2, 80},
      {"\x1b[A\x1b[B", "\x1b[A\x1b[B", 0, 0},  // cursor keys go on as typed
      {"\x1b\x1b[5;2Rx", "\x1bx", 1, 2},
      {"\x1b[;R\x1b[5R\x1b[0;0Rok", "ok", 0, 0},  // garbled: dropped all the same
      {"\x1b[12;34x", "\x1b[12;34x", 0, 0},       // another sequence
      {"\x1b[123456789012345678R", "\x1b[123456789012345678R", 0, 0},  // too long for one
      {"madagasx\x7f"
       "car\r",
       "madagasx\x7f"
       "car\r",
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.in));
    CursorReportFilter filter;
    std::deque<uint8_t> out;
    int reports = 0, lastCol = 0;
    for (char ch : c.in) {  // a byte at a time: every split is one of these
      if (std::optional<CursorReport> r = filter.Take(static_cast<uint8_t>(ch), out)) {
        ++reports;
        lastCol = r->col;
      }
    }
    EXPECT_EQ(Visible(std::string(out.begin(), out.end())), Visible(c.passed));
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(lastCol, c.lastCol);
  }
}

constexpr const char* kProbe = "\r\xC3\xA9\x1b[6n";
constexpr const char* kErase = "\r\x1b[K";

TEST(CharsetProbe, TheTerminalsAnswerDecides) {
  struct Case {
    const char* name;
    std::string answer;  // typed once the probe is out; empty: never
    double answerAfter;  // seconds after the probe
    bool utf8;
    double startsWithin;  // seconds until the screen is cleared
  };
  const Case cases[] = {
      {"Utf8Terminal", "\x1b[7;2R", 0.05, true, 0.1},
      {"Cp437Terminal", "\x1b[7;3R", 0.05, false, 0.1},
      {"WideTerminal", "\x1b[7;5R", 0.05, false, 0.1},
      {"NoAnswer", "", 0, false, 1.02},
      {"LateAnswer", "\x1b[7;2R", 3, false, 1.02},
      {"Garbled", "\x1b[7;R", 0.05, false, 1.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
    h.dir.Write("DOOR.SYS", Crlf(Fixture("door52.sys")));
    DoorOptions options = Options("door.cfg");
    options.lineGiven = true;
    options.line.address = "stdio";
    options.line.probeCharset = true;
    if (!c.answer.empty()) {
      h.line.Type(Trigger::At(c.answerAfter), "k" + c.answer + "ey");
    }
    h.line.Type(Trigger::At(5), "s\r");
    const int status = h.Run([&] {
      h.door.DoorStart(options);
      EXPECT_LT(h.clock.Monotonic(), c.startsWithin);
      EXPECT_EQ(h.door.options().line.utf8, c.utf8);
      EXPECT_EQ(h.line.utf8(), c.utf8);
      // The probe, its erasing, then the screen cleared as ever.
      EXPECT_EQ(Visible(h.line.output()), Visible(std::string(kProbe) + kErase + "\f"));
      // Nothing of the answer reaches the input; the keys around it do.
      h.door.input().InputLine(0, 0, 7, 0);
      EXPECT_EQ(h.door.input().InputText(), c.answer.empty() ? "s" : "keys");
      h.door.DoorExit("N");
    });
    EXPECT_EQ(status, 0);
  }
}

TEST(CharsetProbe, NotAskedWithoutTheOptionNorInALocalCall) {
  for (const bool local : {false, true}) {
    DoorHarness h;
    h.dir.Write("door.cfg", Configuration("DOOR.SYS"));
    h.dir.Write("DOOR.SYS", Crlf(WithLine(Fixture("door52.sys"), 1, local ? "COM0:" : "COM1:")));
    DoorOptions options = Options("door.cfg");
    options.line.probeCharset = local;
    const int status = h.Run([&] {
      h.door.DoorStart(options);
      EXPECT_EQ(h.clock.Monotonic(), 0);
      h.door.DoorExit("N");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(h.line.output().find("\x1b[6n"), std::string::npos);
    EXPECT_FALSE(h.line.utf8());
  }
}

}  // namespace
}  // namespace tangloom::testing
