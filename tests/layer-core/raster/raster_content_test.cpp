/*
 * Tests how raster contents are made and compared. A photo content wraps a decoded source and a
 * byte content wraps a shared byte vector, and each new content gets its own identity and content
 * id. For raster_content_eq to hold, the tests require the same authored identity, equal source
 * fields and profiles, and tiles whose contents compare equal. Byte contents never compare equal
 * this way. The helpers build a 300 x 20 RGB 8-bit source from pattern rows, give a fresh content
 * a chosen identity, and copy a source with one field changed.
 */
#include "layer-core/raster/raster_content.h"

#include <gtest/gtest.h>

#include <limits>

#include "layer-core/raster/raster_tile.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::raster_content_test {
namespace {

using testing::build_source;
using testing::description_of;

using testing::kNoLimit;

// Each call builds a new source from the same rows, so two calls give different objects with equal
// tile contents.
std::shared_ptr<const DecodedSource> photo(std::uint32_t width = 300, std::uint32_t height = 20) {
  return std::make_shared<const DecodedSource>(
      build_source(width, height, description_of(ChannelLayout::Rgb, SampleFormat::U8), kNoLimit).value());
}

ContentRef with_identity(std::shared_ptr<const DecodedSource> source, AuthoredIdentity identity) {
  // Replaces the fresh identity so that two contents can share one.
  ContentRef ref = new_raster_content(std::move(source));
  ref.identity = identity;
  return ref;
}

// A copy of the source with one thing changed.
std::shared_ptr<const DecodedSource> changed(const DecodedSource& source,
                                             const std::function<void(DecodedSource&)>& change) {
  // The change applies to a copy, so the source passed in is left as it was.
  auto copy = std::make_shared<DecodedSource>(source);
  change(*copy);
  return copy;
}

TEST(RasterContent, NewContentsHaveFreshIdentitiesAndEmptyCaches) {
  ContentRef a = new_raster_content(photo());
  ContentRef b = new_raster_content(photo());
  EXPECT_NE(a.identity, b.identity);
  EXPECT_NE(a.content->content_id(), b.content->content_id());
  // A fresh content has no stored form and no checksum yet.
  EXPECT_EQ(a.content->stored_form.get(), nullptr);
  EXPECT_EQ(a.content->integrity.checksum.get(), nullptr);
  // A photo content answers with its photo and no bytes.
  EXPECT_NE(a.content->photo(), nullptr);
  EXPECT_EQ(a.content->bytes(), nullptr);
  AuthoredIdentity given = new_random_identity();
  // A byte content keeps the identity it is given, even when its vector is empty.
  ContentRef bytes = byte_content_with_identity(given, std::make_shared<const std::vector<std::uint8_t>>());
  EXPECT_EQ(bytes.identity, given);
  EXPECT_EQ(bytes.content->bytes()->size(), 0u);
}

TEST(RasterContentEq, SameIdentityWithEqualTilesIsEqual) {
  AuthoredIdentity identity = new_random_identity();
  auto source = photo();
  // Different source objects, built twice from the same rows: different tiles, equal digests.
  ContentRef a = with_identity(source, identity);
  ContentRef b = with_identity(photo(), identity);
  EXPECT_NE(a.content->photo(), b.content->photo());
  EXPECT_TRUE(raster_content_eq(a, b));
  // Reusing the very same source object compares equal as well.
  EXPECT_TRUE(raster_content_eq(a, with_identity(source, identity)));
  // A different identity alone is enough to make the contents differ.
  EXPECT_FALSE(raster_content_eq(a, with_identity(source, new_random_identity())));
}

TEST(RasterContentEq, AnyDifferingFieldMakesContentsDiffer) {
  AuthoredIdentity identity = new_random_identity();
  auto source = photo();
  ContentRef base = with_identity(source, identity);
  auto profile = new_byte_content(std::vector<std::uint8_t>(64, 1));
  // Each entry changes one field, and every one must break equality. The last two drop the first
  // tile and give the first key the second tile.
  std::vector<std::function<void(DecodedSource&)>> changes = {
      [](DecodedSource& s) { s.width = 299; },
      [](DecodedSource& s) { s.height = 19; },
      [](DecodedSource& s) { s.resolution = {72, 1, 72, 1, ResolutionUnit::PerInch}; },
      [](DecodedSource& s) { s.description.layout = ChannelLayout::Cmyk; },
      [](DecodedSource& s) { s.description.sample_format = SampleFormat::U16; },
      [](DecodedSource& s) { s.description.profile_assumed = true; },
      [](DecodedSource& s) { s.description.working_space = WorkingSpace::DisplayP3; },
      [&](DecodedSource& s) { s.description.icc_profile = profile; },
      [](DecodedSource& s) { s.tiles.erase(s.tiles.begin()); },
      [](DecodedSource& s) { s.tiles.begin()->second = std::next(s.tiles.begin())->second; },
  };
  // The index i names the change that did not break equality.
  for (std::size_t i = 0; i < changes.size(); ++i)
    EXPECT_FALSE(raster_content_eq(base, with_identity(changed(*source, changes[i]), identity))) << i;
}

TEST(RasterContentEq, ResolutionAndProfileComparisons) {
  AuthoredIdentity identity = new_random_identity();
  auto source = photo();
  AuthoredIdentity profile_identity = new_random_identity();
  auto profile_bytes = std::make_shared<const std::vector<std::uint8_t>>(64, 1);
  // Builds a copy with a 300 per-inch resolution and a profile made from the given bytes and
  // identity.
  auto with_profile = [&](SharedBytes bytes, AuthoredIdentity id) {
    return changed(*source, [&](DecodedSource& s) {
      s.description.icc_profile = byte_content_with_identity(id, bytes);
      s.resolution = {300, 1, 300, 1, ResolutionUnit::PerInch};
    });
  };
  ContentRef a = with_identity(with_profile(profile_bytes, profile_identity), identity);
  // Other buffers with equal bytes under the same profile identity are equal.
  auto equal_bytes = std::make_shared<const std::vector<std::uint8_t>>(64, 1);
  EXPECT_TRUE(raster_content_eq(a, with_identity(with_profile(equal_bytes, profile_identity), identity)));
  auto other_bytes = std::make_shared<const std::vector<std::uint8_t>>(64, 2);
  // The profile identity is the same but the bytes differ, so the profile bytes themselves are
  // compared.
  EXPECT_FALSE(raster_content_eq(a, with_identity(with_profile(other_bytes, profile_identity), identity)));
  // Equal profile bytes under a different profile identity also differ.
  EXPECT_FALSE(raster_content_eq(a, with_identity(with_profile(profile_bytes, new_random_identity()), identity)));
  // Absent resolutions compare equal whatever their numbers.
  auto zeros = changed(*source, [](DecodedSource& s) { s.resolution = {0, 0, 0, 0, ResolutionUnit::None}; });
  auto other_zeros = changed(*source, [](DecodedSource& s) { s.resolution = {1, 2, 3, 4, ResolutionUnit::None}; });
  EXPECT_TRUE(raster_content_eq(with_identity(zeros, identity), with_identity(other_zeros, identity)));
}

TEST(RasterContentEq, ByteContentsAreNotPhotos) {
  AuthoredIdentity identity = new_random_identity();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(4, 0);
  // Two byte contents with the same identity and the very same buffer still compare unequal.
  EXPECT_FALSE(raster_content_eq(byte_content_with_identity(identity, bytes),
                                 byte_content_with_identity(identity, bytes)));
}

}  // namespace
}  // namespace quib::raster_content_test
