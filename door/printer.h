// SPDX-License-Identifier: MIT
// The door printer: every text reaches the caller's terminal and the local
// screen through DoorPrint, LineBreaks and ClearScreen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "door/callinfo.h"
#include "platform/ansi.h"
#include "platform/console.h"
#include "platform/line.h"

namespace tangloom {

/// What DoorPrint does to the letters of its text.
enum class LetterCase : int8_t { kAsGiven = 0, kUpper = 1, kLower = -1 };

/// How one text is printed. Row and column 0 go on at the door cursor.
struct PrintStyle {
  int fg = 0;
  int bg = 0;
  bool blink = false;
  bool beep = false;
  int row = 0;
  int col = 0;
  bool newline = false;  // a line break after the text
  bool centre = false;   // centred on the 80 columns, whatever `col` says
  LetterCase letters = LetterCase::kAsGiven;
};

/// What the printer works with: the call record (read only), the caller's
/// line, the sysop's console, and the door's answers it needs.
struct PrinterLinks {
  const CallInfo& call;
  /// The door's line (none before it is opened, and on a local call).
  SerialLine* const& line;
  Console& console;
  /// Draws the status lines under the local screen.
  std::function<void()> drawStatusLine;
  /// The call's end on a lost carrier; it does not return.
  std::function<void()> carrierLost;
  /// Seconds a line may take nothing before its carrier counts as lost.
  std::function<double()> stallSeconds;
};

/// The bytes of one print, put together once: each piece goes in with the
/// set of those who take it, so the caller's bytes and the local mirror's
/// stream come from the same steps and cannot drift apart.
struct Rendition {
  static constexpr uint8_t kMirror = 1;        // the local screen, through ANSI
  static constexpr uint8_t kPlainCaller = 2;   // a caller without ANSI
  static constexpr uint8_t kMonoCaller = 4;    // ANSI without colours
  static constexpr uint8_t kColourCaller = 8;  // ANSI in colour
  static constexpr uint8_t kCallers = kPlainCaller | kMonoCaller | kColourCaller;
  static constexpr uint8_t kEveryone = kMirror | kCallers;
  /// Positions and the other escape sequences but colours.
  static constexpr uint8_t kPositions = kMirror | kMonoCaller | kColourCaller;
  static constexpr uint8_t kColours = kMirror | kColourCaller;

  void Put(std::string_view bytes, uint8_t takers) {
    if ((takers & callerTakes) != 0) caller += bytes;
    if (mirrorOn && (takers & kMirror) != 0) mirror += bytes;
  }

  uint8_t callerTakes = 0;  // the caller's kind; none on a local call
  bool mirrorOn = false;    // the local display is on
  std::string caller;       // both keep their capacity between prints
  std::string mirror;
};

class DoorPrinter {
 public:
  explicit DoorPrinter(PrinterLinks links);
  DoorPrinter(const DoorPrinter&) = delete;
  DoorPrinter& operator=(const DoorPrinter&) = delete;

  void DoorPrint(std::string_view text, const PrintStyle& style);
  void LineBreaks(int count);
  void ClearScreen();
  /// Rubs out the character before the cursor (a backspace's echo).
  void EraseBack();

  /// Sends to the caller unless the call is local or the line is closed; a
  /// carrier lost while sending runs `CarrierLost` when the event is armed.
  void Send(std::string_view bytes);
  /// Sends what Send gathered (the pump does it before every wait).
  void Flush();
  void ArmCarrierEvent() { carrierEventArmed_ = true; }
  void DisarmCarrierEvent() { carrierEventArmed_ = false; }
  bool CarrierEventArmed() const { return carrierEventArmed_; }

  /// A message only the local screen carries: written on the local screen at
  /// the local cursor (when the display is on) and handed to the console's
  /// local-message channel (standard error when headless).
  void LocalLine(std::string_view text, int fg, int bg);

  /// The door cursor: row 1 to 23, column 1 to 80.
  int16_t CursorRow() const { return cursorRow_; }
  int16_t CursorCol() const { return cursorCol_; }
  void SetCursor(int16_t row, int16_t col) {
    cursorRow_ = row;
    cursorCol_ = col;
  }

  /// One shot: the next DoorPrint takes its text literally.
  void TakeNextTextLiterally() { noColourCodes_ = 1; }
  int16_t NoColourCodes() const { return noColourCodes_; }

 private:
  void LostWhileSending();
  /// A print's rendition: started for the call as it stands, then sent to
  /// the caller and drawn through the mirror's interpreter.
  void Begin();
  void Finish();
  void BreakLines(int count);

  Screen& screen() { return links_.console.screen(); }

  PrinterLinks links_;
  int16_t cursorRow_ = 1;
  int16_t cursorCol_ = 1;
  int16_t noColourCodes_ = 0;
  bool carrierEventArmed_ = false;
  Rendition rendition_;
  /// The door's own prints on the local screen. Not the console's raw-output
  /// interpreter: a file's ANSI art may leave attributes that the door's
  /// colour sequences (which do not all reset) would then carry on.
  AnsiInterpreter mirror_;
};

}  // namespace tangloom
