// SPDX-License-Identifier: MIT
// A whole game on every channel a BBS connects a door by, as the caller sees
// it, and the files the call leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/door_call.h"
#include "e2e/scripted_game.h"

namespace tangloom::e2e {
namespace {

// The telnet commands a door sends or answers, as bytes.
std::string Iac(unsigned char verb, unsigned char option) {
  // Built from a list of chars, not a C string, so an option byte of 0 would be kept. Iac(251, 1)
  // is 255 251 1.
  return {char(255), char(verb), char(option)};
}

// Checks the form: a lead byte gives the length, and the bytes after it must look like 10xxxxxx.
// Code page 437 frames fail quickly: 0xC9 claims two bytes, but the 0xCD after it is no
// continuation. Empty text passes.
bool ValidUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const size_t length = b < 0x80         ? 1
                          : (b >> 5) == 6  ? 2
                          : (b >> 4) == 14 ? 3
                          : (b >> 3) == 30 ? 4
                                           : 0;
    // Tested before the inner loop, which would otherwise read past the end when a character is
    // cut off.
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

bool OneOf(const std::string& text, const std::vector<std::string>& choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// The DOOR32.SYS a package writes for a telnet caller on inherited socket 5.
const std::vector<std::string> kDoor32Sys = {
    "2",  "5", "38400", "Synchronet BBS for Linux 3.19", "1", "Sample Caller", "Sampler", "100",
    "60", "1", "1"};

struct ChannelCase {
  Channel channel;
  bool utf8;
  // GoogleTest finds this through its argument's type and uses it to print the parameter in
  // messages, in place of raw bytes.
  friend void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << ChannelName(c.channel) << (c.utf8 ? " --utf8" : "");
  }
};

// GoogleTest allows just letters, digits and underscores in these names and needs them unique. The
// suffix separates the channels that are listed twice.
std::string CaseName(const ::testing::TestParamInfo<ChannelCase>& info) {
  return std::string(ChannelName(info.param.channel)) + (info.param.utf8 ? "Utf8" : "");
}

class WholeGameTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(WholeGameTest, CallerPlaysAndTheDropFileGoesBack) {
  const ChannelCase& c = GetParam();
  const bool door32 = c.channel == Channel::kDoor32Socket;
  GameDir dir;
  const WordLists words(dir.path());
  ASSERT_EQ(words.size(), 500u);
  if (door32) {
    std::vector<std::string> config = Lines(dir.Read("door.cfg"));
    // at() throws if door.cfg came back empty, so a missing file cannot go unnoticed here.
    config.at(0) = "door32.sys";  // the name in lower case, as Linux packages write it
    dir.Write("door.cfg", WithCrlf(config));
    dir.Write("door32.sys", WithCrlf(kDoor32Sys));
  } else {
    WriteRemoteDoorSys(dir);
  }

  // Taken before the door starts and compared with a second reading after it ends, so a minute
  // that turns during the game does not fail the test.
  const int startMinute = MinuteOfDay();
  DoorCall call(dir, CallOptions{c.channel, c.utf8});
  GameScript script;
  script.wrongAt = 3;
  const GameOutcome outcome = PlayWholeGame(call.caller(), words, script);
  EXPECT_TRUE(outcome.finished);
  // The door must have exited before its files are read, or they could still be half written.
  EXPECT_EQ(call.door().Wait(kStepSeconds), 0);
  const std::vector<std::string> minutesLeft = MinutesLeftTexts(60, startMinute, MinuteOfDay());

  // What the call leaves behind.
  const std::string today = Today();
  std::string placeholders;
  for (int i = 0; i < 10; ++i) placeholders += "\"Nobody\",\"12-01-2026\",0\r\n";
  // The count on the first line is 11: the caller's new score, placed first, and the ten
  // placeholders.
  EXPECT_EQ(dir.Read("score.dat"), "11\r\n\"Sample Caller\",\"" + today + "\"," +
                                       std::to_string(outcome.score) + "\r\n" + placeholders);
  EXPECT_EQ(dir.Read("tangloom.sco"), std::to_string(outcome.score) + ",\"Sample Caller\"\r\n");
  const std::vector<std::string> log = Lines(dir.Read("tangloom.log"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].substr(0, 34), "Sample Caller entered the game at ");
  // The opening text is 34 characters long and the time fills the next eight, which are left
  // unchecked because they vary.
  EXPECT_EQ(log[1].substr(42), " on " + today);
  EXPECT_TRUE(dir.Exists("highbull.dat"));
  EXPECT_EQ(dir.Read("stderr.txt"), "");

