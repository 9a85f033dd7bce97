// SPDX-License-Identifier: MIT
#include "platform/testing/fakes.h"

#include <algorithm>

namespace tangloom::testing {

namespace {

// Plays a scripted caller, a scripted keyboard and a recording child runner for tests. Steps wait
// in a queue, and polling calls run Advance, which releases steps from the front once their time
// or condition is met. A line step adds input bytes or drops the carrier; a console step makes a
// key ready. Nothing happens between polls, even if a step's time has passed.
bool Due(const Trigger& trigger, const Clock& clock) {
  return trigger.when ? trigger.when() : clock.Monotonic() >= trigger.at;
}

// When the next step is due: its time for a timed step; a condition is only
// re-checked after the program has done something, so it names no time.
double NextDue(const Trigger& trigger) {
  return trigger.when ? kNever : trigger.at;
}

}  // namespace

// ---- FakeLine ----

FakeLine::FakeLine(const Clock& clock) : clock_(clock) {}

void FakeLine::Type(Trigger trigger, std::string bytes) {
  steps_.push_back({std::move(trigger), std::move(bytes), false});
}

void FakeLine::HangUp(Trigger trigger) {
  steps_.push_back({std::move(trigger), {}, true});
}

void FakeLine::TypeAfter(std::string_view text, std::string bytes) {
  // The lambda owns a copy of the text because it runs long after this call returns. It also
  // captures this, so the line must stay in place while the step waits.
  Type(Trigger::When([this, wanted = std::string(text)] {
         return outputSinceLastStep().find(wanted) != std::string_view::npos;
       }),
       std::move(bytes));
}

std::string_view FakeLine::outputSinceLastStep() const {
  return std::string_view(output_).substr(std::min(stepMark_, output_.size()));
}

void FakeLine::Advance() const {
  // Stops at the first step that is not due, so a later step never overtakes an earlier one.
  while (!steps_.empty() && Due(steps_.front().trigger, clock_)) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.hangUp) {
      carrier_ = false;
    } else {
      pending_ += step.bytes;
    }
    // Moving the mark makes the next TypeAfter wait for fresh output: of two steps waiting for the
    // same prompt, one printing releases only the first.
    stepMark_ = output_.size();
  }
}

void FakeLine::Open(const LineSettings& settings) {
  refreshPause_ = false;
  settings_ = settings;
  open_ = true;
  ++opens_;
}

void FakeLine::Close() {
  refreshPause_ = false;
  open_ = false;
  ++closes_;
}

void FakeLine::CloseForRefresh() {
  Close();
  // Set after Close, which clears the flag; the next Send then reopens the line with the saved
  // settings.
  refreshPause_ = true;
}

bool FakeLine::Send(std::string_view bytes) {
  if (!open_ && refreshPause_) Open(settings_);
  if (!open_) return true;  // nothing is sent and nothing goes wrong
  // Steps run before the bytes are recorded, so a due hang-up fails this send, and a TypeAfter
  // step matched by these bytes waits for the next poll.
  Advance();
  if (!carrier_) return false;
  output_.append(bytes);
  return true;
}

int FakeLine::ReadByte() {
  Advance();
  if (!open_ || pending_.empty()) return -1;
  // Going through unsigned char returns byte 0xFF as 255, distinct from the -1 for no input.
  auto byte = static_cast<unsigned char>(pending_.front());
  pending_.erase(0, 1);
  return byte;
}

bool FakeLine::CarrierGone() {
  Advance();
  return open_ && !carrier_;
}

bool FakeLine::HasInput() const {
  Advance();
  return open_ && !pending_.empty();
}

double FakeLine::Deadline() const {
  Advance();
  // Only the front step counts: a condition there hides the times of the steps behind it.
  return steps_.empty() ? kNever : NextDue(steps_.front().trigger);
}

// ---- FakeConsole ----

FakeConsole::FakeConsole(const Clock& clock) : clock_(clock) {}

void FakeConsole::Press(Trigger trigger, Key key) {
  steps_.push_back({std::move(trigger), key});
}

void FakeConsole::PressAfter(std::string_view screenText, Key key) {
  Press(Trigger::When([this, wanted = std::string(screenText)] { return Shows(wanted); }), key);
}

bool FakeConsole::Shows(std::string_view text) const {
  for (int row = 1; row <= Screen::kRows; ++row) {
    // Text is matched within one row, so a phrase that wraps onto the next is not found.
    if (screen_.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void FakeConsole::Advance() const {
  // No mark is kept here, so two PressAfter steps waiting for the same text both come due while it
  // stays on the screen.
  while (!steps_.empty() && Due(steps_.front().trigger, clock_)) {
    ready_.push_back(steps_.front().key);
    steps_.pop_front();
  }
}

std::optional<Key> FakeConsole::ReadKey() {
  Advance();
  if (ready_.empty()) return std::nullopt;
  Key key = ready_.front();
  ready_.pop_front();
  return key;
}

bool FakeConsole::HasInput() const {
  Advance();
  return !ready_.empty();
}

double FakeConsole::Deadline() const {
  Advance();
  return steps_.empty() ? kNever : NextDue(steps_.front().trigger);
}

// ---- FakeChildRunner ----

void FakeChildRunner::RunUtility(const std::string& mode) {
  // Recorded first, so the callback already finds this run in the list.
  utilityRuns.push_back(mode);
  if (onUtility) onUtility(mode);
}

void FakeChildRunner::RunShell() {
  ++shellRuns;
  if (onShell) onShell();
}

std::string Crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // Expects bare newlines: "a\nb" becomes "a\r\nb", while an existing CR LF would come out as CR
    // CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tangloom::testing
