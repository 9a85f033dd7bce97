// SPDX-License-Identifier: MIT
// In-memory stand-ins for the platform seams, for whole-call scenario tests.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/children.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line.h"

namespace tangloom::testing {

/// A trigger for scripted input: a virtual time (seconds after the clock's
/// start) or a condition that becomes true (checked whenever the pump looks).
struct Trigger {
  double at = 0;               // used when `when` is empty
  std::function<bool()> when;  // e.g. "the line output shows a text"
  static Trigger At(double seconds) { return {seconds, {}}; }
  static Trigger When(std::function<bool()> condition) { return {0, std::move(condition)}; }
};

/// The caller's side of the line. Steps fire in order: each waits for its
/// trigger and for the previous step. Output is captured whole.
class FakeLine : public SerialLine {
 public:
  explicit FakeLine(const Clock& clock);

  // Script, in order.
  void Type(Trigger trigger, std::string bytes);  // caller bytes arrive
  void HangUp(Trigger trigger);                   // the carrier drops
  /// Convenience: bytes typed once `text` has appeared in the output sent
  /// after the previous step fired.
  void TypeAfter(std::string_view text, std::string bytes);

  const std::string& output() const { return output_; }
  /// Output since the previous step fired.
  std::string_view outputSinceLastStep() const;
  int opens() const { return opens_; }
  int closes() const { return closes_; }
  const LineSettings& lastSettings() const { return settings_; }
  /// A serial device (the default) gets the idle refresh; a socket or
  /// standard I/O does not.
  void SetSerialDevice(bool serial) { serialDevice_ = serial; }

  // SerialLine
  void Open(const LineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return open_ || refreshPause_; }  // a pause is no close
  bool Send(std::string_view bytes) override;
  int ReadByte() override;
  bool CarrierGone() override;
  bool RefreshedWhenIdle() const override { return serialDevice_; }
  void CloseForRefresh() override;
  void SetUtf8(bool on) override { utf8_ = on; }
  /// The coding the door set last (the fake sends and takes bytes as they are).
  bool utf8() const { return utf8_; }
  // EventSource; the deadline is the time of the next scripted input.
  bool HasInput() const override;
  double Deadline() const override;

 private:
  struct Step {
    Trigger trigger;
    std::string bytes;
    bool hangUp = false;
  };
  void Advance() const;  // fires steps whose triggers hold

  const Clock& clock_;
  mutable std::deque<Step> steps_;
  mutable std::string pending_;
  mutable bool carrier_ = true;
  mutable size_t stepMark_ = 0;
  std::string output_;
  bool open_ = false;
  bool serialDevice_ = true;
  bool utf8_ = false;
  bool refreshPause_ = false;
  int opens_ = 0, closes_ = 0;
  LineSettings settings_;
};

/// The sysop's console: scripted keys, the cell model readable, local
/// messages kept.
class FakeConsole : public Console {
 public:
  explicit FakeConsole(const Clock& clock);

  void Press(Trigger trigger, Key key);
  void PressAfter(std::string_view screenText, Key key);  // when a row shows it

  /// True when any row of the screen model contains the text (cp437 bytes).
  bool Shows(std::string_view text) const;
  const std::vector<std::string>& messages() const { return messages_; }
  int beeps() const { return beeps_; }
  int suspends() const { return suspends_; }

  // Console
  std::optional<Key> ReadKey() override;
  void Present() override {}
  void Beep() override { ++beeps_; }
  void LocalMessage(std::string_view line) override { messages_.emplace_back(line); }
  void Suspend() override { ++suspends_; }
  void Resume() override {}
  int TerminalFd() const override { return -1; }
  // EventSource; the deadline is the time of the next scripted input.
  bool HasInput() const override;
  double Deadline() const override;

 private:
  struct Step {
    Trigger trigger;
    Key key;
  };
  void Advance() const;

  const Clock& clock_;
  mutable std::deque<Step> steps_;
  mutable std::deque<Key> ready_;
  std::vector<std::string> messages_;
  int beeps_ = 0;
  int suspends_ = 0;
};

/// Records the child programs asked for; an optional action runs in their
/// place (a test may run the utility's code in-process there).
class FakeChildRunner : public ChildRunner {
 public:
  std::function<void(const std::string& mode)> onUtility;
  std::function<void()> onShell;
  std::vector<std::string> utilityRuns;
  int shellRuns = 0;

  void RunUtility(const std::string& mode) override;
  void RunShell() override;
};

/// Converts "\n" to "\r\n" for fixtures written in test source.
std::string Crlf(std::string_view text);

}  // namespace tangloom::testing
