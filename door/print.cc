// SPDX-License-Identifier: MIT
// The door printer: every text reaches the caller's terminal and the local
// screen through DoorPrint, LineBreaks and ClearScreen.
#include "door/printer.h"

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

// Puts the colour sequence at `at` (ESC, the foreground prefix, the
// background: ten bytes) and returns its end.
char* PutColour(char* at, int fg, int bg, bool blink) {
  const char* fore = kForeground[fg];
  const char* back = kBackground[bg];
  const char sequence[10] = {
      kEsc,    fore[0], blink ? '5' : fore[1], fore[2], fore[3], fore[4], fore[5], back[0],
      back[1], back[2]};
  std::memcpy(at, sequence, sizeof sequence);
  return at + sizeof sequence;
}

void AppendColour(std::string& out, int fg, int bg, bool blink) {
  char sequence[10];
  out.append(sequence, static_cast<size_t>(PutColour(sequence, fg, bg, blink) - sequence));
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
  bool colour;  // the caller takes colours
};

// The caller's bytes of a print at (row, col): the position and the colour
// go in at once (every key's echo has both).
void AppendWire(std::string& remote, int row, int col, std::string_view whole,
                const CodedText& coded, const Look& look, bool ansi) {
  if (ansi) {
    char head[18];
    char* end = PutPosition(head, row, col);
    if (look.colour && !coded.found) end = PutColour(end, look.fg, look.bg, look.blink);
    remote.append(head, static_cast<size_t>(end - head));
  }
  if (ansi && look.colour) {
    if (coded.found) {
      if (!coded.before.empty()) {
        AppendColour(remote, look.fg, look.bg, false);
        remote += coded.before;
      }
      AppendColour(remote, coded.codeColour, look.bg, look.blink);
      remote += coded.middle;
      remote += kEsc;
      remote += "[0m";
      AppendColour(remote, look.fg, look.bg, false);
      remote += coded.after;
    } else {
      remote += whole;
    }
  } else if (coded.found) {
    remote += coded.before;
    remote += coded.middle;
    remote += coded.after;
  } else {
    remote += whole;
  }
}

// The same print on the sysop's screen, blinking in the local encoding (the
// colour number plus 16).
void Mirror(Screen& local, int row, int col, std::string_view whole, const CodedText& coded,
            const Look& look) {
  const int blinkShift = look.blink ? 16 : 0;
  local.MoveCursor(row, col);
  if (coded.found) {
    local.SetColour(look.fg, look.bg);
    local.Write(coded.before);
    local.SetColour(coded.codeColour + blinkShift, look.bg);
    local.Write(coded.middle);
    local.SetColour(look.fg, look.bg);
    local.Write(coded.after);
  } else {
    local.SetColour(look.fg + blinkShift, look.bg);
    local.Write(whole);
  }
}

}  // namespace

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
  const bool blinking = style.blink;

  CodedText coded;
  if (noColourCodes_ == 0) coded = FindCodePair(whole);
  if (coded.found && !colour) coded.codeColour = 15;

  cursorRow_ = Clamp(cursorRow_, 1, kLastRow);
  cursorCol_ = Clamp(cursorCol_, 1, kLastCol);

  // What the caller gets, put together in one buffer kept between prints.
  std::string& remote = wire_;
  remote.clear();
  const bool ansi = call.AnsiOn();
  const Look look{fg, bg, blinking, colour};
  AppendWire(remote, cursorRow_, cursorCol_, whole, coded, look, ansi);
  if (style.beep) remote += '\x07';

  if (call.RemoteCall()) Send(remote);
  if (call.LocalDisplayOn()) {
    Mirror(screen(), cursorRow_, cursorCol_, whole, coded, look);
    if (style.beep) links_.console.Beep();
  }

  if (style.newline) {
    LineBreaks(1);
  } else {
    cursorCol_ = Clamp(cursorCol_ + static_cast<int>(whole.size()), 1, kLastCol);
  }
  // The reset goes only to a terminal that takes escape sequences.
  if (blinking && call.RemoteCall() && ansi) Send("\x1b[0m");
  screen().SetColour(15, 0);
  noColourCodes_ = 0;
}

void DoorPrinter::LineBreaks(int count) {
  const CallInfo& call = links_.call;
  for (int i = 0; i < count; ++i) {
    if (call.RemoteCall()) Send("\r\n");
    if (call.LocalDisplayOn()) screen().NewLine();
    if (++cursorRow_ > kLastRow) {
      // The caller's screen scrolls one line more, so row 23 is free again.
      if (call.RemoteCall()) Send("\r\n");
      cursorRow_ = kLastRow;
    }
    cursorCol_ = 1;
  }
}

void DoorPrinter::ClearScreen() {
  const CallInfo& call = links_.call;
  cursorRow_ = 1;
  cursorCol_ = 1;
  if (call.RemoteCall()) {
    // The cursor home after the clear: xterm-family terminals leave the
    // cursor where it was.
    Send(call.AnsiOn() ? std::string("\x1b[1;37;40m\x1b[2J\x1b[H") : std::string("\f"));
  }
  if (call.LocalDisplayOn()) {
    Screen& local = screen();
    local.SetWindow(1, Screen::kRows);
    local.SetColour(7, 0);
    local.Clear();
    local.FillRow(24, 0, 7);
    local.FillRow(25, 0, 7);
    local.SetWindow(1, kLastRow);
    local.SetColour(7, 0);
    local.MoveCursor(1, 1);
    local.SetCursorVisible(true);
    links_.drawStatusLine();
  }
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
