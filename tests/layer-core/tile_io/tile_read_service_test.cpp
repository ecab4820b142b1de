/*
 * Tests the tile read scheduler through a fake range reader whose byte at each position is
 * source_byte(position). ReadFixture wires a budget, a manual executor, the fake reader and one
 * source, and runs the first job by hand. After that, each job runs only when a test calls
 * run_tile_job or run_all. The tests check range limits, size classes, and how results are pinned,
 * cached and shared. They also cover waiter counts, lasting and passing failures, and check-value
 * conflicts. The rest cover release and idle eviction, admission against the budget grant, buffer
 * reuse, and reading storage cells through tile_owned_bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "layer-core/raster_storage/tile_storage_cell.h"
#include "layer-core/tile_io/backing_tile_source.h"
#include "layer-core/tile_io/tile_read_request.h"
#include "layer-core/tile_io/tile_read_scheduler.h"
#include "layer-core/tile_io/tile_read_source.h"
#include "layer-core/tile_io/tile_size_class.h"
#include "tests/layer-core/memory/budget_with_limit.h"
#include "tests/layer-core/package_resources/memory_package_source.h"
#include "tests/layer-core/tile_io/tile_read_fakes.h"
#include "tests/support/case_row.h"

namespace quib::tile_read_service_test {
namespace {

using test::InlineExecutor;
using test::ManualExecutor;
using test::source_byte;
using test::TestRangeReader;

// The longest read the tests expect to succeed; one byte more is refused.
constexpr std::uint64_t kMaxRead = 8'388'608;
// 100 bytes past kMaxRead, so a full-length read at offset 100 ends exactly at the source's end,
// and one at 101 overruns by a byte.
constexpr std::uint64_t kSourceLen = kMaxRead + 100;

// A scheduler with one test source. Its jobs wait for the test to run them, and it has
// had one job already, so the budget has planned the cache's grant.
struct ReadFixture {
  explicit ReadFixture(std::uint64_t budget_limit = std::uint64_t{1} << 30)
      : budget(testing::budget_with_limit(budget_limit)) {}
  // Queued jobs hold the scheduler, which holds the executor; releasing the source queues
  // one more.
  ~ReadFixture() {
    // Releasing the source queues one more job that holds the scheduler. Clearing afterwards drops
    // that job too; clearing first would leave it holding the scheduler and so the executor.
    source.reset();
    executor->clear();
  }

  void start() {
    scheduler = new_tile_read_scheduler(budget, executor);
    source = new_tile_read_source(reader, scheduler, kSourceLen);
    // The manual executor only keeps the job, so it is run here by hand.
    run_tile_job(scheduler);
  }
  TileReadKey key(std::uint64_t offset, std::uint64_t length) const {
    return {source->source_id(), offset, length};
  }
  // nullopt means the scheduler holds no entry for the key. Tests use this to see eviction and
  // failures that leave no entry.
  std::optional<TileReadState> state(std::uint64_t offset, std::uint64_t length) const {
    std::optional<TileReadEntryView> view = scheduler->entry_view(key(offset, length));
    if (!view) return std::nullopt;
    return view->state;
  }

  std::shared_ptr<MemoryBudget> budget;
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
  std::shared_ptr<TestRangeReader> reader = std::make_shared<TestRangeReader>();
  std::shared_ptr<TileReadScheduler> scheduler;
  std::shared_ptr<TileReadSource> source;
};

// ASSERT and FAIL return only from this helper, so the caller keeps running. The byte loop stops
// at the first wrong byte.
void expect_source_bytes(const OwnedByteRange& range, std::uint64_t offset, std::uint64_t length) {
  ASSERT_TRUE(range.in_bounds());
  ASSERT_EQ(range.end - range.start, length);
  std::span<const std::uint8_t> bytes = range.bytes();
  for (std::uint64_t i = 0; i < length; ++i) {
    if (bytes[i] != source_byte(offset + i)) FAIL() << "byte " << i << " of the range at " << offset;
  }
}

TEST(TileReadRange, RangeAndResultBoundsAreCheckedBeforeAnyRead) {
  // Used as an offset, offset plus length wraps past the top of uint64; the case expects a
  // refusal, not a wrapped read.
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t offset, length;
    std::optional<TileResultBounds> bounds;
    const char* error;
  } cases[] = {
      {0, kMaxRead, std::nullopt, nullptr},
      {100, kMaxRead, std::nullopt, nullptr},
      {0, kMaxRead + 1, std::nullopt, "Tile read exceeds backing"},
      {101, kMaxRead, std::nullopt, "Tile read exceeds backing"},
      {kAll, 2, std::nullopt, "Tile read exceeds backing"},
      {0, 10, TileResultBounds{0, 10, true}, "Tile result exceeds bounded range"},
      {0, 10, TileResultBounds{11, 10, false}, "Tile result exceeds bounded range"},
      {0, 10, TileResultBounds{0, kMaxRead + 1, false}, "Tile result exceeds bounded range"},
      {0, 10, TileResultBounds{0, kMaxRead, false}, nullptr},
  };
  ReadFixture fixture;
  fixture.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    // Set for every case; nullopt makes the reader answer {length, length, false}.
    fixture.reader->bounds = c.bounds;
    // Taken before the read, so an unchanged count after a refused case shows no read was ever
    // started.
    int starts = fixture.reader->starts;
    Result<OwnedByteRange> range = read_tile_range(*fixture.source, c.offset, c.length, false, 0);
    if (c.error) {
      EXPECT_EQ(range.error(), c.error);
      EXPECT_EQ(fixture.reader->starts, starts);
    } else {
      ASSERT_TRUE(range) << range.error();
      expect_source_bytes(*range, c.offset, c.length);
    }
  }
}

TEST(TileReadRange, SizeClassesHaveEightStepsPerDoubling) {
  struct Case {
    std::uint64_t bytes, size_class;
  } cases[] = {{1, 4096}, {4096, 4096}, {4097, 5120}, {8193, 10240}, {1'000'000, 1'048'576}, {kMaxRead, kMaxRead}};
  // The cases expect a floor of 4096, powers of two kept as they are, and 4097 and 8193 rounded up
  // to 5120 and 10240. kMaxRead is its own class.
  for (const Case& c : cases) EXPECT_EQ(tile_size_class(c.bytes), c.size_class) << c.bytes;
}

TEST(TileReadRange, AResultStaysPinnedWhileHeldAndCachedAfterTheLastWithdrawal) {
  ReadFixture fixture;
  fixture.start();
  std::optional<TileReadRequest> request = request_tile_read(*fixture.source, 5000, 1000, false, 0).value();
  std::optional<OwnedByteRange> range = request->wait().value();
  expect_source_bytes(*range, 5000, 1000);
  EXPECT_NE(range->holder, nullptr);
  // While the returned range lives, the entry counts one pin and all 1000 bytes are pinned.
  EXPECT_EQ(fixture.scheduler->entry_view(fixture.key(5000, 1000))->pins, 1u);
  EXPECT_EQ(fixture.scheduler->figures().pinned, 1000u);

  range.reset();
  // The request still waits on the entry, so its bytes stay pinned.
  EXPECT_EQ(fixture.scheduler->entry_view(fixture.key(5000, 1000))->pins, 0u);
  EXPECT_EQ(fixture.scheduler->figures().pinned, 1000u);

  request.reset();
  TileReadFigures figures = fixture.scheduler->figures();
  EXPECT_EQ(figures.pinned, 0u);
  EXPECT_EQ(figures.resident, 1000u);
  EXPECT_EQ(fixture.state(5000, 1000), TileReadState::Done);
  // The owner's published report carries the same figures.
  OwnerFigures reported = fixture.scheduler->owner().report().read()->figures;
  EXPECT_EQ(reported.usage, 1000u);
  EXPECT_EQ(reported.held, 0u);
  EXPECT_EQ(reported.wanted, 33'554'432u);

  // A later request finds the cached result without reading again.
  Result<OwnedByteRange> again = read_tile_range(*fixture.source, 5000, 1000, false, 0);
  ASSERT_TRUE(again);
  expect_source_bytes(*again, 5000, 1000);
  // Still one start: the second read was served from the cached entry.
  EXPECT_EQ(fixture.reader->starts, 1);
}

TEST(TileReadRange, RequestsForOneKeyShareOneReadAndOneBuffer) {
  ReadFixture fixture;
  fixture.start();
  std::optional<TileReadRequest> second;
  // on_start runs inside start_read before the inline read finishes, so this request arrives while
  // the first read is in flight.
  fixture.reader->on_start = [&] { second.emplace(request_tile_read(*fixture.source, 64, 4096, false, 0).value()); };
  Result<OwnedByteRange> first = read_tile_range(*fixture.source, 64, 4096, false, 0);
  // Cleared so later reads do not issue requests from inside the reader.
  fixture.reader->on_start = nullptr;
  ASSERT_TRUE(first && second);
  Result<OwnedByteRange> other = second->wait();
  ASSERT_TRUE(other);
  // Equal buffers show both requests were served by the single read.
  EXPECT_EQ(first->buffer, other->buffer);
  EXPECT_EQ(fixture.reader->starts, 1);
  expect_source_bytes(*other, 64, 4096);
}

TEST(TileReadRange, AWithdrawnRequestLeavesNoWaiter) {
  ReadFixture fixture;
  fixture.start();
  // Held reads wait for finish_held, which keeps the first request's entry in flight.
  fixture.reader->defer = true;
  Result<OwnedByteRange> waited;
  std::thread reader([&] { waited = read_tile_range(*fixture.source, 0, 300, false, 0); });
  while (fixture.reader->starts == 0) std::this_thread::yield();
  {
    TileReadRequest withdrawn = request_tile_read(*fixture.source, 0, 300, false, 0).value();
    // The reader thread's blocked request and this one both wait on the same entry.
    EXPECT_EQ(fixture.scheduler->entry_view(fixture.key(0, 300))->waiters, 2u);
  }
  EXPECT_EQ(fixture.scheduler->entry_view(fixture.key(0, 300))->waiters, 1u);
  while (fixture.reader->finish_held() == 0) std::this_thread::yield();
  reader.join();
  ASSERT_TRUE(waited);
  expect_source_bytes(*waited, 0, 300);
  EXPECT_EQ(fixture.scheduler->entry_view(fixture.key(0, 300))->waiters, 0u);
}

TEST(TileReadRange, OnlyTheTwoLastingFailuresStayWithTheirEntry) {
  struct Case {
    const char* text;
    bool lasting;
  } cases[] = {
      {"Package tile is malformed", true},
      {"Recovery resource checksum failed", true},
      {"Package bytes are pending", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReadFixture fixture;
    fixture.start();
    // The scripted text answers the next start_read as a failure.
    fixture.reader->failures = {c.text};
    EXPECT_EQ(read_tile_range(*fixture.source, 10, 20, false, 0).error(), c.text);
    EXPECT_EQ(fixture.state(10, 20), c.lasting ? std::optional(TileReadState::Failed) : std::nullopt);
    // No case leaves bytes pinned or resident.
    EXPECT_EQ(fixture.scheduler->figures().pinned, 0u);
    EXPECT_EQ(fixture.scheduler->figures().resident, 0u);
    Result<OwnedByteRange> again = read_tile_range(*fixture.source, 10, 20, false, 0);
    if (c.lasting) {
      EXPECT_EQ(again.error(), c.text);
      // A lasting failure is answered again from its Failed entry without a new read.
      EXPECT_EQ(fixture.reader->starts, 1);
    } else {
      ASSERT_TRUE(again) << again.error();
      expect_source_bytes(*again, 10, 20);
      // The passing failure left no entry, so the second read starts afresh and succeeds.
      EXPECT_EQ(fixture.reader->starts, 2);
    }
  }
}

TEST(TileReadRange, SessionReadsMustAgreeOnTheCheckValue) {
  ReadFixture fixture;
  fixture.start();
  struct Case {
    std::uint64_t offset;
    bool session_store;
    std::uint32_t check_value;
    bool conflict;
  } cases[] = {
      {0, true, 7, false},   // creates the entry
      {0, true, 7, false},
      {0, true, 8, true},
      {0, false, 0, false},  // a backed read compares nothing
      {100, false, 0, false},
      {100, true, 7, true},  // the entry was made by a backed read
  };
  // Keeps each returned range, and so its pin, alive until the test ends.
  std::vector<OwnedByteRange> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    Result<OwnedByteRange> range = read_tile_range(*fixture.source, c.offset, 50, c.session_store, c.check_value);
    if (c.conflict) {
      EXPECT_EQ(range.error(), "Conflicting immutable range checksum");
    } else {
      ASSERT_TRUE(range) << range.error();
      kept.push_back(*range);
    }
  }
  // Only two reads for six requests: one per offset, with the others served from or refused at the
  // existing entry.
  EXPECT_EQ(fixture.reader->starts, 2);
}

TEST(TileReadRange, AReleasedSourceIsQueuedOnceAndItsIdleEntriesEvicted) {
  ReadFixture fixture;
  fixture.start();
  auto other_reader = std::make_shared<TestRangeReader>();
  auto other = new_tile_read_source(other_reader, fixture.scheduler, 1000);
  auto idle = new_tile_read_source(other_reader, fixture.scheduler, 1000);
  ASSERT_TRUE(read_tile_range(*fixture.source, 0, 100, false, 0));
  OwnedByteRange held = read_tile_range(*fixture.source, 100, 100, false, 0).value();
  ASSERT_TRUE(read_tile_range(*other, 0, 100, false, 0));
  ASSERT_TRUE(read_tile_range(*idle, 0, 100, false, 0));
  // Marks the second source idle so the job evicts its entries even though the source is still
  // held.
  idle->idle_mark()->store(true);
  // Drops the jobs the earlier reads queued, so the push count taken next reflects only the
  // release.
  fixture.executor->clear();
  int pushes = fixture.executor->pushes();
  TileReadKey released_key = fixture.key(0, 100);
  TileReadKey held_key = fixture.key(100, 100);

  fixture.source.reset();
  EXPECT_EQ(fixture.executor->pushes(), pushes + 1);
  // Queued already: another reason to run a job does not queue it again.
  { TileReadRequest request = request_tile_read(*other, 500, 10, false, 0).value(); }
  EXPECT_EQ(fixture.executor->pushes(), pushes + 1);

  fixture.executor->run_all();
  // The released source's unheld entry is gone, as is the idle source's entry.
  EXPECT_EQ(fixture.scheduler->entry_view(released_key), std::nullopt);
  EXPECT_EQ(fixture.scheduler->entry_view({idle->source_id(), 0, 100}), std::nullopt);
  // Pinned and live, not idle, entries stay.
  EXPECT_EQ(fixture.scheduler->entry_view(held_key)->state, TileReadState::Done);
  EXPECT_EQ(fixture.scheduler->entry_view({other->source_id(), 0, 100})->state, TileReadState::Done);
  expect_source_bytes(held, 100, 100);
}

TEST(TileReadRange, AdmissionWaitsForTheGrantUnlessAReaderIsBlocked) {
  constexpr std::uint64_t kMiB = 1 << 20;
  ReadFixture fixture(384 * kMiB);
  std::shared_ptr<MemoryOwner> document = register_memory_owner(fixture.budget, 7, 0, std::nullopt);
  // Another owner holds 383 of the budget's 384 MiB.
  update_owner_usage(*document, OwnerFigures{.usage = 383 * kMiB, .held = 383 * kMiB});
  fixture.start();
  // The cache owner is left a grant of 1 MiB.
  EXPECT_EQ(fixture.scheduler->owner().grant(), kMiB);

  struct Case {
    std::uint64_t length;
    TileReadState after_job;
  } cases[] = {{kMiB / 2, TileReadState::Done}, {2 * kMiB, TileReadState::Queued}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TileReadRequest request = request_tile_read(*fixture.source, 0, c.length, false, 0).value();
    run_tile_job(fixture.scheduler);
    // Half a MiB is admitted by the job and finishes. 2 MiB exceeds the grant, so it stays Queued.
    EXPECT_EQ(fixture.state(0, c.length), c.after_job);
    // A blocked reader is admitted whatever the grant.
    Result<OwnedByteRange> range = request.wait();
    ASSERT_TRUE(range) << range.error();
    expect_source_bytes(*range, 0, c.length);
  }
}

TEST(TileReadRange, AnEvictedBufferOfTheSameSizeClassIsReadIntoAgain) {
  constexpr std::uint64_t kMiB = 1 << 20;
  ReadFixture fixture(384 * kMiB);
  std::shared_ptr<MemoryOwner> document = register_memory_owner(fixture.budget, 7, 0, std::nullopt);
  update_owner_usage(*document, OwnerFigures{.usage = 383 * kMiB, .held = 383 * kMiB});
  fixture.start();
  constexpr std::uint64_t kLength = 600'000;
  // The reader reports a result as large as the size class, so each result fills its whole buffer
  // class.
  fixture.reader->size = tile_size_class(kLength);
  ASSERT_TRUE(read_tile_range(*fixture.source, 0, kLength, false, 0));
  EXPECT_EQ(fixture.state(0, kLength), TileReadState::Done);

  // Within a grant of 1 MiB the second result only fits once the first is evicted, and the
  // buffer that eviction frees is handed to the second read.
  Result<OwnedByteRange> second = read_tile_range(*fixture.source, kLength, kLength, false, 0);
  ASSERT_TRUE(second);
  expect_source_bytes(*second, kLength, kLength);
  EXPECT_EQ(fixture.state(0, kLength), std::nullopt);
  // finish_read counts a buffer as reused when the byte just past the result still holds the tail
  // mark from an earlier fill. Two results of 600,000 bytes exceed the 1 MiB grant, so the first
  // is evicted and its buffer reused.
  EXPECT_EQ(fixture.reader->reused_buffers, 1);
}

TEST(TileOwnedBytes, SessionStoreTilesAreReadAtTheirRecordedLocation) {
  ReadFixture fixture;
  fixture.start();
  auto location = std::make_shared<const SessionTileLocation>(SessionTileLocation{fixture.source, 300});
  // The record's last argument acts as the check value: range 300..350 is first read with 9.
  TileStorageCell cell(SessionStoreStorage{std::make_shared<const SessionTileRecord>(location, 50, 9)}, 50);
  Result<OwnedByteRange> range = tile_owned_bytes(cell);
  ASSERT_TRUE(range) << range.error();
  expect_source_bytes(*range, 300, 50);

  TileStorageCell conflicting(SessionStoreStorage{std::make_shared<const SessionTileRecord>(location, 50, 10)}, 50);
  // The same range asked for with 10 after 9 is refused as a conflict.
  EXPECT_EQ(tile_owned_bytes(conflicting).error(), "Conflicting immutable range checksum");
}

TEST(TileOwnedBytes, BackedTilesAreReadThroughTheBackingUntilItFails) {
  std::vector<std::uint8_t> package(1000);
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = source_byte(i);
  auto bytes = std::make_shared<test::MemoryPackageSource>(package);
  auto backing = test::backing_over(bytes, package.size());
  auto scheduler = new_tile_read_scheduler(testing::budget_with_limit(std::uint64_t{1} << 30),
                                           std::make_shared<InlineExecutor>());
  auto entry = std::make_shared<PackageTileEntry>();
  entry->range_offset = 600;
  entry->range_length = 123;
  TileStorageCell cell(BackedStorage{backing->failure(), entry, new_backing_tile_source(backing, scheduler)}, 123);

  Result<OwnedByteRange> range = tile_owned_bytes(cell);
  ASSERT_TRUE(range) << range.error();
  expect_source_bytes(*range, 600, 123);
  // The in-memory package was read once for bytes 600 to 722.
  EXPECT_EQ(bytes->reads, 1);

  record_backing_failure(*backing, "Opaque resource checksum failed");
  EXPECT_EQ(tile_owned_bytes(cell).error(), "Opaque resource checksum failed");
  // Once the backing records a failure, the cell answers with that failure and the package is not
  // read again.
  EXPECT_EQ(bytes->reads, 1);
}

}  // namespace
}  // namespace quib::tile_read_service_test
