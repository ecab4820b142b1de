#include "layer-photo/photo/webp/webp_io.h"

#include <gtest/gtest.h>

#include "layer-photo/photo/image_stream.h"
#include "layer-photo/photo/webp/webp_chunk_walk.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/byte_builders.h"
#include "tests/support/hostile_header.h"
#include "tests/support/run_reader.h"

namespace quib::webp_import_test {
namespace {

using test::Bytes;
using test::ExpectedImport;

Result<PhotoImport> import_bytes(const Bytes& file, const ImportLimits& limits = test::kAmpleLimits) {
  return test::import_with(import_webp, file, limits);
}

Bytes fixture(const std::string& name) { return test::read_file(test::fixture_path("webp/" + name)); }

Bytes le24(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16)};
}

Bytes chunk(std::string_view code, const Bytes& payload) {
  Bytes out = test::concat({test::text_bytes(code), test::le32(static_cast<std::uint32_t>(payload.size())), payload});
  if (payload.size() % 2) out.push_back(0);
  return out;
}

Bytes container(const Bytes& chunks) {
  return test::concat({test::text_bytes("RIFF"), test::le32(static_cast<std::uint32_t>(chunks.size() + 4)),
                       test::text_bytes("WEBP"), chunks});
}

Bytes extended_header(std::uint8_t flags, std::uint32_t width, std::uint32_t height) {
  return chunk("VP8X", test::concat({{flags, 0, 0, 0}, le24(width - 1), le24(height - 1)}));
}

// The "VP8 " chunk of the 23 x 17 lossy fixture, header and padding included.
Bytes lossy_picture_chunk() {
  Bytes file = fixture("lossy.webp");
  return Bytes(file.begin() + 12, file.end());
}

// An animation on a width x height canvas whose one frame is the 23 x 17 lossy picture.
Bytes animation_on_canvas(std::uint32_t width, std::uint32_t height) {
  Bytes frame = test::concat({le24(0), le24(0), le24(22), le24(16), le24(100), {0}, lossy_picture_chunk()});
  return container(test::concat(
      {extended_header(0x02, width, height), chunk("ANIM", {0, 0, 0, 255, 0, 0}), chunk("ANMF", frame)}));
}

Result<WebpWalk> walk(const Bytes& file) {
  ImageStream stream = ImageStream::open(test::memory_reader(file), test::kAmpleLimits).value();
  return walk_webp_container(stream, test::kAmpleLimits);
}

class WebpFixture : public ::testing::TestWithParam<ExpectedImport> {};

// Every fixture imports as the library's own tool decodes it (an animation's first frame on
// its background), with its metadata and frame flag, or is refused with its text, by the
// importer and by the reader.
TEST_P(WebpFixture, ImportsAsExpected) { test::expect_fixture_imported("webp", GetParam(), import_webp); }

INSTANTIATE_TEST_SUITE_P(Fixtures, WebpFixture, ::testing::ValuesIn(test::load_expected_imports("webp")),
                         test::expected_import_name);

TEST(ImportWebp, IsDescribedByPhotoInspect) {
  test::expect_fixtures_inspected("webp", {"lossless_alpha.webp", "animated_opaque.webp"});
}

// An "EXIF" chunk may hold 16 MiB; one byte more is refused by the walk.
TEST(ImportWebp, BoundsTheExifChunkTo16MiB) {
  for (std::uint32_t size : {16777216u, 16777217u}) {
    SCOPED_TRACE(size);
    Bytes file = container(test::concat({extended_header(0x08, 23, 17), lossy_picture_chunk(), chunk("EXIF", Bytes(size))}));
    Result<WebpWalk> walked = walk(file);
    if (size == 16777216u) {
      EXPECT_TRUE(walked.has_value()) << walked.error();
    } else {
      EXPECT_EQ(walked.error(), kInvalidWebpExifChunk);
    }
  }
}

// Trailing bytes after the container are not part of the photo.
TEST(ImportWebp, IgnoresBytesAfterTheContainer) {
  Bytes file = fixture("lossy.webp");
  file.insert(file.end(), 1000, 0xEE);
  EXPECT_TRUE(import_bytes(file).has_value());
}

// pixels x 35 + 768 x width + budget / 4 + 1 MiB + 2 x the file must fit the codec budget B
// for a picture without alpha.
TEST(ImportWebp, BudgetsTheDecodeWithTheWindowAndTheMetadataShare) {
  Bytes file = fixture("lossy.webp");
  const std::uint64_t width = 23, height = 17;
  auto fits = [&](std::uint64_t budget) {
    return width * height * 35 + 768 * width + budget / 4 + 1048576 + 2 * file.size() <= budget;
  };
  std::uint64_t budget = 1;
  while (!fits(budget)) ++budget;
  ImportLimits limits = test::kAmpleLimits;
  limits.codec_budget = budget;
  EXPECT_TRUE(import_bytes(file, limits).has_value());
  limits.codec_budget = budget - 1;
  EXPECT_EQ(import_bytes(file, limits).error(), "The decoded image exceeds the codec budget");
}

// Small files whose animation canvas is far beyond their one small frame are refused before
// the canvas is taken: by the decode budget, or by the library when the canvas holds 2^32
// pixels or more. A canvas side holds 24 bits.
TEST(ImportWebp, RefusesAHostileHeaderWithoutTakingItsMemory) {
  const std::vector<std::string> arguments{"1000000000", "3000000000", "131072"};
  const test::HostileHeader cases[] = {
      {"side_131072", animation_on_canvas(131072, 131072), arguments, "Invalid WebP bitstream"},
      {"side_65500", animation_on_canvas(65500, 65500), arguments, "The decoded image exceeds the codec budget"},
      {"side_2pow24", animation_on_canvas(16777216, 17), arguments, "This image exceeds the dimension limit"},
  };
  for (const test::HostileHeader& hostile : cases) test::expect_refused_within_peak(hostile);
}

// Each fixture that imports, cut short and with single bits flipped. The walk checks every
// chunk up to the container's end, so every cut copy is refused.
TEST(ImportWebp, RefusesDamagedCopiesCleanlyOrImportsThem) {
  test::sweep_accepted_fixtures("webp");
}

}  // namespace
}  // namespace quib::webp_import_test
