// A trail list against a plain list doing the same appends and drops: whatever the steady
// length, also across the moves back to the start of its buffer and past a full buffer.
#include <gtest/gtest.h>

#include <cstddef>
#include <deque>

#include "particles/trail_list.h"

namespace kaleidra {
namespace {

void expect_same(const TrailList<int>& list, const std::deque<int>& plain, int step) {
  ASSERT_EQ(list.size(), plain.size()) << "step " << step;
  ASSERT_EQ(list.empty(), plain.empty()) << "step " << step;
  if (plain.empty()) return;
  EXPECT_EQ(list.front(), plain.front()) << "step " << step;
  EXPECT_EQ(list.back(), plain.back()) << "step " << step;
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(list[i], plain[i]) << "step " << step << " entry " << i;
  ASSERT_EQ(list.data() + list.size(), list.end());
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(list.data()[i], plain[i]) << "step " << step;
}

// Appended each step and, past the limit, the oldest dropped, as a particle's step does; the
// steps go on over several lengths of the buffer.
TEST(TrailList, KeepsTheNewestEntriesOldestFirstAtEveryLimit) {
  for (const std::size_t limit : {std::size_t{1}, std::size_t{100}, std::size_t{120}, std::size_t{200},
                                  TRAIL_BUFFER_LENGTH - 1}) {
    SCOPED_TRACE(limit);
    TrailList<int> list;
    std::deque<int> plain;
    for (int step = 0; step < 3 * static_cast<int>(TRAIL_BUFFER_LENGTH) + 7; ++step) {
      list.push_back(step);
      plain.push_back(step);
      if (list.size() > limit) {
        list.pop_front();
        plain.pop_front();
      }
      expect_same(list, plain, step);
      if (HasFatalFailure()) return;
    }
  }
}

// A list that is never trimmed keeps every entry up to its buffer's length; beyond that each
// push drops the oldest rather than writing past the buffer.
TEST(TrailList, AFullBufferDropsItsOldestOnAPush) {
  TrailList<int> list;
  std::deque<int> plain;
  for (int step = 0; step < 2 * static_cast<int>(TRAIL_BUFFER_LENGTH); ++step) {
    list.push_back(step);
    plain.push_back(step);
    if (plain.size() > TRAIL_BUFFER_LENGTH) plain.pop_front();
    expect_same(list, plain, step);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(list.size(), TRAIL_BUFFER_LENGTH);
  EXPECT_EQ(list.front(), static_cast<int>(TRAIL_BUFFER_LENGTH));
}

TEST(TrailList, ClearStartsAgainAndEqualityIsByEntries) {
  TrailList<int> a, b;
  for (int v = 0; v < 300; ++v) {
    a.push_back(v);
    if (a.size() > 100) a.pop_front();
  }
  for (int v = 200; v < 300; ++v) b.push_back(v);
  EXPECT_TRUE(a == b) << "the same entries at different places in their buffers";
  b.back() = 7;
  EXPECT_FALSE(a == b);
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.size(), 0u);
  a.pop_front();  // nothing to drop
  EXPECT_TRUE(a.empty());
  a.push_back(5);
  expect_same(a, {5}, 0);
}

}  // namespace
}  // namespace kaleidra
