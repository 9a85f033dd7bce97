// SPDX-License-Identifier: MIT
// The door printer: every text reaches the caller's terminal and the local
// screen through DoorPrint, LineBreaks and ClearScreen.
#include "door/printer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/screen.h"

namespace tangloom {

namespace {

constexpr char kEsc = '\x1b';
constexpr int kLastRow = 23;  // rows 24 and 25 belong to the status area
constexpr int kLastCol = 80;

// The ANSI foreground prefixes, by PC colour number; each resets first.
constexpr const char* kForeground[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                         "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                         "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
constexpr const char* kBackground[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

// Writes the colour sequence at `at` (ESC, the foreground prefix, the
// background: ten bytes) and returns it.
std::string_view ColourBytes(char (&at)[10], int fg, int bg, bool blink) {
  const char* fore = kForeground[fg];
  const char* back = kBackground[bg];
  const char sequence[10] = {
      kEsc,    fore[0], blink ? '5' : fore[1], fore[2], fore[3], fore[4], fore[5], back[0],
      back[1], back[2]};
  std::memcpy(at, sequence, sizeof sequence);
  return std::string_view(at, sizeof sequence);
}

// One or two digits: rows and columns are clamped to 1-80 before.
char* PutCoordinate(char* at, int value) {
  if (value >= 10) *at++ = static_cast<char>('0' + value / 10 % 10);
  *at++ = static_cast<char>('0' + value % 10);
  return at;
}

// Puts ESC [ row ; col f at `at` (at most eight bytes) and returns its end.
char* PutPosition(char* at, int row, int col) {
  *at++ = kEsc;
  *at++ = '[';
  at = PutCoordinate(at, row);
  *at++ = ';';
  at = PutCoordinate(at, col);
  *at++ = 'f';
  return at;
}

// The code characters in the order they are looked for, with their colours
// (plain and with a "*" in front).
struct ColourCode {
  char mark;
  int light;
  int dark;
};
constexpr ColourCode kCodes[] = {{'@', 11, 3}, {'^', 12, 4}, {'|', 13, 5}, {'~', 9, 1},
                                 {'`', 10, 2}, {'{', 14, 6}, {'}', 15, 7}};

// A text split at its one interpreted pair of code characters (views into
// the text).
struct CodedText {
  bool found = false;
  std::string_view before, middle, after;
  int codeColour = 0;
};

CodedText FindCodePair(std::string_view text) {
  CodedText coded;
  for (const ColourCode& code : kCodes) {
    size_t open = text.find(code.mark);
    if (open == std::string_view::npos) continue;
    size_t close = text.find(code.mark, open + 1);
    if (close == std::string_view::npos) continue;
    coded.found = true;
    coded.before = text.substr(0, open);
    coded.codeColour = code.light;
    if (open > 0 && text[open - 1] == '*') {
      coded.before.remove_suffix(1);
      coded.codeColour = code.dark;
    }
    coded.middle = text.substr(open + 1, close - open - 1);
    coded.after = text.substr(close + 1);
    return coded;
  }
  return coded;
}

std::string CaseChanged(std::string_view text, LetterCase letters) {
  std::string out(text);
  for (char& c : out) {
    if (letters == LetterCase::kUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (letters == LetterCase::kLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int16_t Clamp(int value, int low, int high) {
  return static_cast<int16_t>(value < low ? low : value > high ? high : value);
}

// The colours of one print.
struct Look {
  int fg;
  int bg;
  bool blink;
};

using R = Rendition;

void PutColour(Rendition& out, int fg, int bg, bool blink) {
  char sequence[10];
  // The door's blink sequence puts its 5 where the bold digit stands, so the
  // caller's terminal keeps whatever brightness it had; the local screen
  // shows the colour asked for, which the same colour unblinking says first.
  if (blink) out.Put(ColourBytes(sequence, fg, bg, false), R::kMirror);
  out.Put(ColourBytes(sequence, fg, bg, blink), R::kColours);
}

// Position, colours and text of a print at (row, col); a coded part in its
// own colour, the colours around it unblinking.
void PutText(Rendition& out, int row, int col, std::string_view whole, const CodedText& coded,
             const Look& look) {
  char head[8];
  out.Put(std::string_view(head, static_cast<size_t>(PutPosition(head, row, col) - head)),
          R::kPositions);
  if (!coded.found) {
    PutColour(out, look.fg, look.bg, look.blink);
    out.Put(whole, R::kEveryone);
    return;
  }
  if (!coded.before.empty()) {
    PutColour(out, look.fg, look.bg, false);
    out.Put(coded.before, R::kEveryone);
  }
  PutColour(out, coded.codeColour, look.bg, look.blink);
  out.Put(coded.middle, R::kEveryone);
  out.Put("\x1b[0m", R::kColours);
  PutColour(out, look.fg, look.bg, false);
  out.Put(coded.after, R::kEveryone);
}

}  // namespace

DoorPrinter::DoorPrinter(PrinterLinks links)
    : links_(std::move(links)),
      mirror_(links_.console.screen(),
              AnsiSettings{.sharesScreenColour = true, .bell = [this] { links_.console.Beep(); }}) {
}

void DoorPrinter::Begin() {
  const CallInfo& call = links_.call;
  Rendition& out = rendition_;
  out.callerTakes = 0;
  if (call.RemoteCall()) {
    out.callerTakes = !call.AnsiOn()    ? R::kPlainCaller
                      : call.ColourOn() ? R::kColourCaller
                                        : R::kMonoCaller;
  }
  out.mirrorOn = call.LocalDisplayOn();
  out.caller.clear();
  out.mirror.clear();
}

// The caller first: a carrier lost on the way ends the call before the
// local screen shows what never arrived. A print with nothing for the caller
// (an empty text on a plain call) is still a send that notices a lost one.
void DoorPrinter::Finish() {
  if (rendition_.callerTakes != 0) Send(rendition_.caller);
  if (!rendition_.mirror.empty()) mirror_.Write(rendition_.mirror);
}

void DoorPrinter::DoorPrint(std::string_view text, const PrintStyle& style) {
  const CallInfo& call = links_.call;
  int fg = style.fg, bg = style.bg;
  if (style.row != 0) cursorRow_ = static_cast<int16_t>(style.row);
  if (style.col != 0) cursorCol_ = static_cast<int16_t>(style.col);
  // Only a change of case copies the text: an echoed key is printed as it is.
  std::string cased;
  std::string_view whole = text;
  if (style.letters != LetterCase::kAsGiven) {
    cased = CaseChanged(text, style.letters);
    whole = cased;
  }
  if (style.centre) cursorCol_ = static_cast<int16_t>((80 - static_cast<int>(whole.size())) / 2);

  if (fg < 0 || fg > 15) fg = 15;
  if (bg < 0 || bg > 7) bg = 0;
  const bool colour = call.ColourOn();
  if (!colour) {
    fg = 15;
    bg = 0;
  }

  CodedText coded;
  if (noColourCodes_ == 0) coded = FindCodePair(whole);
  if (coded.found && !colour) coded.codeColour = 15;

  cursorRow_ = Clamp(cursorRow_, 1, kLastRow);
  cursorCol_ = Clamp(cursorCol_, 1, kLastCol);

  // One rendition: the caller takes the pieces its terminal takes, the local
  // mirror all but the caller's own scrolling, through the interpreter.
  Begin();
  PutText(rendition_, cursorRow_, cursorCol_, whole, coded, Look{fg, bg, style.blink});
  if (style.beep) rendition_.Put("\x07", R::kEveryone);
  if (style.newline) {
    BreakLines(1);
  } else {
    cursorCol_ = Clamp(cursorCol_ + static_cast<int>(whole.size()), 1, kLastCol);
  }
  // The reset goes to every terminal that takes escape sequences.
  if (style.blink) rendition_.Put("\x1b[0m", R::kPositions);
  Finish();
  screen().SetColour(15, 0);
  noColourCodes_ = 0;
}

void DoorPrinter::BreakLines(int count) {
  for (int i = 0; i < count; ++i) {
    rendition_.Put("\r\n", R::kEveryone);
    if (++cursorRow_ > kLastRow) {
      // The caller's screen scrolls one line more, so row 23 is free again;
      // the local text window ends at row 23 and has scrolled already.
      rendition_.Put("\r\n", R::kCallers);
      cursorRow_ = kLastRow;
    }
    cursorCol_ = 1;
  }
}

void DoorPrinter::LineBreaks(int count) {
  if (count <= 0) return;
  Begin();
  BreakLines(count);
  Finish();
}

void DoorPrinter::ClearScreen() {
  cursorRow_ = 1;
  cursorCol_ = 1;
  Begin();
  // The cursor home after the clear: xterm-family terminals leave the
  // cursor where it was.
  rendition_.Put("\x1b[1;37;40m\x1b[2J\x1b[H", R::kPositions);
  rendition_.Put("\f", R::kPlainCaller);
  Finish();
  if (links_.call.LocalDisplayOn()) {
    // The status area below the text window is the local screen's own.
    Screen& local = screen();
    local.FillRow(24, 0, 7);
    local.FillRow(25, 0, 7);
    local.SetWindow(1, kLastRow);
    local.SetColour(7, 0);
    local.MoveCursor(1, 1);
    local.SetCursorVisible(true);
    links_.drawStatusLine();
  }
}

void DoorPrinter::EraseBack() {
  Begin();
  // On the local screen the blank takes the screen's colour, as the
  // caller's takes its terminal's.
  rendition_.Put("\b \b", R::kEveryone);
  Finish();
  cursorCol_ = static_cast<int16_t>(std::max(1, cursorCol_ - 1));
}

void DoorPrinter::Send(std::string_view bytes) {
  SerialLine* line = links_.line;
  if (links_.call.LocalCall() || line == nullptr || !line->IsOpen()) return;
  // Gathered: the pump flushes before it waits, so a screen is one send.
  if (!line->Queue(bytes)) LostWhileSending();
}

void DoorPrinter::Flush() {
  SerialLine* line = links_.line;
  if (links_.call.LocalCall() || line == nullptr || !line->IsOpen()) return;
  // A caller who takes nothing for as long as the idle limit is gone.
  if (!line->Flush(links_.stallSeconds())) LostWhileSending();
}

void DoorPrinter::LostWhileSending() {
  if (!carrierEventArmed_) return;
  // The event is not taken again while its handler runs (it never returns).
  carrierEventArmed_ = false;
  links_.carrierLost();
}

void DoorPrinter::LocalLine(std::string_view text, int fg, int bg) {
  if (links_.call.LocalDisplayOn()) {
    Screen& local = screen();
    local.SetColour(fg, bg);
    local.Write(text);
    local.NewLine();
  }
  links_.console.LocalMessage(text);
}

}  // namespace tangloom
