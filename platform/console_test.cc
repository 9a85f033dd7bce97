// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pump.h"

namespace tangloom {
namespace {

// Exercises both kinds of console through the Console interface. The headless one is checked for
// its model, its absent descriptors and its line on standard error, while the ncurses one runs on
// the slave side of a pseudo-terminal. Start opens the pair and registers the console with the
// pump, Type sends key bytes in through the master, and Painted feeds what came out to libvterm,
// where CellAt looks at single cells. Start must come first in a terminal test, and the emulator
// knows nothing new until Painted has run after Present.
TEST(HeadlessConsole, KeepsModelAndLogsMessagesToStandardError) {
  auto console = MakeHeadlessConsole();
  console->screen().Write("kept");
  EXPECT_EQ(console->screen().RowText(1).substr(0, 4), "kept");
  EXPECT_EQ(console->TerminalFd(), -1);
  EXPECT_EQ(console->WaitFd(), -1);
  EXPECT_FALSE(console->HasInput());
  EXPECT_EQ(console->ReadKey(), std::nullopt);
  ::testing::internal::CaptureStderr();
  console->LocalMessage("Error 53: File not found");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error 53: File not found\n");
}

// The sysop's terminal played by a pseudo-terminal: the console drives the
// slave; the test types on the master as xterm would and reads back what was
// painted through libvterm.
class TerminalConsole : public ::testing::Test {
 protected:
  void Start(const char* term, int rows = 25, int cols = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    char name[256];
    // The size is set before the console opens the slave, because curses settles its rows and
    // columns as it starts.
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &size), 0);
    // Without this the read loop in Painted would wait for more output instead of ending once the
    // master is empty.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // The console's constructor reads TERM, so it has to be set first; it also decides how many
    // colours the console uses.
    setenv("TERM", term, 1);
    console_ = MakeTerminalConsole(name);
    pump_.AddSource(console_.get());
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vtScreen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(vtScreen_, 1);
    vterm_screen_reset(vtScreen_, 1);
    // The constructor has already painted once; those bytes waited in the pseudo-terminal until
    // the emulator existed.
    Painted();
  }

  void TearDown() override {
    // The console goes first because its destructor still paints and restores the terminal modes,
    // which needs the pair open.
    console_.reset();
    if (vt_ != nullptr) vterm_free(vt_);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Lays what the console has sent so far onto the emulated terminal.
  void Painted() {
    char buf[8192];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) {
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
    }
  }

  std::vector<Key> Type(const std::string& bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    SystemClock clock;
    pump_.Wait(clock.Monotonic() + 1);
    // ReadKey drains curses again whenever its queue is empty, so this also collects bytes that
    // the wait left undecoded.
    std::vector<Key> keys;
    while (auto key = console_->ReadKey()) keys.push_back(*key);
    Painted();
    return keys;
  }

