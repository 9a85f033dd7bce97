// SPDX-License-Identifier: MIT
// The five text-record operations every data file of both programs uses:
// Write record, Write line, Number text (numbers.h), Read field, Read line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tangloom {

/// One field of a Write record.
struct Field {
  enum class Kind { kText, kSingle, kInteger };
  Kind kind;
  std::string text;
  float single = 0;
  int64_t integer = 0;

  static Field Text(std::string_view t) { return {Kind::kText, std::string(t), 0, 0}; }
  static Field Single(float v) { return {Kind::kSingle, {}, v, 0}; }
  static Field Integer(int64_t v) { return {Kind::kInteger, {}, 0, v}; }
};

/// Write record: the fields separated by single commas, texts in double
/// quotes (a double quote inside a text is stored as an apostrophe), numbers
/// without blanks; ended by CR LF.
std::string WriteRecord(std::initializer_list<Field> fields);

/// Write line: the text unchanged, then CR LF.
std::string WriteLine(std::string_view text);

/// A text with its control bytes (0-31 and 127) as "?": shown to anybody,
/// it cannot move a cursor, recolour or clear a terminal.
std::string WithoutControlBytes(std::string_view text);

/// The form in which a text is stored inside a quoted field (a double quote
/// becomes an apostrophe, a control byte "?"). Names are compared with stored
/// records in this form.
std::string StoredText(std::string_view text);

/// Reads fields and lines from the bytes of a whole file. CR LF, a lone CR
/// and a lone LF each end a line; a line end closes a field.
/// Reading past the end raises FileError(kInputPastEnd, path).
class RecordReader {
 public:
  RecordReader(std::string bytes, std::string path);

  /// Read field as text.
  std::string ReadText();
  /// Read field as a number (double; callers round or narrow to their type).
  double ReadNumber();
  /// Read line: up to the next line end (which is consumed); NUL dropped.
  std::string ReadLine();
  /// True when nothing but the end of the file remains.
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  const std::string& path() const { return path_; }
  /// The bytes read so far.
  size_t position() const { return pos_; }

 private:
  std::string RawField(bool* quoted);
  [[noreturn]] void PastEnd() const;
  void SkipLineEnd();
  bool AtLineEnd() const;
  void SkipBlanks();
  /// After a field: blanks skipped, then one comma or one line end consumed.
  void EndField();

  std::string bytes_;
  std::string path_;
  size_t pos_ = 0;
};

}  // namespace tangloom
