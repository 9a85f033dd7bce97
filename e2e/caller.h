// SPDX-License-Identifier: MIT
// A caller on the far end of a real door process: the bytes it receives are
// rendered as a terminal shows them, and it types back.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/caller_screen.h"
#include "testing/child.h"
#include "testing/clock.h"

namespace tangloom::e2e {

/// Seconds a step of a call may take before a test gives up on it.
constexpr double kStepSeconds = 10;

class Caller {
 public:
  /// `fd` is the caller's end of the channel (socket, pty master); owned.
  /// A telnet caller behaves as a telnet client: it answers the door's
  /// option offers and sends ENTER as CR NUL.
  Caller(int fd, bool telnet, bool utf8);
  ~Caller();
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  /// A telnet client's opening: WILL TERMINAL-TYPE, WILL NAWS with its window
  /// size, DO SUPPRESS-GO-AHEAD.
  void OpenTelnet();

  /// The count of bytes received so far, to wait for what comes after it.
  size_t Mark() const { return received_.size(); }
  /// Reads until `bytes` arrive after `mark` (telnet commands removed).
  bool WaitForBytes(size_t mark, std::string_view bytes, double seconds = kStepSeconds);
  /// Reads until the screen shows `text` (UTF-8) or `seconds` pass.
  bool WaitFor(std::string_view text, double seconds = kStepSeconds);
  /// Reads until `holds` is true of the screen.
  bool WaitUntil(const std::function<bool(const CallerScreen&)>& holds,
                 double seconds = kStepSeconds);
  /// Reads until the door closes its end or `seconds` pass.
  bool WaitClosed(double seconds = kStepSeconds);
  void Send(std::string_view bytes);
  /// Whether the caller's terminal answers what the door asks of it (a
  /// cursor-position report) as its emulator does; off, it never answers.
  void AnswerQueries(bool on) { answerQueries_ = on; }
  /// Closes the caller's end: the caller hangs up.
  void HangUp();

  CallerScreen& screen() { return screen_; }
  const CallerScreen& screen() const { return screen_; }
  /// Every byte received, telnet commands removed.
  const std::string& received() const { return received_; }
  /// Telnet commands the door sent (IAC sequences as received).
  const std::string& telnetReceived() const { return telnetIn_; }
  bool closed() const { return closed_; }
  /// What the channel holds for the caller and it has not read yet, left
  /// where it is (raw: telnet commands not removed).
  std::string Unread() const;

 private:
  bool ReadSome(double seconds);
  void TakeTelnet(unsigned char b, std::string& data);
  void TakeOption(unsigned char verb, unsigned char option);
  void WriteRaw(std::string_view bytes);

  int fd_;
  bool telnet_;
  CallerScreen screen_;
  std::string received_;
  std::string telnetIn_;
  int telnetState_ = 0;
  unsigned char telnetVerb_ = 0;
  // Options this client asked for (DO) or offered (WILL) and not yet answered.
  std::set<unsigned char> asked_;
  std::set<unsigned char> offered_;
  bool closed_ = false;
  bool answerQueries_ = false;
};

using tangloom::testing::Child;
using tangloom::testing::ChildSetup;

/// Starts `setup` as a BBS starts a door: in a session of its own, with
/// SIGPIPE at its default action.
Child Spawn(ChildSetup setup);

using tangloom::testing::BuildDir;
using tangloom::testing::ProgramPath;

using tangloom::testing::Now;  // monotonic seconds

}  // namespace tangloom::e2e
