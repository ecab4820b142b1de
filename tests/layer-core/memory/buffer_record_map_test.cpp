/*
 * Checks that BufferRecordMap keeps one record per key across 20,000 keys. The first report of a
 * key returns true and adds a record, and each later report returns false and updates that record.
 * Iteration follows the order of first reports.
 */
#include "layer-core/memory/buffer_record_map.h"

#include <gtest/gtest.h>

namespace quib::buffer_record_map_test {
namespace {

TEST(BufferRecordMap, KeepsOneRecordPerKeyThroughGrowth) {
  // Page-aligned identities under every kind: keys that differ only in high or low bits.
  constexpr std::uint64_t kKeys = 20000;
  auto key = [](std::uint64_t i) {
    return BufferKey{static_cast<BufferKind>(i % 6), (i / 6) << 12};
  };
  BufferRecordMap map;
  for (std::uint64_t i = 0; i < kKeys; ++i) EXPECT_TRUE(map.report(key(i), i, false));
  // Odd i reports i + 1 bytes; even i reports 0, and the record keeps its first figure of i. The
  // mark becomes i % 3 == 0.
  for (std::uint64_t i = 0; i < kKeys; ++i) EXPECT_FALSE(map.report(key(i), i % 2 ? i + 1 : 0, i % 3 == 0));
  ASSERT_EQ(map.size(), kKeys);
  std::uint64_t i = 0;
  for (const auto& [entry_key, record] : map) {
    ASSERT_EQ(entry_key, key(i)) << "records stay in the order they were first reported";
    EXPECT_EQ(record.bytes, i % 2 ? i + 1 : i);
    EXPECT_EQ(record.marked, i % 3 == 0);
    ++i;
  }
  EXPECT_EQ(map.find({BufferKind::TileBuffer, 1}), nullptr);
  EXPECT_EQ(BufferRecordMap().find({BufferKind::TileBuffer, 0}), nullptr);
}

}  // namespace
}  // namespace quib::buffer_record_map_test
