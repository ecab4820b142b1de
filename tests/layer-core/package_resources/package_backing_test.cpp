/*
 * Tests read_backing_range over a PackageBacking. It checks the bounds tests made before the
 * source is asked, the checks on what the source answers, and how source errors become messages.
 * It also checks the failure a backing records, which every later reader sees, and
 * exact_range_bytes, which copies only when it must. MemoryPackageSource counts reads and can be
 * scripted to answer with given ranges, pending states or errors.
 */
#include "layer-core/package_resources/package_backing.h"

#include <gtest/gtest.h>

#include "tests/layer-core/package_resources/memory_package_source.h"

namespace quib::package_backing_test {
namespace {

using test::MemoryPackageSource;

SharedBytes block_of(std::size_t size) {
  return std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{7});
}

// The largest single read is 8,388,608 bytes, so one byte more is refused. UINT64_MAX + 2
// overflows. A range of 11 bytes starting 10 before the end runs one byte past the backing. None
// of these reach the source.
TEST(PackageBacking, BoundsAreCheckedBeforeTheSourceIsAsked) {
  constexpr std::uint64_t kLength = 20'000'000;
  auto source = std::make_shared<MemoryPackageSource>(std::vector<std::uint8_t>(kLength, 1));
  PackageBacking backing(source, kLength);
  struct Case {
    std::uint64_t offset, length;
    const char* error;
  } cases[] = {
      {0, 8'388'609, "Package read exceeds bounded range"},
      {UINT64_MAX, 2, "Package range overflow"},
      {kLength - 10, 11, "Package range exceeds immutable backing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_backing_range(backing, c.offset, c.length).error(), c.error) << c.length;
  }
  EXPECT_EQ(source->reads, 0);

  // A read of exactly the largest size, ending exactly at the backing's length, is accepted.
  Result<OwnedByteRange> whole = read_backing_range(backing, kLength - 8'388'608, 8'388'608);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->bytes().size(), 8'388'608u);
}

TEST(PackageBacking, SourceAnswersAreChecked) {
  auto source = std::make_shared<MemoryPackageSource>(std::vector<std::uint8_t>(100, 1));
  PackageBacking backing(source, 100);

  // A 9-byte answer to a 10-byte request is refused.
  source->answer = OwnedByteRange{block_of(10), 0, 9, nullptr};
  EXPECT_EQ(read_backing_range(backing, 0, 10).error(), "Incomplete package range");
  // The range is right, but the block behind it is larger than the read limit, so it is refused.
  source->answer = OwnedByteRange{block_of(8'388'609), 0, 10, nullptr};
  EXPECT_EQ(read_backing_range(backing, 0, 10).error(),
            "Package range retains an oversized buffer");
  source->answer.reset();
  // A source with no bytes yet gives "Package bytes are pending".
  source->pending = true;
  EXPECT_EQ(read_backing_range(backing, 0, 10).error(), "Package bytes are pending");
  source->pending = false;
  struct Case {
    PackageReadError error;
    const char* text;
  } errors[] = {
      {std::string("Disk went away"), "Disk went away"},
      {MemoryBudgetError{MemoryBudgetError::Kind::NotFreeYet, ""},
       "Memory for the drawing is not free yet"},
      {MemoryBudgetError{MemoryBudgetError::Kind::LimitExceeded, ""},
       "The drawing exceeds the memory limit"},
  };
  for (const Case& c : errors) {
    source->error = c.error;
    EXPECT_EQ(read_backing_range(backing, 0, 10).error(), c.text);
  }
  // Source errors are the caller's to record; none of these became the backing's failure.
  EXPECT_FALSE(backing_failure(backing));
}

// The memory-limit message is returned but not kept as the backing's failure. The first other
// message is kept. Every later call to record a failure, and every read, then returns that kept
// message without asking the source.
TEST(PackageBacking, FirstRecordedFailureStaysForEveryReader) {
  auto source = std::make_shared<MemoryPackageSource>(std::vector<std::uint8_t>(100, 1));
  PackageBacking backing(source, 100);
  EXPECT_EQ(record_backing_failure(backing, "The drawing exceeds the memory limit"),
            "The drawing exceeds the memory limit");
  EXPECT_FALSE(backing_failure(backing));

  EXPECT_EQ(record_backing_failure(backing, "Opaque resource checksum failed"),
            "Opaque resource checksum failed");
  EXPECT_EQ(record_backing_failure(backing, "Other failure"), "Opaque resource checksum failed");
  EXPECT_EQ(record_backing_failure(backing, "The drawing exceeds the memory limit"),
            "Opaque resource checksum failed");
  EXPECT_EQ(read_backing_range(backing, 0, 10).error(), "Opaque resource checksum failed");
  // Oversized reads meet the recorded failure first as well.
  EXPECT_EQ(read_backing_range(backing, 0, 9'000'000).error(), "Opaque resource checksum failed");
  EXPECT_EQ(source->reads, 0);
}

// The source answers with bytes, but a failure recorded during the read takes their place.
TEST(PackageBacking, FailureRecordedDuringAReadWinsOverItsBytes) {
  auto source = std::make_shared<MemoryPackageSource>(std::vector<std::uint8_t>(100, 1));
  PackageBacking backing(source, 100);
  source->during_read = [&backing] { record_backing_failure(backing, "Tile read failed"); };
  EXPECT_EQ(read_backing_range(backing, 0, 10).error(), "Tile read failed");
  EXPECT_EQ(source->reads, 1);
}

// The block itself is returned only when the range covers the whole block and there is no holder.
// A shorter range, or any holder, gives a new block of exactly end - start bytes.
TEST(PackageBacking, ExactRangeBytesCopiesOnlyWhatItMustKeep) {
  SharedBytes block = block_of(16);
  EXPECT_EQ(exact_range_bytes({block, 0, 16, nullptr}), block);

  struct Case {
    std::uint64_t start, end;
    std::shared_ptr<const void> holder;
  } copied[] = {{0, 15, nullptr}, {1, 16, nullptr}, {0, 16, std::make_shared<int>(1)}};
  for (const Case& c : copied) {
    SharedBytes bytes = exact_range_bytes({block, c.start, c.end, c.holder});
    EXPECT_NE(bytes, block);
    EXPECT_EQ(bytes->size(), c.end - c.start);
  }
}

}  // namespace
}  // namespace quib::package_backing_test
