/*
 * Tests raster tiles from making to reading back. raster_tile_new checks the descriptor and byte
 * count and stores the samples as a compressed block, with samples wider than 8 bits first split
 * into byte planes. It keys the tile by a SHA-256 digest of the descriptor's JSON text followed by
 * the stored bytes. read_stored_tile decompresses the block, checks any expected digest and float
 * range, and records a failure in the storage cell, where it stays. Further tests cover tile
 * equality, block size limits, the SHA-256 helper and the identity counter that numbers tiles.
 */
#include "layer-core/raster/raster_tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "layer-core/raster/byte_planes.h"
#include "layer-core/raster/identity_counter.h"
#include "layer-core/raster/stored_tile_read.h"
#include "layer-core/raster/tile_block.h"
#include "tests/support/case_row.h"

namespace quib::raster_tile_test {
namespace {

PixelDescriptor unsigned_descriptor(std::uint8_t channels, AlphaMode alpha, std::uint8_t bits,
                                    SampleEncoding encoding = SampleEncoding::Profile) {
  return {SampleKind::Unsigned, encoding, alpha, channels, bits};
}

// The float descriptors built here are linear, the only encoding tiles accept for floats, as the
// refused Profile case shows.
PixelDescriptor float_descriptor(std::uint8_t channels, AlphaMode alpha, std::uint8_t bits) {
  return {SampleKind::Float, SampleEncoding::Linear, alpha, channels, bits};
}

// Scrambles an index so that the noisy runs do not compress to almost nothing.
std::uint32_t mix(std::uint32_t value) {
  value ^= value >> 15;
  value *= 0x2c1b3c6dU;
  value ^= value >> 12;
  return value;
}

// Samples with smooth and noisy parts. Float samples stay finite and within [0, 1]:
// a half at most 0x3C00 and a single at most 0x3F800000 are such values.
std::vector<std::uint8_t> tile_samples(const PixelDescriptor& descriptor) {
  std::uint32_t sample_bytes = descriptor.bits_per_channel / 8;
  std::size_t count = std::size_t{kTilePixels} * descriptor.channels;
  std::vector<std::uint8_t> bytes(count * sample_bytes);
  for (std::size_t i = 0; i < count; ++i) {
    // Samples switch every 512 between a slow ramp i / 7 and scrambled values.
    std::uint32_t value = (i / 512) % 2 ? mix(static_cast<std::uint32_t>(i)) : static_cast<std::uint32_t>(i / 7);
    if (descriptor.sample == SampleKind::Float)
      value %= sample_bytes == 2 ? 0x3C01U : 0x3F800001U;
    // Copies the first sample_bytes bytes of value, which are its low bytes on a little-endian
    // machine.
    std::memcpy(bytes.data() + i * sample_bytes, &value, sample_bytes);
  }
  return bytes;
}

std::vector<std::uint8_t> stored_bytes(const RasterTile& tile) {
  OwnedByteRange range = tile_owned_bytes(*tile.storage).value();
  auto bytes = range.bytes();
  return {bytes.begin(), bytes.end()};
}

// Lists 42 unsigned descriptors (2 widths x 3 encodings x 7 channel and alpha layouts) and 6 float
// ones.
std::vector<PixelDescriptor> supported_descriptors() {
  std::vector<PixelDescriptor> all;
  for (std::uint8_t bits : {8, 16})
    for (auto encoding : {SampleEncoding::Linear, SampleEncoding::Srgb, SampleEncoding::Profile}) {
      for (std::uint8_t channels : {1, 3, 4})
        all.push_back(unsigned_descriptor(channels, AlphaMode::None, bits, encoding));
      for (auto alpha : {AlphaMode::Straight, AlphaMode::PremultipliedLinear})
        for (std::uint8_t channels : {2, 4})
          all.push_back(unsigned_descriptor(channels, alpha, bits, encoding));
    }
  for (std::uint8_t bits : {16, 32}) {
    all.push_back(float_descriptor(3, AlphaMode::None, bits));
    all.push_back(float_descriptor(2, AlphaMode::Straight, bits));
    all.push_back(float_descriptor(4, AlphaMode::Straight, bits));
  }
  return all;
}

TEST(RasterTile, RoundTripsEverySupportedFormat) {
  for (const PixelDescriptor& descriptor : supported_descriptors()) {
    std::string name;
    // The descriptor's JSON text names the format in a failure trace.
    write_pixel_descriptor_json(descriptor, name);
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> samples = tile_samples(descriptor);
    auto tile = raster_tile_new(new_random_identity(), descriptor, samples);
    ASSERT_TRUE(tile) << tile.error();
    EXPECT_EQ((*tile)->descriptor, descriptor);
    EXPECT_LT(tile_stored_len(*(*tile)->storage), samples.size());
    auto loaded = read_stored_tile(**tile);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, samples);
  }
}

TEST(RasterTile, DigestKeyCoversDescriptorTextAndStoredBytes) {
  PixelDescriptor descriptor = unsigned_descriptor(3, AlphaMode::None, 8);
  auto tile = raster_tile_new(new_random_identity(), descriptor, tile_samples(descriptor)).value();
  std::vector<std::uint8_t> stored = stored_bytes(*tile);
  Sha256 sha;
  // The key covers the descriptor's JSON text and then the stored, compressed bytes rather than
  // the raw samples.
  sha.update(R"({"channels":3,"bits_per_channel":8,"encoding":"Profile","alpha":"None"})");
  sha.update(stored);
  ASSERT_TRUE(std::holds_alternative<TileDigestKey>(tile->compare_key));
  EXPECT_EQ(std::get<TileDigestKey>(tile->compare_key).digest, sha.finish());
  EXPECT_EQ(tile_stored_len(*tile->storage), stored.size());
  // A new tile has no expected digest and nothing verified yet.
  EXPECT_FALSE(tile->expected_digest);
  EXPECT_EQ(tile->verified_digest.get(), nullptr);
}

TEST(RasterTile, WideSamplesAreStoredAsBytePlanes) {
  PixelDescriptor gray16 = unsigned_descriptor(1, AlphaMode::None, 16);
  std::vector<std::uint8_t> samples(2 * kTilePixels);
  // Each 16-bit sample is 0x1234 stored low byte first.
  for (std::size_t i = 0; i < samples.size(); i += 2) samples[i] = 0x34, samples[i + 1] = 0x12;
  auto tile = raster_tile_new(new_random_identity(), gray16, samples).value();
  std::vector<std::uint8_t> planes = decompress_tile_block(stored_bytes(*tile), samples.size()).value();
  // After the split, the first kTilePixels bytes are the low bytes 0x34 and the rest are the high
  // bytes 0x12.
  std::vector<std::uint8_t> expected(2 * kTilePixels, 0x12);
  std::fill_n(expected.begin(), kTilePixels, 0x34);
  EXPECT_EQ(planes, expected);
}

TEST(RasterTile, EightBitSamplesStayInterleaved) {
  PixelDescriptor rgba8 = unsigned_descriptor(4, AlphaMode::Straight, 8);
  std::vector<std::uint8_t> samples = tile_samples(rgba8);
  auto tile = raster_tile_new(new_random_identity(), rgba8, samples).value();
  // For 8-bit samples the decompressed block equals the samples, so no planes were split.
  EXPECT_EQ(decompress_tile_block(stored_bytes(*tile), samples.size()).value(), samples);
}

TEST(RasterTile, RefusesUnsupportedDescriptorsAndWrongByteCounts) {
  // A single-channel half and an alpha-less four-channel half are not supported float layouts, and
  // floats with Profile encoding are refused. For 3-channel 8-bit pixels, counts one below and one
  // above 196608 are refused.
  struct Case {
    PixelDescriptor descriptor;
    std::size_t bytes;
    const char* error;
  } cases[] = {
      {float_descriptor(1, AlphaMode::None, 16), 2 * kTilePixels, "Unsupported raster pixels"},
      {float_descriptor(4, AlphaMode::None, 16), 8 * kTilePixels, "Unsupported raster pixels"},
      {{SampleKind::Float, SampleEncoding::Profile, AlphaMode::None, 3, 32}, 12 * kTilePixels,
       "Unsupported raster pixels"},
      {unsigned_descriptor(3, AlphaMode::None, 8), 196607, "Invalid raster tile byte count"},
      {unsigned_descriptor(3, AlphaMode::None, 8), 196609, "Invalid raster tile byte count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    std::vector<std::uint8_t> samples(c.bytes);
    auto tile = raster_tile_new(new_random_identity(), c.descriptor, samples);
    ASSERT_FALSE(tile);
    EXPECT_EQ(tile.error(), c.error);
  }
  // 196608 is 3 bytes for each pixel of a tile, which is exactly what is accepted.
  EXPECT_TRUE(raster_tile_new(new_random_identity(), unsigned_descriptor(3, AlphaMode::None, 8),
                              std::vector<std::uint8_t>(196608)));
  // Four unsigned channels without alpha are accepted, unlike the float case above.
  EXPECT_TRUE(raster_tile_new(new_random_identity(), unsigned_descriptor(4, AlphaMode::None, 8),
                              std::vector<std::uint8_t>(4 * kTilePixels)));
}

TEST(RasterTile, EqualityComparesDescriptorsThenDigests) {
  PixelDescriptor profile = unsigned_descriptor(3, AlphaMode::None, 8);
  PixelDescriptor linear = unsigned_descriptor(3, AlphaMode::None, 8, SampleEncoding::Linear);
  std::vector<std::uint8_t> samples = tile_samples(profile);
  auto a = raster_tile_new(new_random_identity(), profile, samples).value();
  auto b = raster_tile_new(new_random_identity(), profile, samples).value();
  auto c = raster_tile_new(new_random_identity(), linear, samples).value();
  // Flips one bit of one sample.
  samples[1000] ^= 1;
  auto d = raster_tile_new(new_random_identity(), profile, samples).value();
  EXPECT_NE(a->tile_id, b->tile_id);
  // Back-to-back calls are expected to give consecutive tile ids.
  EXPECT_EQ(b->tile_id, a->tile_id + 1);
  // Different tiles with an equal descriptor and equal samples compare equal. A different encoding
  // or a single flipped bit does not.
  EXPECT_TRUE(raster_tile_eq(*a, *b));
  EXPECT_TRUE(raster_tile_eq(*a, *a));
  EXPECT_FALSE(raster_tile_eq(*a, *c));
  EXPECT_FALSE(raster_tile_eq(*a, *d));
}

TEST(RasterTile, TilesWithoutComparisonKeysDiffer) {
  PixelDescriptor descriptor = unsigned_descriptor(1, AlphaMode::None, 8);
  auto made = raster_tile_new(new_random_identity(), descriptor, tile_samples(descriptor)).value();
  // These tiles share made's storage but have an unset compare key, so the key is all they lack.
  auto keyless = [&] {
    auto tile = std::make_shared<RasterTile>();
    tile->tile_id = next_raster_tile_id();
    tile->storage = made->storage;
    tile->compare_key = UnsetTileKey{};
    tile->descriptor = descriptor;
    return tile;
  };
  auto a = keyless();
  auto b = keyless();
  EXPECT_EQ(tile_comparison_key(*a), std::nullopt);
  // Tiles with an unset key compare unequal to each other and to a keyed tile, despite the shared
  // storage.
  EXPECT_FALSE(raster_tile_eq(*a, *b));
  EXPECT_FALSE(raster_tile_eq(*a, *made));
}

// A tile over the given stored bytes, as the package layer makes them.
std::shared_ptr<RasterTile> tile_over(std::vector<std::uint8_t> stored, const PixelDescriptor& descriptor,
                                      std::optional<Sha256Digest> expected = std::nullopt) {
  // compare_key is left at its default; only the digest given here, if any, is checked on load.
  auto tile = std::make_shared<RasterTile>();
  tile->uuid = new_random_identity();
  tile->tile_id = next_raster_tile_id();
  tile->storage = new_resident_tile_cell(std::make_shared<const std::vector<std::uint8_t>>(std::move(stored)));
  tile->descriptor = descriptor;
  tile->expected_digest = expected;
  return tile;
}

TEST(RasterTile, LoadChecksTheExpectedDigestOfTheSamples) {
  PixelDescriptor descriptor = unsigned_descriptor(2, AlphaMode::Straight, 16);
  std::vector<std::uint8_t> samples = tile_samples(descriptor);
  auto made = raster_tile_new(new_random_identity(), descriptor, samples).value();
  std::vector<std::uint8_t> stored = stored_bytes(*made);

  // The expected digest is taken over the descriptor and the raw samples, unlike the compare key,
  // which covers the stored bytes.
  Sha256Digest right = raster_tile_digest(descriptor, samples);
  auto good = tile_over(stored, descriptor, right);
  EXPECT_EQ(read_stored_tile(*good).value(), samples);
  // A successful load records the digest it verified.
  ASSERT_NE(good->verified_digest.get(), nullptr);
  EXPECT_EQ(*good->verified_digest.get(), right);

  Sha256Digest wrong = right;
  // Flips the low bit of the last byte to make a wrong digest.
  wrong[31] ^= 1;
  auto bad = tile_over(stored, descriptor, wrong);
  EXPECT_EQ(read_stored_tile(*bad).error(), "Raster tile integrity check failed");
  // A failed check records no verified digest and leaves its error on the storage cell.
  EXPECT_EQ(bad->verified_digest.get(), nullptr);
  EXPECT_EQ(tile_storage_failure(*bad->storage), "Raster tile integrity check failed");
}

TEST(RasterTile, DecodeFailuresAreRecordedAndStay) {
  PixelDescriptor descriptor = unsigned_descriptor(1, AlphaMode::None, 8);
  // A literal run claiming 15 + 255 bytes with nothing behind it.
  auto tile = tile_over({0xF0, 0xFF}, descriptor);
  EXPECT_EQ(read_stored_tile(*tile).error(), kCorruptTileBlock);
  // The failure stays: asking for the owned bytes, or reading a second time, reports the same
  // error.
  EXPECT_EQ(tile_owned_bytes(*tile->storage).error(), kCorruptTileBlock);
  EXPECT_EQ(read_stored_tile(*tile).error(), kCorruptTileBlock);
}

TEST(RasterTile, FloatSamplesAreCheckedWhenMadeAndWhenDecoded) {
  PixelDescriptor rgba_half = float_descriptor(4, AlphaMode::Straight, 16);
  std::vector<std::uint8_t> samples = tile_samples(rgba_half);
  // Pixel 5's alpha becomes the half 0x3C01, just above 1.
  samples[5 * 8 + 6] = 0x01;
  samples[5 * 8 + 7] = 0x3C;
  const char* coverage_text = "HDR requires finite RGB and coverage between zero and one";
  EXPECT_EQ(raster_tile_new(new_random_identity(), rgba_half, samples).error(), coverage_text);

  // The same samples stored by someone else are refused on the way back.
  std::vector<std::uint8_t> planes(samples.size());
  // Stores the samples as raster_tile_new would, as byte planes of 8-byte pixels and then a
  // compressed block, but without the range check.
  split_byte_planes(samples, 8, planes);
  std::span<const std::uint8_t> block = compress_tile_block(planes).value().bytes();
  auto stored = tile_over({block.begin(), block.end()}, rgba_half);
  EXPECT_EQ(read_stored_tile(*stored).error(), coverage_text);
  EXPECT_EQ(tile_storage_failure(*stored->storage), coverage_text);

  PixelDescriptor rgb_single = float_descriptor(3, AlphaMode::None, 32);
  std::vector<std::uint8_t> singles = tile_samples(rgb_single);
  // Pixel 100 starts at byte 12 * 100, and its first sample becomes the single-float bit pattern
  // for infinity.
  std::uint32_t infinity = 0x7F800000;
  std::memcpy(singles.data() + 12 * 100, &infinity, 4);
  EXPECT_EQ(raster_tile_new(new_random_identity(), rgb_single, singles).error(), coverage_text);
}

TEST(TileBlock, DecodedLengthMustMatch) {
  std::vector<std::uint8_t> raw(65536, 7);
  OwnedByteRange block = compress_tile_block(raw).value();
  EXPECT_EQ(decompress_tile_block(block.bytes(), 65536).value(), raw);
  // A block one byte short decodes to fewer bytes than expected and is reported as a wrong byte
  // count.
  OwnedByteRange short_block = compress_tile_block(std::span(raw).first(65535)).value();
  EXPECT_EQ(decompress_tile_block(short_block.bytes(), 65536).error(), "Invalid raster tile byte count");
  // A block that decodes to more than expected does not fit its output.
  EXPECT_EQ(decompress_tile_block(block.bytes(), 65535).error(), kCorruptTileBlock);
}

TEST(TileBlock, RefusesOversizedTilesAndBlocks) {
  // 1048576 bytes is the largest raw tile accepted; one more byte is refused, both when
  // compressing and as an expected decode length.
  std::vector<std::uint8_t> largest(1048576);
  EXPECT_TRUE(compress_tile_block(largest));
  std::vector<std::uint8_t> larger(1048577);
  EXPECT_EQ(compress_tile_block(larger).error(), "Oversized raster tile");
  OwnedByteRange block = compress_tile_block(largest).value();
  EXPECT_EQ(decompress_tile_block(block.bytes(), 1048577).error(), "Oversized raster tile");
  // A block one byte over kMaxStoredTileBytes is refused before it is decoded.
  std::vector<std::uint8_t> huge_block(1153454);
  EXPECT_EQ(decompress_tile_block(huge_block, 1048576).error(), "Oversized raster tile");
  EXPECT_EQ(kMaxStoredTileBytes, 1153453u);
}

TEST(Sha256, KnownDigest) {
  // Checks the helper against a fixed expected digest of the three bytes "abc".
  Sha256 sha;
  sha.update(std::string_view("abc"));
  Sha256Digest expected = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                           0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                           0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(sha.finish(), expected);
}

TEST(IdentityCounter, HandsOutConsecutiveValuesUpToTheLast) {
  // The counter hands out its current value and then moves on.
  std::atomic<std::uint64_t> counter{41};
  EXPECT_EQ(take_counter_identity(counter, "exhausted"), 41u);
  EXPECT_EQ(take_counter_identity(counter, "exhausted"), 42u);
  // From max - 1 the counter hands out that value once, and the next take ends the process with
  // the given message, so max itself is never handed out.
  counter = std::numeric_limits<std::uint64_t>::max() - 1;
  EXPECT_EQ(take_counter_identity(counter, "exhausted"), std::numeric_limits<std::uint64_t>::max() - 1);
  EXPECT_DEATH(take_counter_identity(counter, "Raster tile identity exhausted"),
               "Raster tile identity exhausted");
}

// Runs in a fresh process, so that no other test has made a tile before.
TEST(RasterTileDeathTest, FirstTileOfAProcessHasIdentityOne) {
  // The child re-runs the binary, so no tile has been made in it yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's first tile must get id 1, and its exit code reports whether it did.
  EXPECT_EXIT(
      {
        PixelDescriptor descriptor = unsigned_descriptor(1, AlphaMode::None, 8);
        auto tile = raster_tile_new(new_random_identity(), descriptor,
                                    std::vector<std::uint8_t>(kTilePixels));
        std::_Exit(tile && (*tile)->tile_id == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quib::raster_tile_test
