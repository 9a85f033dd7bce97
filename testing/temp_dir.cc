// SPDX-License-Identifier: MIT
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tangloom::testing {

namespace fs = std::filesystem;

// Makes uniquely named directories for tests, deletes them with their owners, and reads and writes
// whole files as raw bytes. The members build a full path and hand it to the free functions, which
// report failure by throwing, or by nullopt from ReadFileIfThere. TempWorkDir also moves the
// process into its directory.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tangloom-test-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, so it needs the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
  WriteFile(File(name), bytes);
}

std::string TempDir::Read(const std::string& name) const {
  return ReadFile(File(name));
}

bool TempDir::Exists(const std::string& name) const {
  return fs::exists(File(name));
}

TempWorkDir::TempWorkDir() : previous_(fs::current_path().string()) {
  fs::current_path(path());
}

// Runs before the base destructor, so the process has left the directory when that is deleted.
TempWorkDir::~TempWorkDir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::optional<std::string> bytes = ReadFileIfThere(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return *std::move(bytes);
}

std::optional<std::string> ReadFileIfThere(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string, not nullopt.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const fs::path file = path;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write also shows up here, since the stream keeps its error state.
  if (!out.flush()) throw std::runtime_error("cannot write test file " + file.string());
}

}  // namespace tangloom::testing
