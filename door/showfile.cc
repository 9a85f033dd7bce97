// SPDX-License-Identifier: MIT
// The display-file viewer: ANSI screens in one piece, plain files line by
// line with a page prompt.
#include <string>
#include <vector>

#include "common/files.h"
#include "common/textrec.h"
#include "door/door.h"

namespace tangloom {

namespace {

constexpr int kPageLines = 21;

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> Lines(const std::string& bytes, const std::string& path) {
  RecordReader reader(bytes, path);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

bool IsExit(const std::string& answer) {
  return answer == "E" || answer == "e";
}

}  // namespace

void Door::ShowFile(std::string& name, int pauseAtEnd) {
  name = TrimBlanks(name);
  ShowFile(std::string_view(name), pauseAtEnd);
}

void Door::ShowFile(std::string_view name, int pauseAtEnd) {
  DoorPrinter& printer = printer_;
  const std::string path = TrimBlanks(name);
  if (!FileExists(path)) {
    printer.LineBreaks(1);
    printer.DoorPrint("File not found!", {.fg = 12, .beep = true, .newline = true, .centre = true});
    input_.WaitSeconds(2);
    return;
  }
  printer.ClearScreen();

  std::vector<std::string> lines;
  try {
    lines = Lines(ReadWholeFile(path, kMostWholeFileBytes), path);
  } catch (const FileError& failure) {
    TrapFailure(failure);
  }

  if (!lines.empty() && lines.front().find('\x1b') != std::string::npos) {
    std::string screenText;
    for (const std::string& line : lines) screenText += line;
    // The local screen gets what the caller gets: a line end after the file
    // would move the local cursor alone, and the prompt's line break would
    // then scroll the local screen where the caller's stays.
    if (call.LocalDisplayOn()) console().ansi().Write(screenText);
    printer.Send(screenText + '\0');
  } else {
    int counter = 1;
    for (const std::string& line : lines) {
      if (call.LocalDisplayOn()) {
        screen().Write(line);
        screen().NewLine();
      }
      printer.Send(line + '\0');
      printer.SetCursor(static_cast<int16_t>(printer.CursorRow() + 1), 1);
      printer.Send("\r\n");
      if (++counter == kPageLines + 1) {
        input_.PressEnterOrExit();
        if (IsExit(input_.InputText())) break;
        counter = 1;
        printer.ClearScreen();
      }
    }
  }

  if (pauseAtEnd == 1) input_.PressEnter();
}

}  // namespace tangloom
