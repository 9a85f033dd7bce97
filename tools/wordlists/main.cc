// SPDX-License-Identifier: MIT
// tangloom-wordlists WORDNET_DIR CONFIG_DIR OUTPUT_DIR: writes the word lists,
// tangloom.cat and their README into OUTPUT_DIR.
#include <cstdio>
#include <exception>
#include <string>

#include "common/files.h"
#include "tools/wordlists/word_lists.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WORDNET_DIR CONFIG_DIR OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  try {
    std::string output = argv[3];
    for (const auto& [name, bytes] :
         tangloom::wordlists::Generate(argv[1], argv[2], tangloom::wordlists::Options{})) {
      tangloom::ReplaceFile(output + "/" + name, bytes);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
