/*
 * Tests PackReader, which streams the stored bytes of a list of PackSegment entries back to back
 * through read and read_exact. Each test builds segments over in-memory resources, raster tiles or
 * range-backed sources, pairs them with a CancelFlag and drains the reader. It then checks the
 * bytes delivered, how many reads it took, the checksum a resource carries afterwards and the
 * exact error text. Segments marked not stored add nothing, every read tests the flag first, and
 * range-backed resources come in pieces of at most 8 MiB with their CRC-32 compared only on the
 * read after the last piece.
 */
#include "layer-core/package_save/pack_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "layer-core/package_resources/package_backing.h"
#include "layer-core/package_resources/stored_form.h"
#include "tests/layer-core/package_resources/memory_package_source.h"
#include "tests/layer-core/package_save/test_plans.h"

namespace quib::pack_reader_test {
namespace {

using test::memory_resource;
using test::memory_segment;
using test::MemoryPackageSource;
using test::patterned_bytes;
using test::range_segment;
using test::stored_range;
using test::StoredRange;
using test::shared_bytes;

// True once a stored checksum has been recorded on the resource; the tests use it to tell whether
// the reader opened that resource at all.
bool checksum_filled(const RasterContent& content) {
  return content.integrity.checksum.get() != nullptr;
}

// Everything the reader delivers with requests of `request` bytes, or its first error.
Result<std::vector<std::uint8_t>> drain(PackReader& reader, std::size_t request,
                                        int* reads = nullptr) {
  // Bytes collect across reads; on the first failing read TRY returns the error from drain, and
  // whatever was collected is dropped.
  std::vector<std::uint8_t> all;
  std::vector<std::uint8_t> buffer(request);
  for (;;) {
    std::size_t count = TRY(reader.read(buffer));
    // The final zero-length read is counted too, so 8 bytes drained one at a time give 9 reads.
    if (reads != nullptr) ++*reads;
    if (count == 0) return all;
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
}

// Turns a drain outcome into one string, so an EXPECT_EQ on an error message also reports how many
// bytes came out when the reader unexpectedly succeeded.
std::string drain_error(PackReader& reader, std::size_t request) {
  Result<std::vector<std::uint8_t>> drained = drain(reader, request);
  if (drained) return "delivered " + std::to_string(drained->size()) + " bytes";
  return drained.error();
}

// Both segments pass false as the third argument, marking them not stored, so the first read ends
// the pack at 0 bytes and the shared resource never gets a checksum.
TEST(PackReader, SegmentsNotStoredYieldNothing) {
  std::vector<std::uint8_t> bytes = patterned_bytes(10, 1);
  auto resource = memory_resource(shared_bytes(bytes));
  std::vector<PackSegment> segments{memory_segment(resource, bytes, false),
                                    memory_segment(resource, bytes, false)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(reader.read(buffer).value(), 0u);
  EXPECT_FALSE(checksum_filled(*resource));
}

TEST(PackReader, DeliversStoredSegmentsInOrderOneByteAtATime) {
  std::vector<std::uint8_t> a = patterned_bytes(5, 1), b = patterned_bytes(3, 2), empty;
  auto resource_a = memory_resource(shared_bytes(a));
  auto resource_b = memory_resource(shared_bytes(b));
  auto resource_empty = memory_resource(shared_bytes(empty));
  // Empty segments and a not-stored repeat of resource_a sit among the real ones; only a's 5 bytes
  // and b's 3 bytes may come out, in segment order.
  std::vector<PackSegment> segments{
      memory_segment(resource_empty, empty), memory_segment(resource_a, a),
      memory_segment(resource_a, a, false), memory_segment(resource_empty, empty),
      memory_segment(resource_b, b)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  int reads = 0;
  EXPECT_EQ(drain(reader, 1, &reads).value(), expected);
  EXPECT_EQ(reads, 9);  // one byte per read, then the end
  // Finishing segment a records its length 5 and the CRC-32 of its bytes on the resource.
  EXPECT_EQ(*resource_a->integrity.checksum.get(), (StoredChecksum{5, test::crc32_of(a)}));
}

TEST(PackReader, DeliversEveryOwnerKindsStoredBytes) {
  // A compressible byte content goes out as its LZ4 block; a tile as its stored block.
  std::vector<std::uint8_t> text(4000, 'a');
  ContentRef profile = new_byte_content(text);
  std::vector<std::uint8_t> block = patterned_bytes(300, 7);
  auto tile = std::make_shared<RasterTile>();
  tile->uuid = new_random_identity();
  tile->storage = new_resident_tile_cell(shared_bytes(block));
  std::vector<std::uint8_t> profile_stored = *content_stored_form(*profile.content).bytes;
  // Requiring the LZ4 form to be shorter than the 4000-byte text ensures that a match below proves
  // the stored form was sent, not the raw text.
  ASSERT_LT(profile_stored.size(), text.size());
  // Hand-built segments declare the length and CRC-32 of the stored form, which is what the reader
  // delivers.
  PackSegment profile_segment{.owner = bytes_owner(profile.content)};
  profile_segment.stored_length = profile_stored.size();
  profile_segment.crc32 = test::crc32_of(profile_stored);
  PackSegment tile_segment{.owner = tile_owner(tile)};
  tile_segment.stored_length = block.size();
  tile_segment.crc32 = test::crc32_of(block);
  std::vector<PackSegment> segments{profile_segment, tile_segment};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> expected = profile_stored;
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(drain(reader, 4096).value(), expected);
}

// A read into an empty span returns 0 without opening the first segment, since no checksum gets
// filled, yet it still fails once the flag is set.
TEST(PackReader, EmptyRequestOpensNothingButStillTestsTheFlag) {
  std::vector<std::uint8_t> bytes = patterned_bytes(4, 3);
  auto resource = memory_resource(shared_bytes(bytes));
  std::vector<PackSegment> segments{memory_segment(resource, bytes)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  EXPECT_EQ(reader.read({}).value(), 0u);
  EXPECT_FALSE(checksum_filled(*resource));
  cancel.set();
  EXPECT_EQ(reader.read({}).error(), "Package operation cancelled");
}

TEST(PackReader, EveryReadTestsTheFlag) {
  std::vector<std::uint8_t> bytes = patterned_bytes(100, 4);
  std::vector<PackSegment> segments{memory_segment(memory_resource(shared_bytes(bytes)), bytes)};
  CancelFlag cancel;
  PackagePlan plan;
  plan.segments = segments;
  // The reader here comes from a plan via new_pack_reader; after 10 of 100 bytes, setting the flag
  // makes both read and read_exact fail although 90 bytes remain.
  PackReader planned = new_pack_reader(plan, cancel);
  std::vector<std::uint8_t> buffer(10);
  EXPECT_EQ(planned.read(buffer).value(), 10u);
  cancel.set();
  EXPECT_EQ(planned.read(buffer).error(), "Package operation cancelled");
  EXPECT_EQ(planned.read_exact(buffer).error(), "Package operation cancelled");
}

TEST(PackReader, ReadExactFailsWhenThePackEndsEarly) {
  std::vector<std::uint8_t> bytes = patterned_bytes(10, 5);
  std::vector<PackSegment> segments{memory_segment(memory_resource(shared_bytes(bytes)), bytes)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> buffer(11);
  // Only 10 bytes exist, so read_exact into 11 fails with the short-read message instead of
  // returning a partial count.
  EXPECT_EQ(reader.read_exact(buffer).error(), "failed to fill whole buffer");
}

TEST(PackReader, AnAuthoredResourceThatNoLongerMatchesItsSegmentIsRefused) {
  std::vector<std::uint8_t> bytes = patterned_bytes(20, 6);
  // Which of the segment's and the resource's recorded length and CRC-32 are off by one.
  struct Change {
    int segment_length, segment_crc, checksum_length, checksum_crc;
  };
  // The last case raises both lengths to 21, so segment and resource agree with each other but not
  // with the 20 real bytes, and it is still refused.
  for (Change change : {Change{1, 0, 0, 0}, Change{0, 1, 0, 0}, Change{0, 0, 1, 0},
                        Change{0, 0, 0, 1}, Change{1, 0, 1, 0}}) {
    auto resource = memory_resource(shared_bytes(bytes));
    std::vector<PackSegment> segments{memory_segment(resource, bytes)};
    segments[0].stored_length += change.segment_length;
    segments[0].crc32 ^= change.segment_crc;
    // Recording a checksum in advance makes the reader compare against it instead of filling it.
    resource->integrity.checksum.set(
        {bytes.size() + change.checksum_length,
         test::crc32_of(bytes) ^ static_cast<std::uint32_t>(change.checksum_crc)});
    CancelFlag cancel;
    PackReader reader(segments, cancel);
    EXPECT_EQ(drain_error(reader, 64), "Immutable resource changed during save")
        << change.segment_length << change.segment_crc << change.checksum_length
        << change.checksum_crc;
  }
}

TEST(PackReader, TileStorageFailuresPassThrough) {
  std::vector<std::uint8_t> block = patterned_bytes(20, 6);
  auto tile = std::make_shared<RasterTile>();
  tile->storage = new_resident_tile_cell(shared_bytes(block));
  // The tile's storage carries a recorded failure, and the reader hands back that text unchanged
  // instead of its own.
  record_tile_failure(*tile->storage, "Tile storage lock failed");
  PackSegment segment{.owner = tile_owner(tile)};
  segment.stored_length = block.size();
  segment.crc32 = test::crc32_of(block);
  std::vector<PackSegment> segments{segment};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  EXPECT_EQ(drain_error(reader, 64), "Tile storage lock failed");
}

// 8'388'608 bytes are exactly 128 reads of 64 KiB; source->reads counts calls on the range source,
// here one per reader read.
TEST(PackReader, RangeResourceIsReadInPiecesAndCheckedOnTheFollowingRead) {
  std::vector<std::uint8_t> bytes = patterned_bytes(8'388'608, 9);
  std::vector<std::uint8_t> after = patterned_bytes(7, 10);
  StoredRange range = stored_range(bytes, test::crc32_of(bytes));
  std::vector<PackSegment> segments{range_segment(range),
                                    memory_segment(memory_resource(shared_bytes(after)), after)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> buffer(65'536);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(reader.read(buffer).value(), 65'536u) << i;
  EXPECT_EQ(range.source->reads, 128);
  // After the 128th read the buffer holds the last 64 KiB of the range.
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.end() - 65'536));
  // The following read compares the CRC-32 and moves on to the next segment.
  EXPECT_EQ(reader.read(buffer).value(), 7u);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), buffer.begin()));
  EXPECT_FALSE(backing_failure(*range.resource->backing).has_value());
}

// The range is 8 MiB plus one byte and the buffer is larger still, yet the first read stops at
// 8'388'608 and the lone last byte takes a second source read.
TEST(PackReader, RangeResourceReadsStopAtEightMiBWhateverTheRequest) {
  std::vector<std::uint8_t> bytes = patterned_bytes(8'388'609, 12);
  StoredRange range = stored_range(bytes, test::crc32_of(bytes));
  std::vector<PackSegment> segments{range_segment(range)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> buffer(bytes.size() + 100);
  EXPECT_EQ(reader.read(buffer).value(), 8'388'608u);
  EXPECT_EQ(reader.read(buffer).value(), 1u);
  EXPECT_EQ(buffer[0], bytes.back());
  EXPECT_EQ(reader.read(buffer).value(), 0u);
  EXPECT_EQ(range.source->reads, 2);
}

TEST(PackReader, RangeResourceWithTheWrongChecksumRecordsTheFailure) {
  std::vector<std::uint8_t> bytes = patterned_bytes(1000, 11);
  // Flipping bit 0x80 of the expected CRC-32 makes the check fail once all 1000 bytes have gone
  // out.
  StoredRange range = stored_range(bytes, test::crc32_of(bytes) ^ 0x80);
  std::vector<PackSegment> segments{range_segment(range)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  EXPECT_EQ(drain_error(reader, 4096), "Opaque resource checksum failed");
  EXPECT_EQ(backing_failure(*range.resource->backing), "Opaque resource checksum failed");

  // A failure already recorded on the backing takes the new one's place.
  StoredRange failed = stored_range(bytes, test::crc32_of(bytes) ^ 0x80);
  std::vector<PackSegment> failed_segments{range_segment(failed)};
  PackReader failed_reader(failed_segments, cancel);
  std::vector<std::uint8_t> buffer(4096);
  // All 1000 bytes come out in one read with no check yet; the comparison waits for the next read.
  ASSERT_EQ(failed_reader.read(buffer).value(), 1000u);
  // A failure recorded on the backing before that next read is what the reader reports, instead of
  // the checksum failure.
  record_backing_failure(*failed.resource->backing, "Package range overflow");
  EXPECT_EQ(failed_reader.read(buffer).error(), "Package range overflow");
}

}  // namespace
}  // namespace quib::pack_reader_test