  VTermScreenCell CellAt(int row, int col) {
    VTermScreenCell cell{};
    // Rows and columns count from 1 here and from 0 in libvterm: cell (25, 80) is position (24,
    // 79).
    vterm_screen_get_cell(vtScreen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }

  int master_ = -1, slave_ = -1;
  std::unique_ptr<Console> console_;
  SystemClock clock_;
  // Built from clock_, which must therefore be declared before it.
  EventPump pump_{clock_};
  VTerm* vt_ = nullptr;
  VTermScreen* vtScreen_ = nullptr;
};

// The bytes go out in one write and the key lists are compared whole, so a surplus key fails as
// surely as a missing one.
struct KeyCase {
  std::string typed;
  std::vector<Key> keys;
};

TEST_F(TerminalConsole, DecodesXtermKeys) {
  Start("xterm");
  const Key other{KeyCode::kOther, 0};
  auto k = [](KeyCode code) { return Key{code, 0}; };
  // One console serves all the rows. Ctrl-Up gives a single kOther whether curses knows the
  // sequence or AfterEscape parses it, since SequenceKey refuses the final A when the parameters
  // are "1;5".
  for (const KeyCase& c : std::vector<KeyCase>{
           {"\x1bOR", {k(KeyCode::kF3)}},
           {"\x1bOS", {k(KeyCode::kF4)}},
           {"\x1b[15~", {k(KeyCode::kF5)}},
           {"\x1b[17~", {k(KeyCode::kF6)}},
           {"\x1b[18~", {k(KeyCode::kF7)}},
           {"\x1b[19~", {k(KeyCode::kF8)}},
           {"\x1b[20~", {k(KeyCode::kF9)}},
           {"\x1b[21~", {k(KeyCode::kF10)}},
           {"\x1b[A", {k(KeyCode::kUp)}},
           {"\x1b[B", {k(KeyCode::kDown)}},
           {"\x1b[C", {k(KeyCode::kRight)}},
           {"\x1b[D", {k(KeyCode::kLeft)}},
           {"\x1bOA", {k(KeyCode::kUp)}},
           {"\x1bOD", {k(KeyCode::kLeft)}},
           {"\x1b[H", {k(KeyCode::kHome)}},
           {"\x1bOH", {k(KeyCode::kHome)}},
           {"\x1b[1~", {k(KeyCode::kHome)}},
           {"\x1bx", {k(KeyCode::kAltX)}},
           {"\x1bX", {k(KeyCode::kAltX)}},
           {"\x1bn", {k(KeyCode::kAltN)}},
           {"\x1bN", {k(KeyCode::kAltN)}},
           {"\x1b", {k(KeyCode::kEsc)}},
           {"\r", {k(KeyCode::kEnter)}},
           {"\n", {k(KeyCode::kEnter)}},
           {"\x7f", {k(KeyCode::kBackspace)}},
           {"\x08", {k(KeyCode::kBackspace)}},
           {"a", {Key::Char('a')}},
           {"\t", {Key::Char('\t')}},
           {"\xC3\xA9", {Key::Char(0x82)}},  // é typed in UTF-8
           {"\xE2\x82\xAC", {other}},        // € has no code page 437 byte
           {"\x1b[24~", {other}},            // F12
           {"\x1b[1;5A", {other}},           // Ctrl-Up
           {"\x1b[5~", {other}},             // Page Up
           {"\x1bq", {other}},               // ALT-Q
           {"ab\x1bOR"
            "c",
            {Key::Char('a'), Key::Char('b'), k(KeyCode::kF3), Key::Char('c')}},
       }) {
    std::string shown;
    // A raw ESC in the failure message would be acted on by the terminal that shows it.
    for (char ch : c.typed) shown += ch == 27 ? std::string("ESC") : std::string(1, ch);
    EXPECT_EQ(Type(c.typed), c.keys) << shown;
  }
}

TEST_F(TerminalConsole, ArbitraryBytesNeverHang) {
  Start("xterm");
  std::string junk;
  // 7919 is 239 modulo 256, an odd step, so any 256 bytes in a row hold every byte value once: 0,
  // 239, 222, 205 and so on.
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 7919) % 256);
  Type(junk);
  // A lone z shows that the junk left neither a half-read sequence nor a queued key behind.
  EXPECT_EQ(Type("z"), std::vector<Key>{Key::Char('z')});
}

TEST_F(TerminalConsole, PaintsCodePage437InPcColours) {
  Start("xterm");
  Screen& screen = console_->screen();
  // With 8 colours, 14 is painted as 14 & 7 = 6 plus bold, on pair (6 ^ 7) * 8 + 1 = 9.
  screen.SetColour(14, 1);
  screen.MoveCursor(2, 3);
  screen.Write("\xC9\xCD\xBB");
  // The added 16 asks for blink; 7 is below 8, so bold stays off.
  screen.SetColour(7 + 16, 4);
  screen.MoveCursor(25, 78);
  // The last character lands in the bottom right corner, where curses reports ERR although the
  // cell is drawn.
  screen.Write("\x18\xB0\xDB");
  screen.MoveCursor(10, 20);
  console_->Present();
  Painted();

  VTermScreenCell box = CellAt(2, 3);
  EXPECT_EQ(box.chars[0], 0x2554u);
  EXPECT_EQ(CellAt(2, 4).chars[0], 0x2550u);
  EXPECT_EQ(CellAt(2, 5).chars[0], 0x2557u);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&box.fg));
  EXPECT_EQ(box.fg.indexed.idx, 3);  // yellow: brown made bright with bold
  EXPECT_TRUE(box.attrs.bold);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&box.bg));
  EXPECT_EQ(box.bg.indexed.idx, 4);  // curses blue

  VTermScreenCell arrow = CellAt(25, 78);
  EXPECT_EQ(arrow.chars[0], 0x2191u);
  EXPECT_EQ(CellAt(25, 79).chars[0], 0x2591u);
  EXPECT_EQ(CellAt(25, 80).chars[0], 0x2588u);
  EXPECT_TRUE(arrow.attrs.blink);
  EXPECT_FALSE(arrow.attrs.bold);
  EXPECT_EQ(arrow.bg.indexed.idx, 1);  // curses red

  VTermScreenCell blank = CellAt(1, 1);
  // Zero is how libvterm reports an erased cell, as opposed to a written space.
  EXPECT_EQ(blank.chars[0], 0u);
  EXPECT_FALSE(blank.attrs.bold);

  VTermState* state = vterm_obtain_state(vt_);
  VTermPos cursor;
  vterm_state_get_cursorpos(state, &cursor);
  EXPECT_EQ(cursor.row, 9);
  EXPECT_EQ(cursor.col, 19);
}