  if (door32) {
    const std::vector<std::string> back = Lines(dir.Read("door32.sys"));
    ASSERT_EQ(back.size(), 11u);
    EXPECT_TRUE(OneOf(back[8], minutesLeft)) << back[8];
    std::vector<std::string> expected = kDoor32Sys;
    // The minutes were checked against the allowed values above, so they are copied over; the
    // other ten lines must come back byte for byte.
    expected[8] = back[8];
    EXPECT_EQ(dir.Read("door32.sys"), WithCrlf(expected));
    // The file must be written back under the name it was found by, with no second copy in
    // capitals.
    EXPECT_FALSE(dir.Exists("DOOR32.SYS"));
  } else {
    std::vector<std::string> expected = Lines(dir.Read("DOOR.SYS"));
    ASSERT_EQ(expected.size(), 52u);
    EXPECT_TRUE(OneOf(expected[18], minutesLeft)) << expected[18];
    // A fresh GameDir supplies an untouched DOOR.SYS, and the lines below apply the changes that
    // are expected.
    std::vector<std::string> sample = Lines(GameDir().Read("DOOR.SYS"));
    sample[0] = "COM1:";
    sample[8] = "N";          // the caller alarm is always written off
    sample[16] = "12-01-26";  // the last call's date as MM-DD-YY
    // Copied from the result, which has already passed the range check. With "59" here the seconds
    // line must be "3540"; with "60" it keeps the sample's own value.
    sample[18] = expected[18];
    // The seconds left agree with the minutes once those have changed.
    if (sample[18] != "60") sample[17] = std::to_string(std::stoi(sample[18]) * 60);
    EXPECT_EQ(dir.Read("DOOR.SYS"), WithCrlf(sample));
  }

  const std::string& received = call.caller().received();
  if (SpeaksTelnet(c.channel)) {
    const std::string& telnet = call.caller().telnetReceived();
    // The commands are looked for anywhere in what was received, so their order is not fixed.
    EXPECT_NE(telnet.find(Iac(251, 1)), std::string::npos) << "WILL ECHO";
    EXPECT_NE(telnet.find(Iac(251, 3)), std::string::npos) << "WILL SUPPRESS-GO-AHEAD";
    EXPECT_NE(telnet.find(Iac(254, 24)), std::string::npos) << "DONT TERMINAL-TYPE";
    EXPECT_NE(telnet.find(Iac(254, 31)), std::string::npos) << "DONT NAWS";
  } else {
    EXPECT_EQ(call.caller().telnetReceived(), "");
  }
  if (c.utf8) {
    EXPECT_TRUE(ValidUtf8(received));
    EXPECT_NE(received.find("\u2554\u2550\u2550"), std::string::npos);  // ╔══ of the title
    EXPECT_NE(received.find("\u250c\u2500\u2500"), std::string::npos);  // ┌── of the top ten
  } else {
    // The same frame pieces as above in code page 437: C9 CD CD and DA C4 C4. The raw bytes are
    // searched because the rendered screen looks alike in both encodings.
    EXPECT_NE(received.find("\xc9\xcd\xcd"), std::string::npos);
    EXPECT_NE(received.find("\xda\xc4\xc4"), std::string::npos);
  }
}

// Six channels run in code page 437, and two of them, the stdio pty and the telnet socket, run
// again in UTF-8.
INSTANTIATE_TEST_SUITE_P(Channels, WholeGameTest,
                         ::testing::Values(ChannelCase{Channel::kStdioPty, false},
                                           ChannelCase{Channel::kFdSocket, false},
                                           ChannelCase{Channel::kTelnetSocket, false},
                                           ChannelCase{Channel::kDoor32Socket, false},
                                           ChannelCase{Channel::kTcp, false},
                                           ChannelCase{Channel::kSerialPty, false},
                                           ChannelCase{Channel::kStdioPty, true},
                                           ChannelCase{Channel::kTelnetSocket, true}),
                         CaseName);

}  // namespace
}  // namespace tangloom::e2e
