// SPDX-License-Identifier: MIT
#include "door/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tangloom {
namespace {

using Kind = EchoAction::Kind;

EchoAction Text(std::string text) {
  return {Kind::kText, std::move(text), 0};
}
const EchoAction kErase{Kind::kErase, {}, 0};
const EchoAction kBreak{Kind::kLineBreak, {}, 0};
EchoAction Back(int count) {
  return {Kind::kBack, {}, count};
}

// Keys from a script: printable bytes type themselves, '<' is Backspace,
// '\r' ENTER, '\x1b' ESC.
std::vector<EditKey> Keys(std::string_view script) {
  // A '<' in a script cannot be typed as a character, since it is taken as Backspace.
  std::vector<EditKey> keys;
  for (char c : script) {
    if (c == '<') {
      keys.push_back({EditKey::Kind::kBackspace});
    } else if (c == '\r') {
      keys.push_back({EditKey::Kind::kEnter});
    } else if (c == '\x1b') {
      keys.push_back({EditKey::Kind::kEscape});
    } else {
      keys.push_back(EditKey::Char(c));
    }
  }
  return keys;
}

// One row of the table: the settings and keys that go in, and the text, echo and outcome expected
// once the input has ended.
struct Case {
  // Becomes part of the test's name, so it must be unique in the table and hold only characters
  // googletest accepts there.
  const char* name;
  int maxLength;
  int column;  // where the input starts
  std::string keys;
  std::string text;
  // The actions of all the keys taken, in one list and in order.
  std::vector<EchoAction> echo;
  EditOutcome outcome;
  size_t keysTaken;  // the keys before the input ended
};

// The cursor as the printer moves it for the echo: a text advances it
// within 1-80, an erase takes it one back, a line break to column 1.
int Moved(int column, const EchoAction& action) {
  switch (action.kind) {
    case Kind::kText:
      // Clamped before and after the addition, as the editor does for a typed character: from 79
      // one character leads to 80, and from 80 it stays there.
      return std::min(std::clamp(column, 1, 80) + static_cast<int>(action.text.size()), 80);
    case Kind::kErase:
      return std::max(1, column - 1);
    case Kind::kBack:
      // Not clamped, as the editor goes back only over the word it has just echoed: in the wrap
      // from column 75 this is 80 - 3 = 77.
      return column - action.count;
    case Kind::kLineBreak:
      return 1;
  }
  return column;
}

class EditorTable : public ::testing::TestWithParam<Case> {};

TEST_P(EditorTable, KeysGiveTheTextTheEchoAndTheOutcome) {
  const Case& c = GetParam();
  LineEditor editor;
  // The time-out is 0 and Tick is not called here, so the start of 100 has no effect on the
  // result.
  editor.Begin({c.maxLength, 0}, 100);
  std::vector<EchoAction> echo;
  int column = c.column;
  EditOutcome outcome = EditOutcome::kEditing;
  size_t taken = 0;
  for (const EditKey& key : Keys(c.keys)) {
    // The echo grows over the whole case. Only the actions this key added may move the column, or
    // earlier ones would count twice.
    const size_t before = echo.size();
    outcome = editor.Key(key, column, echo);
    // The editor keeps no cursor of its own, so the column has to be brought up to date before the
    // next key is given to it.
    for (size_t i = before; i < echo.size(); ++i) column = Moved(column, echo[i]);
    ++taken;
    // Keys after the end are not given to the editor: of "yz" with a length of 1 only the "y" is
    // taken.
    if (outcome != EditOutcome::kEditing) break;
  }
  EXPECT_EQ(editor.text(), c.text);
  EXPECT_EQ(echo, c.echo);
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(taken, c.keysTaken);
}

// Two rows end in a wrap. In BlankLastWrapsNothing the "a" leads from 78 to 79 and the blank to
// 80; the word after the blank is empty, so its actions come with a count of 0 and empty texts,
// and the ENTER is not taken. In NoBlankNoWrap the "c" reaches column 80, and "d" and "e" are
// still accepted there because the text has no blank to break at.
INSTANTIATE_TEST_SUITE_P(
    Keystrokes, EditorTable,
    ::testing::Values(
        Case{"TypedAndEntered",
             0,
             56,
             "cat\r",
             "cat",
             {Text("c"), Text("a"), Text("t")},
             EditOutcome::kAccepted,
             4},
        Case{"BackspaceErasesOne",
             0,
             56,
             "cax<t\r",
             "cat",
             {Text("c"), Text("a"), Text("x"), kErase, Text("t")},
             EditOutcome::kAccepted,
             6},
        Case{"BackspaceOnNothingShowsNothing",
             0,
             56,
             "<<a<<\r",
             "",
             {Text("a"), kErase},
             EditOutcome::kAccepted,
             6},
        Case{"LengthReachedEndsAtOnce", 1, 30, "yz", "y", {Text("y")}, EditOutcome::kAccepted, 1},
        Case{"LengthOfThree",
             3,
             56,
             "abcd",
             "abc",
             {Text("a"), Text("b"), Text("c")},
             EditOutcome::kAccepted,
             3},
        Case{"EnterOnNothing", 20, 56, "\r", "", {}, EditOutcome::kAccepted, 1},
        Case{"EscapeCancels",
             0,
             56,
             "ab\x1b",
             "\x1b",
             {Text("a"), Text("b")},
             EditOutcome::kCancelled,
             3},
        // From column 75: the fifth key reaches column 80, and the word
        // after the last blank moves to the next line.
        Case{"LastWordWrapsAtColumn80",
             0,
             75,
             "a bcd",
             "a bcd",
             {Text("a"), Text(" "), Text("b"), Text("c"), Text("d"), Back(3), Text("   "), kBreak,
              Text("bcd")},
             EditOutcome::kWrapped,
             5},
        Case{"NoBlankNoWrap",
             0,
             77,
             "abcde\r",
             "abcde",
             {Text("a"), Text("b"), Text("c"), Text("d"), Text("e")},
             EditOutcome::kAccepted,
             6},
        Case{"BlankLastWrapsNothing",
             0,
             78,
             "a \r",
             "a ",
             {Text("a"), Text(" "), Back(0), Text(""), kBreak, Text("")},
             EditOutcome::kWrapped,
             2}),
    [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

TEST(LineEditor, CallerBytesAsKeys) {
  // A byte with no kind is one that must give no key at all. The rows stand on both sides of the
  // limits: 126, 127 and 128 each have a different result.
  struct ByteCase {
    uint8_t byte;
    std::optional<EditKey::Kind> kind;
  };
  for (const ByteCase& c :
       {ByteCase{8, EditKey::Kind::kBackspace}, ByteCase{127, EditKey::Kind::kBackspace},
        ByteCase{13, EditKey::Kind::kEnter}, ByteCase{31, EditKey::Kind::kChar},
        ByteCase{'A', EditKey::Kind::kChar}, ByteCase{126, EditKey::Kind::kChar},
        ByteCase{10, std::nullopt}, ByteCase{27, std::nullopt}, ByteCase{0, std::nullopt},
        ByteCase{128, std::nullopt}, ByteCase{255, std::nullopt}}) {
    // As an int, so that a failure shows the byte's number and not a raw character.
    SCOPED_TRACE(static_cast<int>(c.byte));
    const std::optional<EditKey> key = EditKey::FromCallerByte(c.byte);
    // Fatal on a mismatch, because the kind is read through both optionals below.
    ASSERT_EQ(key.has_value(), c.kind.has_value());
    if (!key) continue;
    EXPECT_EQ(key->kind, *c.kind);
    if (key->kind == EditKey::Kind::kChar) {
      EXPECT_EQ(key->ch, static_cast<char>(c.byte));
    }
  }
}

// The time-out: more than its seconds after the start, a negative one as
// positive; none without one. Keys do not move it.
TEST(LineEditor, TimesOutOnlyMoreThanItsSecondsAfterTheStart) {
  LineEditor editor;
  std::vector<EchoAction> echo;
  // Both rounds use the same editor, so the second also shows that Begin removes the "-1" the
  // first one left; otherwise the text would be "-1x" and not "x".
  for (double limit : {25.0, -25.0}) {
    SCOPED_TRACE(limit);
    editor.Begin({20, limit}, 1000);
    ASSERT_EQ(editor.TimeOutAt(), std::optional<double>(1025));
    EXPECT_EQ(editor.Key(EditKey::Char('x'), 56, echo), EditOutcome::kEditing);
    // Exactly 25 seconds have passed, which is still within the time-out, and the typed text must
    // be untouched. A hundredth of a second more ends the input.
    EXPECT_EQ(editor.Tick(1025), EditOutcome::kEditing);
    EXPECT_EQ(editor.text(), "x");
    EXPECT_EQ(editor.Tick(1025.01), EditOutcome::kTimedOut);
    EXPECT_EQ(editor.text(), "-1");
  }
  // The editor has just timed out, so this also shows that a new Begin replaces the old time-out
  // with none.
  editor.Begin({20, 0}, 1000);
  EXPECT_EQ(editor.TimeOutAt(), std::nullopt);
  EXPECT_EQ(editor.Tick(1e9), EditOutcome::kEditing);
}

TEST(LineEditor, AbandonedLeavesNoTextAndBeginStartsAfresh) {
  LineEditor editor;
  std::vector<EchoAction> echo;
  editor.Begin({0, 0}, 0);
  editor.Key(EditKey::Char('a'), 1, echo);
  EXPECT_EQ(editor.Abandon(), EditOutcome::kAbandoned);
  EXPECT_EQ(editor.text(), "");
  // Puts text in again after Abandon, so that the last check sees Begin clear something and not a
  // text that was already empty.
  editor.Key(EditKey::Char('b'), 1, echo);
  editor.Begin({0, 0}, 0);
  EXPECT_EQ(editor.text(), "");
}

}  // namespace
}  // namespace tangloom
