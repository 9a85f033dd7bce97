// SPDX-License-Identifier: MIT
// The sysop's terminal through ncursesw: the model painted as code page 437
// glyphs in the PC's colours, and the keyboard decoded into door keys.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "common/cp437.h"
#include "platform/console.h"

namespace tangloom {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// curses colour numbers.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// After ESC, how long to wait for the byte of an ALT combination.
constexpr int kAltDelayMs = 25;
// Room in the console's pipe: far more than one paint of the screen.
constexpr int kRelayCapacity = 1 << 20;

// The keys of xterm-style sequences that the terminal description may lack:
// ESC [ n ~ and the finals of ESC [ x and ESC O x.
std::optional<KeyCode> SequenceKey(char introducer, const std::string& params, wchar_t final) {
  if (introducer == '[' && final == '~') {
    static const std::pair<const char*, KeyCode> kTilde[] = {
        {"1", KeyCode::kHome}, {"7", KeyCode::kHome}, {"13", KeyCode::kF3}, {"14", KeyCode::kF4},
        {"15", KeyCode::kF5},  {"17", KeyCode::kF6},  {"18", KeyCode::kF7}, {"19", KeyCode::kF8},
        {"20", KeyCode::kF9},  {"21", KeyCode::kF10},
    };
    for (auto [p, code] : kTilde) {
      if (params == p) return code;
    }
    return std::nullopt;
  }
  if (!params.empty()) return std::nullopt;  // modified keys: not the door's
  switch (final) {
    case 'A':
      return KeyCode::kUp;
    case 'B':
      return KeyCode::kDown;
    case 'C':
      return KeyCode::kRight;
    case 'D':
      return KeyCode::kLeft;
    case 'H':
      return KeyCode::kHome;
    case 'R':
      return introducer == 'O' ? std::optional(KeyCode::kF3) : std::nullopt;
    case 'S':
      return introducer == 'O' ? std::optional(KeyCode::kF4) : std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<KeyCode> CursesKey(wint_t code) {
  for (int n = 3; n <= 10; ++n) {
    if (code == static_cast<wint_t>(KEY_F(n))) {
      return static_cast<KeyCode>(static_cast<int>(KeyCode::kF3) + n - 3);
    }
  }
  switch (code) {
    case KEY_UP:
      return KeyCode::kUp;
    case KEY_DOWN:
      return KeyCode::kDown;
    case KEY_LEFT:
      return KeyCode::kLeft;
    case KEY_RIGHT:
      return KeyCode::kRight;
    case KEY_HOME:
      return KeyCode::kHome;
    case KEY_ENTER:
      return KeyCode::kEnter;
    case KEY_BACKSPACE:
      return KeyCode::kBackspace;
    default:
      return KeyCode::kOther;
  }
}

void UseUtf8Locale() {
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(const std::string& ttyPath) {
    std::string path = ttyPath.empty() ? "/dev/tty" : ttyPath;
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open the console terminal " + path);
    if (!isatty(fd_)) {
      close(fd_);
      throw std::runtime_error(path + " is not a terminal");
    }
    const char* type = getenv("TERM");
    if (type == nullptr || *type == '\0') {
      close(fd_);
      throw std::runtime_error("TERM names no terminal type for the console");
    }
    UseUtf8Locale();
    // What the terminal shows goes through a pipe of ours: curses writes
    // into it and we hand it on without waiting, so a terminal that nobody
    // reads (or that XOFF stopped) never holds up the call.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      close(fd_);
      throw std::runtime_error("cannot make the console's pipe");
    }
    relayIn_ = pipeFds[0];
    relayOut_ = pipeFds[1];
    fcntl(relayIn_, F_SETFL, O_NONBLOCK);
    fcntl(relayOut_, F_SETPIPE_SZ, kRelayCapacity);  // a whole paint always fits
    ttyOut_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Curses writes to the terminal itself until it is set up: a terminal
    // stopped already (XOFF, a window nobody reads) would hold the start
    // there. A NUL, which terminals ignore, finds out without waiting.
    if (ttyOut_ >= 0 && write(ttyOut_, "", 1) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      CloseRelay();
      close(fd_);
      throw std::runtime_error(path + " takes no output");
    }
    tcgetattr(fd_, &shellMode_);
    out_ = fdopen(fcntl(fd_, F_DUPFD_CLOEXEC, 0), "w");
    in_ = fdopen(fcntl(fd_, F_DUPFD_CLOEXEC, 0), "r");
    if (out_ != nullptr && in_ != nullptr) term_ = newterm(type, out_, in_);
    if (term_ == nullptr || ttyOut_ < 0) {
      if (out_ != nullptr) fclose(out_);
      if (in_ != nullptr) fclose(in_);
      CloseRelay();
      close(fd_);
      throw std::runtime_error(std::string("cannot drive the console terminal as ") + type);
    }
    set_term(term_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kAltDelayMs);
    SetUpColours();
    // Curses has set the terminal's modes; from here on its output goes to
    // the pipe, and the modes are ours to switch.
    fflush(out_);
    tcgetattr(fd_, &progMode_);
    dup2(relayOut_, fileno(out_));
    Paint();
  }

  ~TerminalConsole() override {
    set_term(term_);
    // The last picture (the goodbye) is painted before curses lets go.
    Present();
    if (!suspended_) endwin();
    Relay();
    tcsetattr(fd_, TCSANOW, &shellMode_);
    delscreen(term_);
    fclose(out_);
    fclose(in_);
    CloseRelay();
    close(fd_);
  }

  std::optional<Key> ReadKey() override {
    if (keys_.empty()) Drain();
    if (keys_.empty()) return std::nullopt;
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void Present() override {
    if (suspended_) return;
    set_term(term_);
    // A terminal still holding back the last paint gets nothing new; once it
    // has taken it, the whole screen is painted again.
    if (!Relay()) {
      stalled_ = true;
      return;
    }
    if (stalled_) {
      stalled_ = false;
      clearok(curscr, TRUE);
      repaint_ = true;
    }
    if (screen_.bells() != bells_) {
      bells_ = screen_.bells();
      beep();
    }
    if (screen_.version() != paintedVersion_ || repaint_) Paint();
    Relay();
  }

  void Beep() override {
    if (suspended_ || stalled_) return;
    set_term(term_);
    beep();
    Relay();
  }

  void LocalMessage(std::string_view) override {}  // the door shows it on the screen

  void Suspend() override {
    if (suspended_) return;
    set_term(term_);
    endwin();
    Relay();
    tcsetattr(fd_, TCSANOW, &shellMode_);
    suspended_ = true;
  }

  void Resume() override {
    if (!suspended_) return;
    suspended_ = false;
    set_term(term_);
    tcsetattr(fd_, TCSANOW, &progMode_);
    clearok(curscr, TRUE);
    repaint_ = true;
    Paint();
  }

  int TerminalFd() const override { return fd_; }

  int WaitFd() const override { return suspended_ || hungUp_ ? -1 : fd_; }
  void OnReadable() override {
    size_t before = keys_.size();
    Drain();
    if (keys_.size() == before) CheckHangUp();
  }
  bool HasInput() const override { return !keys_.empty(); }

 private:
  void SetUpColours() {
    if (!has_colors() || start_color() != OK) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0: grey on black
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colours_ = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours_ = 8;
    } else {
      return;
    }
    for (int fg = 0; fg < colours_; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        short pair = Pair(fg, bg);
        if (pair == 0) continue;
        short curses = static_cast<short>(kPcToCurses[fg & 7] + (fg >= 8 ? 8 : 0));
        init_pair(pair, curses, kPcToCurses[bg]);
      }
    }
  }

  // Grey on black (7, 0) lands on pair 0, the terminal's own.
  static short Pair(int fg, int bg) { return static_cast<short>((fg ^ 7) * 8 + bg); }

  void Paint() {
    set_term(term_);
    if (repaint_) werase(stdscr);
    const Screen& model = screen_;
    int rows = std::min(LINES, Screen::kRows);
    int cols = std::min(COLS, Screen::kCols);
    for (int row = 1; row <= rows; ++row) {
      for (int col = 1; col <= cols; ++col) {
        const Cell& cell = model.At(row, col);
        wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
        attr_t attrs = cell.blink ? A_BLINK : A_NORMAL;
        short pair = 0;
        if (colours_ == 16) {
          pair = Pair(cell.fg, cell.bg);
        } else if (colours_ == 8) {
          pair = Pair(cell.fg & 7, cell.bg);
          if (cell.fg >= 8) attrs |= A_BOLD;
        } else {
          if (cell.fg >= 8) attrs |= A_BOLD;
          if (cell.bg != 0) attrs |= A_REVERSE;
        }
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        mvwadd_wch(stdscr, row - 1, col - 1, &cc);  // the last cell reports ERR; it is drawn
      }
    }
    bool cursorShown =
        screen_.cursorVisible() && screen_.cursorRow() <= rows && screen_.cursorCol() <= cols;
    curs_set(cursorShown ? 1 : 0);
    if (cursorShown) wmove(stdscr, screen_.cursorRow() - 1, screen_.cursorCol() - 1);
    wnoutrefresh(stdscr);
    doupdate();
    paintedVersion_ = screen_.version();
    repaint_ = false;
    Relay();
  }

  // Hands on what curses wrote, as far as the terminal takes it now; true
  // when nothing is left over.
  bool Relay() {
    char chunk[16384];
    for (;;) {
      ssize_t n = read(relayIn_, chunk, sizeof chunk);
      if (n > 0) {
        pending_.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    while (!pending_.empty()) {
      ssize_t n = write(ttyOut_, pending_.data(), pending_.size());
      if (n > 0) {
        pending_.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      pending_.clear();  // the terminal is gone: nothing will take it
    }
    return true;
  }

  // A resize as curses sees it through the pipe is no size at all; the
  // terminal itself is asked.
  void TakeTerminalSize() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resize_term(ws.ws_row, ws.ws_col);
    }
  }

  void CloseRelay() {
    if (relayIn_ >= 0) close(relayIn_);
    if (relayOut_ >= 0) close(relayOut_);
    if (ttyOut_ >= 0) close(ttyOut_);
    relayIn_ = relayOut_ = ttyOut_ = -1;
  }

  void Drain() {
    if (suspended_ || hungUp_) return;
    set_term(term_);
    for (;;) {
      wint_t c = 0;
      int kind = wget_wch(stdscr, &c);
      if (kind == ERR) return;
      if (kind == KEY_CODE_YES) {
        if (c == KEY_RESIZE) {
          TakeTerminalSize();
          repaint_ = true;
          continue;
        }
        keys_.push_back({*CursesKey(c), 0});
      } else if (c == 27) {
        keys_.push_back(AfterEscape());
      } else {
        std::optional<Key> key = CharKey(c);
        if (key) keys_.push_back(*key);
      }
    }
  }

  static std::optional<Key> CharKey(wint_t c) {
    if (c == '\r' || c == '\n') return Key{KeyCode::kEnter, 0};
    if (c == 8 || c == 127) return Key{KeyCode::kBackspace, 0};
    int byte = UnicodeToCp437(static_cast<char32_t>(c));
    if (byte < 0) return Key{KeyCode::kOther, 0};  // no code page 437 form
    return Key::Char(static_cast<uint8_t>(byte));
  }

  // ESC alone, ALT-X and ALT-N (ESC and the letter), or an escape sequence
  // the terminal description did not know: never text.
  Key AfterEscape() {
    wint_t c = 0;
    int kind = NextWithin(kAltDelayMs, &c);
    if (kind == ERR) return {KeyCode::kEsc, 0};
    if (kind == KEY_CODE_YES) return {KeyCode::kOther, 0};
    if (c == 'x' || c == 'X') return {KeyCode::kAltX, 0};
    if (c == 'n' || c == 'N') return {KeyCode::kAltN, 0};
    if (c == 27) {
      unget_wch(27);
      return {KeyCode::kEsc, 0};
    }
    if (c != '[' && c != 'O') return {KeyCode::kOther, 0};  // ALT with another key
    char introducer = static_cast<char>(c);
    std::string params;
    // ECMA-48 5.4: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a
    // final byte 0x40-0x7E.
    for (int i = 0; i < 16; ++i) {
      kind = NextWithin(kAltDelayMs, &c);
      if (kind != OK) break;
      if (c >= 0x40 && c <= 0x7E) {
        std::optional<KeyCode> code = SequenceKey(introducer, params, static_cast<wchar_t>(c));
        return {code.value_or(KeyCode::kOther), 0};
      }
      if (c < 0x20 || c > 0x3F || introducer == 'O') break;
      params += static_cast<char>(c);
    }
    return {KeyCode::kOther, 0};
  }

  int NextWithin(int ms, wint_t* c) {
    wtimeout(stdscr, ms);
    int kind = wget_wch(stdscr, c);
    nodelay(stdscr, TRUE);
    return kind;
  }

  // A terminal that went away (its window closed) must not keep the pump
  // awake.
  void CheckHangUp() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
  }

  int fd_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* term_ = nullptr;
  int colours_ = 0;
  std::deque<Key> keys_;
  uint64_t paintedVersion_ = 0;
  int bells_ = 0;
  bool repaint_ = true;
  bool suspended_ = false;
  bool stalled_ = false;              // the terminal did not take the last paint
  int relayIn_ = -1, relayOut_ = -1;  // the pipe curses writes into
  int ttyOut_ = -1;                   // the terminal, opened again for writes that never wait
  std::string pending_;               // taken from the pipe, not yet by the terminal
  termios shellMode_{}, progMode_{};
  bool hungUp_ = false;
};

}  // namespace

std::unique_ptr<Console> MakeTerminalConsole(const std::string& ttyPath) {
  return std::make_unique<TerminalConsole>(ttyPath);
}

}  // namespace tangloom
