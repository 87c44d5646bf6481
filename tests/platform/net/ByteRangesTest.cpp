#include "platform/net/ByteRanges.h"

#include <gtest/gtest.h>

namespace {

using net::ByteRanges;
using Outcome = ByteRanges::Outcome;

TEST(ByteRangesTest, ParsesTheHttpFormsAgainstTheFileSize) {
  struct Case {
    const char* header;
    uint64_t size;
    Outcome outcome;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
  } cases[] = {
      {"bytes=0-99", 1000, Outcome::Ranges, {{0, 99}}},
      {"bytes=990-2000", 1000, Outcome::Ranges, {{990, 999}}},
      {"bytes=500-", 1000, Outcome::Ranges, {{500, 999}}},
      {"bytes=-100", 1000, Outcome::Ranges, {{900, 999}}},
      {"bytes=-5000", 1000, Outcome::Ranges, {{0, 999}}},
      {"bytes=0-9, 20-29", 1000, Outcome::Ranges, {{0, 9}, {20, 29}}},
      {"BYTES = 20-29,0-9", 1000, Outcome::Ranges, {{20, 29}, {0, 9}}},
      {"bytes=0-9,2000-3000", 1000, Outcome::Ranges, {{0, 9}}},  // the unsatisfiable item is dropped
      {"bytes=3000000000-3000000099", 4000000000ull, Outcome::Ranges, {{3000000000ull, 3000000099ull}}},
      {"bytes=1000-", 1000, Outcome::Unsatisfiable, {}},
      {"bytes=5000-6000,7000-", 1000, Outcome::Unsatisfiable, {}},
      {"bytes=-0", 1000, Outcome::Unsatisfiable, {}},
      {"bytes=0-9,5-20", 1000, Outcome::Whole, {}},  // overlapping
      {"bytes=9-0", 1000, Outcome::Whole, {}},
      {"bytes=a-b", 1000, Outcome::Whole, {}},
      {"bytes=-1-2", 1000, Outcome::Whole, {}},
      {"items=0-9", 1000, Outcome::Whole, {}},
      {"bytes=", 1000, Outcome::Whole, {}},
      {"bytes=0-99999999999999999999999", 1000, Outcome::Whole, {}},
  };
  for (const auto& c : cases) {
    const ByteRanges r = ByteRanges::parse(c.header, c.size);
    EXPECT_EQ(r.outcome, c.outcome) << c.header;
    if (r.outcome != Outcome::Ranges) continue;
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (const auto& x : r.ranges) got.emplace_back(x.first, x.last);
    EXPECT_EQ(got, c.ranges) << c.header;
  }
}

TEST(ByteRangesTest, TooManyRangesAskForTheWholeFile) {
  auto header = [](size_t count) {
    std::string h = "bytes=";
    for (size_t i = 0; i < count; ++i) h += (i ? "," : "") + std::to_string(2 * i) + "-" + std::to_string(2 * i);
    return h;
  };
  EXPECT_EQ(ByteRanges::parse(header(ByteRanges::kMaxRanges), 100000).outcome, Outcome::Ranges);
  EXPECT_EQ(ByteRanges::parse(header(ByteRanges::kMaxRanges), 100000).ranges.size(), ByteRanges::kMaxRanges);
  EXPECT_EQ(ByteRanges::parse(header(ByteRanges::kMaxRanges + 1), 100000).outcome, Outcome::Whole);
  EXPECT_EQ(ByteRanges::parse(header(16000), 100000).outcome, Outcome::Whole);
  // Items past the end do not count: they are dropped first.
  EXPECT_EQ(ByteRanges::parse(header(16000), 3).outcome, Outcome::Ranges);
}

}  // namespace
