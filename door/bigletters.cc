// SPDX-License-Identifier: MIT
// The big "ERROR!" of the error notices, drawn from the PC's 8 x 8 shapes.
#include <cstdint>
#include <string>

#include "door/errors.h"
#include "platform/screen.h"

namespace tangloom {

namespace {

using Glyph = uint8_t[8];  // one byte per row, the leftmost pixel in the top bit

constexpr Glyph kE = {0xFE, 0x62, 0x68, 0x78, 0x68, 0x62, 0xFE, 0x00};
constexpr Glyph kR = {0xFC, 0x66, 0x66, 0x7C, 0x6C, 0x66, 0xE6, 0x00};
constexpr Glyph kO = {0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x00};
constexpr Glyph kBang = {0x30, 0x78, 0x78, 0x30, 0x30, 0x00, 0x30, 0x00};
constexpr const Glyph* kWord[] = {&kE, &kR, &kR, &kO, &kR, &kBang};

constexpr char kFullBlock = static_cast<char>(219);
constexpr int kLightRed = 12;

}  // namespace

void DrawBigError(Screen& screen, int row, int col) {
  screen.SetColour(kLightRed, 0);
  for (int y = 0; y < 8; ++y) {
    std::string cells;
    for (const Glyph* glyph : kWord) {
      for (int x = 0; x < 8; ++x) cells += ((*glyph)[y] & (0x80 >> x)) ? kFullBlock : ' ';
    }
    screen.MoveCursor(row + y, col);
    screen.Write(cells);
  }
  screen.MoveCursor(row + 8, 1);
}

}  // namespace tangloom
