/*
 * Tests PackReader, which streams the stored segments of a pack one after another into caller
 * buffers. It tests a CancelFlag on every read and checks each segment's resource against the
 * length and CRC-32 declared for it. Segments are either memory-held coverage chunks from
 * test_resources.h or GeneratedRange, a range-read resource that counts its reads and records
 * failures. drain collects everything a reader yields with fixed-size requests until a zero-length
 * read. drain_error turns that result into a byte count or the first error text.
 */
#include "layer-core/package/pack_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "test_resources.h"

namespace quib {
namespace {

using test::memory_segment;
using test::MemoryResource;
using test::patterned_bytes;
using test::shared_bytes;

// A preserved resource whose bytes are made on request; records the failures it is told.
class GeneratedRange final : public RangeResourceHolder {
 public:
  // crc32() returns declared_crc as given, so a test can declare a CRC that does not match the
  // bytes.
  GeneratedRange(std::vector<std::uint8_t> bytes, std::uint32_t declared_crc)
      : bytes_(std::move(bytes)), crc_(declared_crc) {}

  std::uint64_t length() const override { return bytes_.size(); }
  std::uint32_t crc32() const override { return crc_; }
  // Each call copies the requested span out of bytes_ and counts one read; the cancel flag is not
  // consulted.
  Result<SharedBytes> read_range(std::uint64_t offset, std::uint64_t length,
                                 const CancelFlag&) const override {
    ++reads;
    return shared_bytes({bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(offset + length)});
  }
  // Keeps only the first text it is given and returns it for every later call, so a `recorded`
  // value set beforehand wins over a new failure.
  std::string record_failure(std::string text) const override {
    if (recorded.empty()) recorded = std::move(text);
    return recorded;
  }

