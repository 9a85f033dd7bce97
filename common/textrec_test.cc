// SPDX-License-Identifier: MIT
#include "common/textrec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/numbers.h"

namespace tangloom {
namespace {

using namespace std::string_literals;

// The same value written as Integer(0) and as Text("0") differs in the file by its quotes. Commas
// inside a text need no escape because the quotes enclose them.
TEST(WriteRecord, Forms) {
  const struct {
    std::string written;
    const char* expected;
  } cases[] = {
      {WriteRecord({Field::Integer(10)}), "10\r\n"},
      {WriteRecord({Field::Single(100)}), "100\r\n"},
      {WriteRecord({Field::Single(249.5f), Field::Text("Sysop")}), "249.5,\"Sysop\"\r\n"},
      {WriteRecord({Field::Text("Nobody"), Field::Text("12-21-2024"), Field::Integer(0)}),
       "\"Nobody\",\"12-21-2024\",0\r\n"},
      {WriteRecord({Field::Text("Nobody"), Field::Text("12-21-2024"), Field::Text("0")}),
       "\"Nobody\",\"12-21-2024\",\"0\"\r\n"},
      {WriteRecord({Field::Single(12345678)}), "1.234568E+07\r\n"},
      {WriteRecord({Field::Single(0.5f), Field::Single(-5), Field::Integer(-32768)}),
       ".5,-5,-32768\r\n"},
      {WriteRecord({Field::Text("Joe \"Ace\" Smith")}), "\"Joe 'Ace' Smith\"\r\n"},
      {WriteRecord({Field::Text("")}), "\"\"\r\n"},
      {WriteRecord({Field::Text("a, b")}), "\"a, b\"\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

// A line gets no quoting at all, so its quotes and commas go out as they are.
TEST(WriteLine, TextUnchanged) {
  EXPECT_EQ(WriteLine("Y"), "Y\r\n");
  EXPECT_EQ(WriteLine(""), "\r\n");
  EXPECT_EQ(WriteLine("a \"b\", c"), "a \"b\", c\r\n");
  // LineNumber brings a blank on both sides of 100, so the words around it carry none.
  EXPECT_EQ(WriteLine("Score:" + LineNumber(100) + "points"), "Score: 100 points\r\n");
}

TEST(StoredText, DoubleQuoteBecomesApostrophe) {
  EXPECT_EQ(StoredText("Joe \"Ace\""), "Joe 'Ace'");
  EXPECT_EQ(StoredText("plain"), "plain");
}

TEST(StoredText, ControlBytesBecomeQuestionMarks) {
  // The length 13 is given because the text contains a NUL, at which a plain C string would end.
  // The five control bytes after "[2J" become five question marks; the blank and the bytes 0x80
  // and 0xFF stay.
  EXPECT_EQ(StoredText(std::string("\x1b[2J\x07\x7f\t\0\x1f \x80\xff\"", 13)),
            "?[2J????? \x80\xff'");
  // WithoutControlBytes alone leaves double quotes as they are; only StoredText changes them.
  EXPECT_EQ(WithoutControlBytes("\x1b[31m\"x\""), "?[31m\"x\"");
}

// A read step: T reads text, N a number, L a line.
struct Step {
  // Decides which of the other two members counts: number for N, text for T and L.
  char kind;
  std::string text;
  double number = 0;
};

// One reader runs through all steps, so each step also checks where the one before it stopped.
void ExpectReads(const std::string& bytes, const std::vector<Step>& steps) {
  RecordReader reader(bytes, "test.dat");
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    // PrintToString shows control bytes as escapes, so line ends can be seen in a failure message.
    SCOPED_TRACE("step " + std::to_string(i) + " of " + ::testing::PrintToString(bytes));
    if (s.kind == 'T') {
      EXPECT_EQ(reader.ReadText(), s.text);
    } else if (s.kind == 'N') {
      EXPECT_DOUBLE_EQ(reader.ReadNumber(), s.number);
    } else {
      EXPECT_EQ(reader.ReadLine(), s.text);
    }
  }
}

// These three short builders keep the tables below readable; N leaves the text empty, and T and L
// leave the number at 0.
Step T(std::string t) {
  return {'T', std::move(t)};
}
Step N(double n) {
  return {'N', {}, n};
}
Step L(std::string t) {
  return {'L', std::move(t)};
}

// Mixed kinds of reads follow each other because a field must consume exactly one separator: in
// ",,5" the two commas close two empty fields, read as "" and 0, and 5 comes third.
TEST(ReadField, Table) {
  const struct {
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      // The score file of the utility's reset: the quoted "0" reads as 0.
      {"10\r\n\"Nobody\",\"12-21-2024\",\"0\"\r\n", {N(10), T("Nobody"), T("12-21-2024"), N(0)}},
      {"\"Ann\",\"01-02-2024\",350\r\n", {T("Ann"), T("01-02-2024"), N(350)}},
      // A quoted field runs over commas, blanks and line breaks.
      {"\"a, b\r\nc\",next\r\n", {T("a, b\r\nc"), T("next")}},
      // Blanks after the closing quote, then the comma.
      {"\"x\"   ,  \"y\"  \r\n7", {T("x"), T("y"), N(7)}},
      // Unquoted text: trailing blanks dropped, leading blanks and tabs skipped.
      {"  \tHello World   ,Y  \r\n", {T("Hello World"), T("Y")}},
      // Empty fields.
      {",,5\r\n", {T(""), N(0), N(5)}},
      {"\r\nX\r\n", {T(""), T("X")}},
      {"\"\",3", {T(""), N(3)}},
      // Numbers: end at comma, blank or line end.
      {"10 ,5\r\n", {N(10), N(5)}},
      {"10 5\r\n", {N(10), N(5)}},
      {"-5,249.5,.5,1.234568E+07", {N(-5), N(249.5), N(0.5), N(12345680)}},
      {"abc,12x,7", {N(0), N(12), N(7)}},
      // Text read as number and number read as text.
      {"100,\"Sysop\"\r\n", {T("100"), T("Sysop")}},
      // sysop.cfg as the game writes it.
      {"10\r\n5\r\n100\r\n3\r\nY\r\nbull.ans\r\nbull.asc\r\n",
       {N(10), N(5), N(100), N(3), T("Y"), T("bull.ans"), T("bull.asc")}},
      // Several values on one line.
      {"10,5,100,3,Y,b1,b2", {N(10), N(5), N(100), N(3), T("Y"), T("b1"), T("b2")}},
      // An unclosed quote runs to the end of the file.
      {"\"open", {T("open")}},
      // Fields then the rest of the line.
      {"1,rest of, line\r\nnext", {N(1), L("rest of, line"), L("next")}},
  };
  // The steps need not reach the end of the bytes; what remains after the last one is not checked.
  for (const auto& c : cases) ExpectReads(c.bytes, c.steps);
}

TEST(ReadField, LineEndsReadAlike) {
  // '\n' is a placeholder here that the loop replaces with each kind of line end, the one inside
  // the quoted text included.
  const std::string text = "10,\"Ann\"\nx y  \n\"multi\nline\"\n7\n";
  for (const char* end : {"\r\n", "\r", "\n"}) {
    std::string bytes;
    // Both branches are made std::string, since a line end may be one or two characters.
    for (char c : text) bytes += c == '\n' ? std::string(end) : std::string(1, c);
    SCOPED_TRACE(::testing::PrintToString(end));
    RecordReader reader(bytes, "f");
    EXPECT_EQ(reader.ReadNumber(), 10);
    EXPECT_EQ(reader.ReadText(), "Ann");
    // The two blanks before the line end are dropped, while the one between x and y stays.
    EXPECT_EQ(reader.ReadText(), "x y");
    // A line end inside quotes is data and comes back byte for byte, so the expected text changes
    // with the kind of line end.
    EXPECT_EQ(reader.ReadText(), "multi"s + end + "line");
    EXPECT_EQ(reader.ReadNumber(), 7);
    EXPECT_TRUE(reader.AtEnd());
  }
}

// Turns the outcome into a value that can be compared: the code of the FileError, or kNone when
// nothing was thrown. Exceptions of other types pass through and fail the test.
ErrorCode CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FileError& e) {
    return e.code();
  }
  return ErrorCode::kNone;
}

TEST(ReadField, PastEndIsInputPastEnd) {
  // "10" and its line end: the second number is past the end.
  RecordReader reader("10\r\n", "score.dat");
  EXPECT_EQ(reader.ReadNumber(), 10);
  EXPECT_TRUE(reader.AtEnd());
  // A failed read leaves the position at the end, so all three kinds of read can be tried on the
  // same reader.
  EXPECT_EQ(CodeOf([&] { reader.ReadNumber(); }), ErrorCode::kInputPastEnd);
  EXPECT_EQ(CodeOf([&] { reader.ReadText(); }), ErrorCode::kInputPastEnd);
  EXPECT_EQ(CodeOf([&] { reader.ReadLine(); }), ErrorCode::kInputPastEnd);

  RecordReader empty("", "empty.dat");
  EXPECT_EQ(CodeOf([&] { empty.ReadText(); }), ErrorCode::kInputPastEnd);
  // AtEnd is still false at the start of this file; the read skips the three blanks and only then
  // finds nothing left.
  RecordReader blanks("   ", "blanks.dat");
  EXPECT_EQ(CodeOf([&] { blanks.ReadNumber(); }), ErrorCode::kInputPastEnd);

  try {
    RecordReader r("", "score.dat");
    r.ReadNumber();
    // Reached only if the read returns instead of throwing.
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(static_cast<int>(e.code()), 62);
    // The path given to the constructor is only carried along for this error; the reader opens no
    // file.
    EXPECT_EQ(e.path(), "score.dat");
    EXPECT_EQ(FailureText(e.code()), "Input past end of file");
  }
}

// The leading 3 is an ordinary field to the reader. Only one record follows, so a caller that
// trusts the count gets the error on the first field of the second.
TEST(ReadField, CountLargerThanRecords) {
  RecordReader reader("3\r\n\"A\",\"d\",1\r\n", "score.dat");
  EXPECT_EQ(reader.ReadNumber(), 3);
  reader.ReadText();
  reader.ReadText();
  reader.ReadNumber();
  EXPECT_EQ(CodeOf([&] { reader.ReadText(); }), ErrorCode::kInputPastEnd);
}

// Unlike fields, lines keep their blanks, quotes and commas; only NUL bytes vanish. An empty line
// between two others is returned as "", and a last line needs no line end.
TEST(ReadLine, Table) {
  const struct {
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      {"one\r\ntwo\r\n", {L("one"), L("two")}},
      {"one\rtwo\r", {L("one"), L("two")}},
      {"one\ntwo\n", {L("one"), L("two")}},
      {"one\r\n\r\nthree", {L("one"), L(""), L("three")}},
      {"n\0u\0l"s + "\r\n", {L("nul")}},
      {"  blanks kept, \"quotes\" too  \r\n", {L("  blanks kept, \"quotes\" too  ")}},
      {"last line without end", {L("last line without end")}},
  };
  for (const auto& c : cases) ExpectReads(c.bytes, c.steps);
}

// The line end after "only" belongs to that line, so no empty line follows it.
TEST(ReadLine, PastEnd) {
  RecordReader reader("only\r\n", "f");
  EXPECT_EQ(reader.ReadLine(), "only");
  EXPECT_EQ(CodeOf([&] { reader.ReadLine(); }), ErrorCode::kInputPastEnd);
}

// Two records and a plain line are read back in the order in which they were written; kinds and
// order are not stored, so the reader must know them.
TEST(RoundTrip, WriteRecordThenReadField) {
  std::string bytes = WriteRecord({Field::Single(249.5f), Field::Text("Joe \"Ace\"")}) +
                      WriteRecord({Field::Text("a,b"), Field::Integer(-7)}) + WriteLine("Y");
  RecordReader reader(bytes, "f");
  EXPECT_EQ(reader.ReadNumber(), 249.5);
  // The change from double quote to apostrophe is not undone on reading.
  EXPECT_EQ(reader.ReadText(), "Joe 'Ace'");
  EXPECT_EQ(reader.ReadText(), "a,b");
  EXPECT_EQ(reader.ReadNumber(), -7);
  // WriteLine adds no quotes, so this is read as unquoted text up to the line end.
  EXPECT_EQ(reader.ReadText(), "Y");
  // Shows that the last line end was consumed together with its field.
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace tangloom
