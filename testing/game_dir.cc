// SPDX-License-Identifier: MIT
#include "testing/game_dir.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

namespace tangloom::testing {

namespace fs = std::filesystem;

namespace {

// The files a game directory holds besides the data files.
const std::set<std::string> kInstalled = {
    "DOOR.SYS", "door.cfg", "sysop.cfg", "score.dat", "tangloom.sco", "tangloom.mon",
    "tangloom.log", "tdate.dat", "tangloom.cat", "tangloom.hlp", "tourny.txt", "highbull.dat",
    "bullcol.ans", "bullmono.txt", "tangloom.lck", "JAMBLN.ERR", "scr001.dat", "scr003.dat",
    "scr004.dat", "scr005.dat", "scr006.dat", "scr007.dat", "README",
    // the sysop's messages, kept in the game directory
    "tangloom.err", "tangloom.err.1"};

}  // namespace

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

// Blank lines are kept as empty strings, but a final line end adds no extra entry: "a\r\n\r\nb\n"
// gives "a", "" and "b". An empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The last line gets an end too, so Lines followed by WithCrlf restores a text exactly only if
// each of its lines ended in CR LF.
std::string WithCrlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// path_ is computed from root_, so root_ must stay declared before it in the class.
GameDir::GameDir(const std::string& sub) : path_(sub.empty() ? root_.path() : root_.File(sub)) {
  fs::create_directories(path_);
}

void GameDir::Write(const std::string& name, std::string_view bytes) const {
  WriteFile(File(name), bytes);
}

std::string GameDir::Read(const std::string& name) const {
  return ReadFile(File(name));
}

std::optional<std::string> GameDir::ReadIfThere(const std::string& name) const {
  return ReadFileIfThere(File(name));
}

bool GameDir::Exists(const std::string& name) const {
  return fs::exists(File(name));
}

// A name that is not there is no error.
void GameDir::Remove(const std::string& name) const {
  fs::remove(File(name));
}

// The copy throws if a target already exists, so files of the same name have to be removed first.
void GameDir::CopyFrom(const std::string& from, std::initializer_list<const char*> names) const {
  for (const char* name : names) fs::copy_file(from + "/" + name, File(name));
}

void GameDir::Configure(int puzzles, int resetMonth, const std::string& tournamentFlag,
                        int wordsPerList) const {
  Write("sysop.cfg",
        WithCrlf({std::to_string(puzzles), "5", std::to_string(wordsPerList),
                  std::to_string(resetMonth), tournamentFlag, "bullcol.ans", "bullmono.txt"}));
}

// Starts from the sample's file, not the directory's, so earlier changes to DOOR.SYS here are
// lost.
void GameDir::Caller(const std::string& caller) const {
  Write("DOOR.SYS", SampleDoorSys(caller));
}

std::string GameDir::RemoteDoorSys(const std::string& caller) const {
  std::vector<std::string> doorSys = Lines(Read("DOOR.SYS"));
  doorSys.at(0) = "COM1:";
  doorSys.at(9) = caller;
  return WithCrlf(doorSys);
}

std::string GameDir::RemoteNode(const std::string& node, const std::string& caller) const {
  Write(node + "/DOOR.SYS", RemoteDoorSys(caller));
  // The directory must already hold door.cfg and DOOR.SYS; both are only read, and the changed
  // copies go under the node's folder. Only the first line, the drop file's path, differs in the
  // node's door.cfg.
  std::vector<std::string> config = Lines(Read("door.cfg"));
  config.at(0) = node + "/DOOR.SYS";
  Write(node + "/door.cfg", WithCrlf(config));
  return node + "/door.cfg";
}

std::vector<std::string> GameDir::Leftovers() const {
  // The kept months' tables, "YYYY-MM.dat" and a further reset's
  // "YYYY-MM.N.dat", are data files too.
  static const std::regex kMonth("[0-9]{4}-[0-9]{2}(\\.[0-9]+)?\\.dat");
  // The whole name has to match and needs a digit: WORD12.TXT is a word list, WORDS.TXT a
  // leftover.
  static const std::regex kWordList("WORD[0-9]+\\.TXT");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    // Only a real directory called history is looked into. A plain file of that name, or another
    // directory, is reported by its own name. The result follows the directory's iteration order,
    // so callers that compare it should sort it.
    if (name == "history" && entry.is_directory()) {
      for (const auto& kept : fs::directory_iterator(entry.path())) {
        const std::string month = kept.path().filename().string();
        if (!std::regex_match(month, kMonth)) names.push_back(name + "/" + month);
      }
    } else if (kInstalled.count(name) == 0 && !std::regex_match(name, kWordList)) {
      names.push_back(name);
    }
  }
  return names;
}

// The exact copy is made first by the other constructor. The sample's lists are then deleted
// before the example set is laid over it, because overwriting replaces only files of the same name
// and would leave any further sample lists in play.
SampleGame::SampleGame() : SampleGame(SampleDir()) {
  for (const auto& entry : fs::directory_iterator(path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("WORD") && name.ends_with(".TXT")) fs::remove(entry.path());
  }
  fs::copy(ExampleDir(), path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

SampleGame::SampleGame(const std::string& from) {
  // The target is a fresh, empty directory, so nothing can clash and no overwrite option is
  // needed.
  fs::copy(from, path(), fs::copy_options::recursive);
}

}  // namespace tangloom::testing