  // Mutable because the interface methods are const while the tests read these fields afterwards.
  mutable int reads = 0;
  mutable std::string recorded;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t crc_;
};

// Declares the segment with the range's own length and CRC, so any mismatch can only come from the
// bytes disagreeing with the declared CRC.
PackSegment range_segment(std::shared_ptr<const GeneratedRange> range) {
  PackSegment segment;
  segment.stored_length = range->length();
  segment.crc32 = range->crc32();
  segment.owner = {ResourceOwnerKind::Range, std::move(range)};
  return segment;
}

// Everything the reader delivers with requests of `request` bytes, or its first error.
Result<std::vector<std::uint8_t>> drain(PackReader& reader, std::size_t request,
                                        int* reads = nullptr) {
  // `buffer` keeps its size between reads; only the first `count` bytes of each read are taken.
  std::vector<std::uint8_t> all;
  std::vector<std::uint8_t> buffer(request);
  for (;;) {
    // TRY returns the read's first error out of drain.
    std::size_t count = TRY(reader.read(buffer));
    if (reads != nullptr) ++*reads;
    // A zero count means every segment has been delivered.
    if (count == 0) return all;
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
}

std::string drain_error(PackReader& reader, std::size_t request) {
  Result<std::vector<std::uint8_t>> drained = drain(reader, request);
  if (drained) return "delivered " + std::to_string(drained->size()) + " bytes";
  return drained.error();
}

// Segments marked not stored are skipped without asking the resource for bytes, so the first read
// already reports the end.
TEST(PackReader, SegmentsNotStoredYieldNothing) {
  std::vector<std::uint8_t> bytes = patterned_bytes(10, 1);
  auto resource = std::make_shared<MemoryResource>(shared_bytes(bytes));
  std::vector<PackSegment> segments{memory_segment(resource, bytes, false),
                                    memory_segment(resource, bytes, false)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(reader.read(buffer).value(), 0u);
  EXPECT_EQ(resource->stored_bytes_calls, 0);
}

TEST(PackReader, DeliversStoredSegmentsInOrderOneByteAtATime) {
  // Empty segments and an unstored repeat of `a` are interleaved with the stored ones.
  std::vector<std::uint8_t> a = patterned_bytes(5, 1), b = patterned_bytes(3, 2), empty;
  auto resource_a = std::make_shared<MemoryResource>(shared_bytes(a));
  auto resource_b = std::make_shared<MemoryResource>(shared_bytes(b));
  auto resource_empty = std::make_shared<MemoryResource>(shared_bytes(empty));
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
  // 5 + 3 bytes give 8 one-byte reads, plus one zero-length read that ends the drain; the empty
  // and unstored segments add no reads.
  EXPECT_EQ(reads, 9);  // one byte per read, then the end
  // The unstored repeat of resource_a does not open it a second time.
  EXPECT_EQ(resource_a->stored_bytes_calls, 1);
}

TEST(PackReader, EmptyRequestOpensNothingButStillTestsTheFlag) {
  std::vector<std::uint8_t> bytes = patterned_bytes(4, 3);
  auto resource = std::make_shared<MemoryResource>(shared_bytes(bytes));
  std::vector<PackSegment> segments{memory_segment(resource, bytes)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  // A zero-length request returns 0 without opening the first segment.
  EXPECT_EQ(reader.read({}).value(), 0u);
  EXPECT_EQ(resource->stored_bytes_calls, 0);
  cancel.set();
  // Even with an empty request, a set flag is reported.
  EXPECT_EQ(reader.read({}).error(), "Package operation cancelled");
}

TEST(PackReader, EveryReadTestsTheFlag) {
  std::vector<std::uint8_t> bytes = patterned_bytes(100, 4);
  std::vector<PackSegment> segments{
      memory_segment(std::make_shared<MemoryResource>(shared_bytes(bytes)), bytes)};
  CancelFlag cancel;
  PackagePlan plan;
  plan.segments = segments;
  // new_pack_reader builds the reader from the plan's segments.
  PackReader planned = new_pack_reader(plan, cancel);
  std::vector<std::uint8_t> buffer(10);
  // The first read fills all 10 bytes; after the flag is set, read and read_exact both fail with
  // the cancel text.
  EXPECT_EQ(planned.read(buffer).value(), 10u);
  cancel.set();
  EXPECT_EQ(planned.read(buffer).error(), "Package operation cancelled");
  EXPECT_EQ(planned.read_exact(buffer).error(), "Package operation cancelled");
}

TEST(PackReader, ReadExactFailsWhenThePackEndsEarly) {
  std::vector<std::uint8_t> bytes = patterned_bytes(10, 5);
  std::vector<PackSegment> segments{
      memory_segment(std::make_shared<MemoryResource>(shared_bytes(bytes)), bytes)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> buffer(11);
  // An 11-byte buffer against 10 pack bytes makes read_exact fail with the short-fill message.
  EXPECT_EQ(reader.read_exact(buffer).error(), "failed to fill whole buffer");
}

TEST(PackReader, AnAuthoredResourceThatNoLongerMatchesItsSegmentIsRefused) {
  std::vector<std::uint8_t> bytes = patterned_bytes(20, 6);
  // Which of the segment's and the checksum's length and CRC-32 are off by one.
  struct Change {
    // 1 changes that part and 0 leaves it; lengths are incremented and CRCs have their low bit
    // flipped.
    int segment_length, segment_crc, checksum_length, checksum_crc;
  };
  for (Change change : {Change{1, 0, 0, 0}, Change{0, 1, 0, 0}, Change{0, 0, 1, 0},
                        Change{0, 0, 0, 1}, Change{1, 0, 1, 0}}) {
    auto resource = std::make_shared<MemoryResource>(shared_bytes(bytes));
    std::vector<PackSegment> segments{memory_segment(resource, bytes)};
    segments[0].stored_length += change.segment_length;
    segments[0].crc32 ^= change.segment_crc;
    resource->declared_checksum().stored_length += change.checksum_length;
    resource->declared_checksum().crc32 ^= change.checksum_crc;
    CancelFlag cancel;
    PackReader reader(segments, cancel);
    // 64-byte requests cover all 20 bytes; every change ends in the same error.
    EXPECT_EQ(drain_error(reader, 64), "Immutable resource changed during save")
        << change.segment_length << change.segment_crc << change.checksum_length
        << change.checksum_crc;
  }
}

TEST(PackReader, ResourceFailuresPassThrough) {
  std::vector<std::uint8_t> bytes = patterned_bytes(20, 6);
  auto resource = std::make_shared<MemoryResource>(shared_bytes(bytes));
  // A failure set on the resource surfaces unchanged as the reader's error.
  resource->failure = "Tile storage lock failed";
  std::vector<PackSegment> segments{memory_segment(resource, bytes)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  EXPECT_EQ(drain_error(reader, 64), "Tile storage lock failed");
}

TEST(PackReader, RangeResourceIsReadInPiecesAndCheckedOnTheFollowingRead) {
  // 8,388,608 bytes is exactly 128 reads of 65,536.
  std::vector<std::uint8_t> bytes = patterned_bytes(8'388'608, 9);
  std::vector<std::uint8_t> after = patterned_bytes(7, 10);
  auto range = std::make_shared<GeneratedRange>(bytes, test::crc32_of(bytes));
  std::vector<PackSegment> segments{
      range_segment(range),
      memory_segment(std::make_shared<MemoryResource>(shared_bytes(after)), after)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  std::vector<std::uint8_t> buffer(65'536);
  // Each read fills the whole 65,536-byte buffer with one read_range call, so 128 reads give 128
  // calls.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(reader.read(buffer).value(), 65'536u) << i;
  EXPECT_EQ(range->reads, 128);
  // The last buffer holds the range's final 65,536 bytes.
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.end() - 65'536));
  // The following read compares the CRC-32 and moves on to the next segment.
  EXPECT_EQ(reader.read(buffer).value(), 7u);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), buffer.begin()));
  // A matching CRC records nothing on the range.
  EXPECT_TRUE(range->recorded.empty());
}

TEST(PackReader, RangeResourceWithTheWrongChecksumRecordsTheFailure) {
  std::vector<std::uint8_t> bytes = patterned_bytes(1000, 11);
  // Flipping one bit makes the declared CRC disagree with the bytes.
  auto range = std::make_shared<GeneratedRange>(bytes, test::crc32_of(bytes) ^ 0x80);
  std::vector<PackSegment> segments{range_segment(range)};
  CancelFlag cancel;
  PackReader reader(segments, cancel);
  // The failure is both returned and recorded on the range.
  EXPECT_EQ(drain_error(reader, 4096), "Opaque resource checksum failed");
  EXPECT_EQ(range->recorded, "Opaque resource checksum failed");

  // A failure already recorded on the backing takes the new one's place.
  auto failed = std::make_shared<GeneratedRange>(bytes, 0);
  // The reader reports whatever record_failure returns, and that is the text already recorded.
  failed->recorded = "Package failure lock";
  std::vector<PackSegment> failed_segments{range_segment(failed)};
  PackReader failed_reader(failed_segments, cancel);
  EXPECT_EQ(drain_error(failed_reader, 4096), "Package failure lock");
}

}  // namespace
}  // namespace quib