TEST_F(TerminalConsole, BrightColoursDirectlyOnSixteenColourTerminals) {
  Start("xterm-256color");
  // This terminal type has enough colours and pairs for the 16-colour path: 12 & 7 is PC red,
  // curses 1, and 8 more makes 9.
  console_->screen().SetColour(12, 0);
  console_->screen().Write("R");
  console_->Present();
  Painted();
  VTermScreenCell cell = CellAt(1, 1);
  EXPECT_EQ(cell.chars[0], static_cast<uint32_t>('R'));
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
  EXPECT_EQ(cell.fg.indexed.idx, 9);  // bright red
  EXPECT_FALSE(cell.attrs.bold);
}

TEST_F(TerminalConsole, SmallTerminalShowsWhatFits) {
  Start("xterm", 10, 40);
  Screen& screen = console_->screen();
  screen.MoveCursor(10, 37);
  // Only a to d fit, in columns 37 to 40; e and f fall outside the 40 columns painted.
  screen.Write("abcdef");
  screen.MoveCursor(25, 80);
  screen.Write("!");
  console_->Present();
  Painted();
  EXPECT_EQ(CellAt(10, 37).chars[0], static_cast<uint32_t>('a'));
  EXPECT_EQ(CellAt(10, 40).chars[0], static_cast<uint32_t>('d'));
  EXPECT_EQ(Type("k"), std::vector<Key>{Key::Char('k')});
}

TEST_F(TerminalConsole, SuspendGivesTheTerminalBack) {
  Start("xterm");
  termios t;
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
  console_->Suspend();
  Painted();
  tcgetattr(slave_, &t);
  EXPECT_NE(t.c_lflag & ICANON, 0u);  // cooked again for the child program
  // With no descriptor to wait on, the pump leaves the keyboard to the child program.
  EXPECT_EQ(console_->WaitFd(), -1);
  EXPECT_GE(console_->TerminalFd(), 0);

  // The model may change while suspended; Resume repaints all of it, so the text appears without a
  // Present.
  console_->screen().Write("back");
  console_->Resume();
  Painted();
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
  EXPECT_EQ(CellAt(1, 1).chars[0], static_cast<uint32_t>('b'));
  EXPECT_EQ(Type("\x1bOS"), (std::vector<Key>{Key{KeyCode::kF4, 0}}));
}

// A terminal that takes nothing (XOFF, a window nobody reads): painting
// never waits for it, and once it takes output again it gets the screen as
// it is now, whole.
TEST_F(TerminalConsole, AStalledTerminalIsRepaintedWholeWhenItDrains) {
  Start("xterm");
  // From here writes to the terminal fail with EAGAIN. The first Present paints and its bytes stay
  // pending; the later ones find them unsent, mark the console stalled and draw nothing.
  ASSERT_EQ(tcflow(slave_, TCOOFF), 0);
  Screen& screen = console_->screen();
  for (int i = 0; i < 300; ++i) {
    screen.MoveCursor(1 + i % 23, 1);
    // Each write fills a whole row among 1 to 23. Row 5 is last filled at i = 280 with u, so it
    // ends as "latest" followed by 74 of them.
    screen.Write(std::string(80, static_cast<char>('a' + i % 26)));
    console_->Present();  // returns at once: the terminal holds everything back
  }
  screen.MoveCursor(5, 1);
  screen.Write("latest");
  console_->Present();
  ASSERT_EQ(tcflow(slave_, TCOON), 0);
  // Reading the master makes room, and the next Present hands on held bytes; only when none are
  // left does it paint the whole screen, so one round may not be enough.
  for (int i = 0; i < 4; ++i) {
    Painted();
    console_->Present();
  }
  Painted();
  for (int row : {1, 5, 12, 23}) {
    std::string shown;
    for (int col = 1; col <= 80; ++col) shown += static_cast<char>(CellAt(row, col).chars[0]);
    EXPECT_EQ(shown, screen.RowText(row)) << "row " << row;
  }
}

TEST(TerminalConsoleStart, FailsCleanly) {
  // This path opens but fails the isatty check, while the next one cannot be opened at all.
  EXPECT_THROW(MakeTerminalConsole("/dev/null"), std::runtime_error);
  EXPECT_THROW(MakeTerminalConsole("/no/such/tty"), std::runtime_error);
}

}  // namespace
}  // namespace tangloom
