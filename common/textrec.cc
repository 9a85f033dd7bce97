// SPDX-License-Identifier: MIT
#include "common/textrec.h"

#include "common/failure.h"
#include "common/numbers.h"

namespace tangloom {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
}  // namespace

std::string WithoutControlBytes(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    // Where char is signed, bytes from 128 up are negative and would pass the test below 32; as
    // unsigned they are kept.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return safe;
}

std::string StoredText(std::string_view text) {
  std::string stored = WithoutControlBytes(text);
  for (char& c : stored) {
    if (c == '"') c = '\'';
  }
  return stored;
}

std::string WriteRecord(std::initializer_list<Field> fields) {
  std::string line;
  bool first = true;
  for (const Field& field : fields) {
    if (!first) line += ',';
    first = false;
    switch (field.kind) {
      case Field::Kind::kText:
        // StoredText leaves neither a double quote nor a line break inside, so the closing quote
        // is the first one the reader meets and the text comes back as one field.
        line += '"' + StoredText(field.text) + '"';
        break;
      case Field::Kind::kSingle:
        line += SingleText(field.single);
        break;
      case Field::Kind::kInteger:
        line += PlainNumber(field.integer);
        break;
    }
  }
  return line + "\r\n";
}

std::string WriteLine(std::string_view text) {
  return std::string(text) + "\r\n";
}

RecordReader::RecordReader(std::string bytes, std::string path)
    : bytes_(std::move(bytes)), path_(std::move(path)) {}

void RecordReader::PastEnd() const {
  throw FileError(ErrorCode::kInputPastEnd, path_);
}

bool RecordReader::AtLineEnd() const {
  // False at the end of the bytes, so loops that stop on it must test the position themselves.
  return pos_ < bytes_.size() && (bytes_[pos_] == kCr || bytes_[pos_] == kLf);
}

void RecordReader::SkipLineEnd() {
  if (pos_ >= bytes_.size()) return;
  if (bytes_[pos_] == kCr) {
    ++pos_;
    // CR LF is taken as one line end; otherwise the LF would read as an empty field or line.
    if (pos_ < bytes_.size() && bytes_[pos_] == kLf) ++pos_;
  } else if (bytes_[pos_] == kLf) {
    ++pos_;
  }
}

void RecordReader::SkipBlanks() {
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
}

void RecordReader::EndField() {
  SkipBlanks();
  if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
    ++pos_;
  } else {
    // If neither comma nor line end follows, nothing more is consumed: in "10 5" the next read
    // starts at the 5.
    SkipLineEnd();
  }
}

// A text field: quoted to the next double quote, else to the next comma or
// line end with the blanks at its end dropped.
std::string RecordReader::RawField(bool* quoted) {
  SkipBlanks();
  // Tested after the blanks are skipped, so a file with only blanks left also counts as past the
  // end.
  if (AtEnd()) PastEnd();
  std::string text;
  *quoted = bytes_[pos_] == '"';
  if (*quoted) {
    size_t close = bytes_.find('"', pos_ + 1);
    // An unclosed quote takes everything up to the end of the file.
    if (close == std::string::npos) close = bytes_.size();
    text = bytes_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close < bytes_.size() ? close + 1 : close;
  } else {
    // An empty field is valid: with a comma right here start equals pos_, the text is "", and
    // EndField consumes that comma.
    size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !AtLineEnd()) ++pos_;
    text = bytes_.substr(start, pos_ - start);
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
  }
  EndField();
  return text;
}

std::string RecordReader::ReadText() {
  bool quoted = false;
  return RawField(&quoted);
}

double RecordReader::ReadNumber() {
  SkipBlanks();
  if (AtEnd()) PastEnd();
  if (bytes_[pos_] == '"') {
    bool quoted = false;
    // Read only to move past the whole field, commas and line breaks included, so that the next
    // read starts at the right place.
    RawField(&quoted);
    return 0;  // a quoted text does not begin with a number
  }
  size_t start = pos_;
  // Unlike unquoted text, a number also ends at a blank. The whole token is consumed even when
  // only its start is numeric: "12x" gives 12 and the x is not read again.
  while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsBlank(bytes_[pos_]) && !AtLineEnd()) {
    ++pos_;
  }
  double value = ParseFieldNumber(std::string_view(bytes_).substr(start, pos_ - start));
  EndField();
  return value;
}

std::string RecordReader::ReadLine() {
  // No blanks are skipped first, since they belong to the line.
  if (AtEnd()) PastEnd();
  std::string line;
  while (pos_ < bytes_.size() && !AtLineEnd()) {
    if (bytes_[pos_] != '\0') line += bytes_[pos_];
    ++pos_;
  }
  // Consumes only one line end, so an empty line in between is returned as "".
  SkipLineEnd();
  return line;
}

}  // namespace tangloom
