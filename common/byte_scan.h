// SPDX-License-Identifier: MIT
// The byte classes the data files' readers look for, told for many bytes at
// a time: with SSE2 where the compiler offers it, else by a portable twin
// that gives the same results. The choice between them is made at the end of
// this file and nowhere else.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tangloom::scan {

/// The classes of 64 bytes: bit i stands for byte i.
struct Masks64 {
  uint64_t quotes = 0;    // '"'
  uint64_t controls = 0;  // 0-31 and DEL (the CR and LF among them)
  uint64_t lineEnds = 0;  // LF
  uint64_t returns = 0;   // CR
  uint64_t commas = 0;    // ','
};

namespace portable {

struct Classifier {
  Masks64 operator()(const char* p) const;
};

inline Masks64 Classifier::operator()(const char* p) const {
  Masks64 m;
  for (int i = 0; i < 64; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    const uint64_t bit = uint64_t{1} << i;
    if (b == '"') m.quotes |= bit;
    if (b <= 31 || b == 127) m.controls |= bit;
    if (b == '\n') m.lineEnds |= bit;
    if (b == '\r') m.returns |= bit;
    if (b == ',') m.commas |= bit;
  }
  return m;
}

// Eight bytes at a time. Each test flags its first byte exactly (a borrow
// can only mark bytes after a true one), so the lowest flag is right.
template <bool controls>
const char* FindStop(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = kOnes << 7;
  for (; p < end; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t q = word ^ (kOnes * '"');
    uint64_t found = (q - kOnes) & ~q & kHigh;
    if constexpr (controls) {
      const uint64_t d = word ^ (kOnes * 127);
      found |= ((d - kOnes) & ~d & kHigh) | ((word - kOnes * 32) & ~word & kHigh);
    }
    if (found != 0) {
      const char* at = p + __builtin_ctzll(found) / 8;
      return at < end ? at : nullptr;
    }
  }
  return nullptr;
}

}  // namespace portable

#if defined(__SSE2__)
namespace sse2 {

[[gnu::always_inline]] inline uint64_t Bits(__m128i hits, int k) {
  return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits))} << (16 * k);
}

[[gnu::always_inline]] inline __m128i Controls(__m128i x, __m128i below, __m128i del) {
  return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, below), x), _mm_cmpeq_epi8(x, del));
}

// The constants made once for a whole scan (an unoptimised build would make
// them anew for every 16 bytes).
struct Classifier {
  __m128i quote = _mm_set1_epi8('"');
  __m128i below = _mm_set1_epi8(31);
  __m128i del = _mm_set1_epi8(127);
  __m128i lf = _mm_set1_epi8('\n');
  __m128i cr = _mm_set1_epi8('\r');
  __m128i comma = _mm_set1_epi8(',');

  [[gnu::always_inline]] Masks64 operator()(const char* p) const {
    Masks64 m;
    for (int k = 0; k < 4; ++k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      m.quotes |= Bits(_mm_cmpeq_epi8(x, quote), k);
      m.controls |= Bits(Controls(x, below, del), k);
      m.lineEnds |= Bits(_mm_cmpeq_epi8(x, lf), k);
      m.returns |= Bits(_mm_cmpeq_epi8(x, cr), k);
      m.commas |= Bits(_mm_cmpeq_epi8(x, comma), k);
    }
    return m;
  }
};

template <bool controls>
const char* FindStop(const char* p, const char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i below = _mm_set1_epi8(31);
  const __m128i del = _mm_set1_epi8(127);
  for (; p < end; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_cmpeq_epi8(x, quote);
    if constexpr (controls) hit = _mm_or_si128(hit, Controls(x, below, del));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) {
      const char* at = p + __builtin_ctz(mask);
      return at < end ? at : nullptr;
    }
  }
  return nullptr;
}

}  // namespace sse2
namespace chosen = sse2;
#else
namespace chosen = portable;
#endif

/// Tells the classes of the 64 bytes from `p` (all of them are read):
///   const Classifier classify;  ...  Masks64 m = classify(p);
using Classifier = chosen::Classifier;

/// The first double quote in [p, end) (with `controls`, the first double
/// quote, control byte or DEL), or nullptr. Reads up to 15 bytes past `end`.
template <bool controls>
const char* FindStop(const char* p, const char* end) {
  return chosen::FindStop<controls>(p, end);
}

}  // namespace tangloom::scan
