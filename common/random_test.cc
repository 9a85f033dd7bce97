// SPDX-License-Identifier: MIT
#include "common/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tangloom {
namespace {

// Advances the caller's generator by n values, so a second call continues the sequence.
std::vector<double> First(Random& r, int n) {
  std::vector<double> values;
  for (int i = 0; i < n; ++i) values.push_back(r.Next());
  return values;
}

TEST(Random, FixedInitialState) {
  Random a, b;
  EXPECT_EQ(First(a, 10), First(b, 10));
}

TEST(Random, SeedIsDeterministic) {
  Random a, b;
  // Seed replaces the whole state, so the draw that b makes first must leave no trace.
  a.Seed(43200.25);
  b.Next();  // the earlier state does not matter
  b.Seed(43200.25);
  EXPECT_EQ(First(a, 10), First(b, 10));
}

TEST(Random, DifferentSeedsDifferentSequences) {
  // Seeds as close as 43200.25 and 43200.2500001 must part as well; Seed mixes all the bits of the
  // double, not only its whole seconds.
  const double seeds[] = {0, 1, 43200.25, 43200.26, 43200.2500001, 86399.99};
  std::vector<std::vector<double>> sequences;
  for (double s : seeds) {
    Random r;
    r.Seed(s);
    sequences.push_back(First(r, 4));
  }
  Random unseeded;
  // The unseeded start joins the comparison, so no seed in the list may lead back to it.
  sequences.push_back(First(unseeded, 4));
  for (size_t i = 0; i < sequences.size(); ++i) {
    for (size_t j = i + 1; j < sequences.size(); ++j) EXPECT_NE(sequences[i], sequences[j]);
  }
}

TEST(Random, ValuesInUnitInterval) {
  Random r;
  r.Seed(1234.5);
  double sum = 0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    double v = r.Next();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    sum += v;
  }
  // The mean of 100000 uniform values has a standard error of about 0.0009, well inside 0.01; the
  // fixed seed makes every run the same.
  EXPECT_NEAR(sum / n, 0.5, 0.01);
}

TEST(Random, DrawIsIntegerPartPlusOne) {
  Random a, b;
  a.Seed(777.125);
  b.Seed(777.125);
  std::vector<int> counts(11);
  for (int i = 0; i < 20000; ++i) {
    int d = a.Draw(10);
    // Holds only while Draw takes exactly one value per call, which keeps a and b in step.
    EXPECT_EQ(d, static_cast<int>(b.Next() * 10) + 1);
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 10);
    ++counts[d];
  }
  // About 2000 of the 20000 draws are expected for each number.
  for (int k = 1; k <= 10; ++k) EXPECT_GT(counts[k], 1500) << k;
}

TEST(Random, DrawEdgeCases) {
  Random r;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(r.Draw(1), 1);
    // Without a positive range Draw answers 1, yet still uses up a value.
    EXPECT_EQ(r.Draw(0), 1);
    EXPECT_EQ(r.Draw(-5), 1);
    int big = r.Draw(INT_MAX);
    EXPECT_GE(big, 1);
    EXPECT_LE(big, INT_MAX);
  }
}

}  // namespace
}  // namespace tangloom
