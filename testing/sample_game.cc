// SPDX-License-Identifier: MIT
#include "testing/sample_game.h"

#include <cstdlib>
#include <filesystem>

namespace tangloom::testing {

namespace fs = std::filesystem;

// Gives a test its own copy of the sample installation and rewrites the drop files in it for a
// chosen caller. The constructors fill the temporary directory from the source tree, which the
// environment can point elsewhere at run time. Caller then rebuilds DOOR.SYS from the sample,
// while RemoteNode derives a node's files from those now in the copy, so changes made before it
// carry over to the node.
std::string SourceDir() {
  const char* source = std::getenv("TANGLOOM_SOURCE_DIR");
  return source != nullptr ? source : TANGLOOM_TESTING_SOURCE_DIR;
}

std::string SampleDir() {
  return SourceDir() + "/sample";
}

std::string ExampleDir() {
  return SourceDir() + "/data/example";
}

std::string SampleDoorSys(const std::string& caller) {
  const std::string text = ReadFile(SampleDir() + "/DOOR.SYS");
  size_t start = 0;
  for (int line = 1; line < 10; ++line) start = text.find('\n', start) + 1;
  return text.substr(0, start) + caller + text.substr(text.find('\r', start));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only one CR is taken off, and only at the end of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string WithCrlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

SampleGame::SampleGame() : SampleGame(SampleDir()) {
  for (const auto& entry : fs::directory_iterator(path())) {
    const std::string name = entry.path().filename().string();
    // Lists the example set has no file for would otherwise survive the overwriting copy below.
    if (name.starts_with("WORD") && name.ends_with(".TXT")) fs::remove(entry.path());
  }
  fs::copy(ExampleDir(), path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

SampleGame::SampleGame(const std::string& from) {
  fs::copy(from, path(), fs::copy_options::recursive);
}

void SampleGame::Caller(const std::string& caller) const {
  Write("DOOR.SYS", SampleDoorSys(caller));
}

std::string SampleGame::RemoteNode(const std::string& node, const std::string& caller) const {
  std::vector<std::string> doorSys = Lines(Read("DOOR.SYS"));
  doorSys.at(0) = "COM1:";
  doorSys.at(9) = caller;
  Write(node + "/DOOR.SYS", WithCrlf(doorSys));
  std::vector<std::string> config = Lines(Read("door.cfg"));
  // For node "node2" the first line becomes "node2/DOOR.SYS", relative to the game directory like
  // the returned path.
  config.at(0) = node + "/DOOR.SYS";
  Write(node + "/door.cfg", WithCrlf(config));
  return node + "/door.cfg";
}

}  // namespace tangloom::testing
