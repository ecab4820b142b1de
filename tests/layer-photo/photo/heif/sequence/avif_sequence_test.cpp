/*
 * Tests importing an AVIF image sequence through import_heif, using the bytes of one fixture held
 * in memory. Most cases rewrite single fields inside the fixture's movie box with `patched`, which
 * finds each box by searching for its type text after the first "moov". Each of these cases then
 * checks the exact error of the import. Other cases check the first frame against a reference PNG,
 * the fall back to the primary item when no picture track is left, and the refusal of the movie
 * under HEIF brands. The box-finding and sample-table helpers are also tested directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "layer-photo/photo/heif/heif_io.h"
#include "layer-photo/photo/heif/sequence/sequence_boxes.h"
#include "layer-photo/photo/heif/sequence/sequence_track.h"
#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/heif/avif_fixtures.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/case_row.h"

namespace quib::avif_sequence_test {
namespace {

namespace heif = test::heif;
using Bytes = std::vector<std::uint8_t>;

// Both budgets are 1 << 28 (268435456), and sides may be up to 65536.
constexpr ImportLimits kAmple{.decoded_budget = 1 << 28, .codec_budget = 1 << 28, .max_dimension = 65536};

// The bytes are read from memory through a BufferedReader, with no arguments and a cancel flag
// that is never raised.
Result<PhotoImport> import_bytes(const Bytes& file) {
  const CancelFlag cancel;
  return import_heif({.input = BufferedReader(std::make_unique<MemoryFile>(file)),
                      .arguments = {},
                      .limits = kAmple,
                      .cancel = cancel});
}

// `bytes` written into the payload of the `nth` box of `type` in the movie, `at` bytes after
// the payload's start.
struct Patch {
  std::string_view type;
  int nth = 0;
  std::size_t at = 0;
  Bytes bytes;
};

// The fixture with the patches applied.
Bytes patched(const std::vector<Patch>& patches) {
  Bytes file = test::avif_fixture("sequence_alpha.avif");
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  for (const Patch& patch : patches) {
    // Every search starts at the first "moov" in the file, so no box before the movie is patched.
    std::size_t position = text.find("moov");
    // Finds occurrence nth + 1 of the type, starting each search four bytes past the last hit.
    // position then points at the type text, and the payload begins right after its four bytes.
    for (int i = 0; i <= patch.nth; ++i) position = text.find(patch.type, position + 4);
    // Patches are applied in list order, each over the bytes that earlier ones left.
    std::ranges::copy(patch.bytes, file.begin() + static_cast<std::ptrdiff_t>(position + 4 + patch.at));
  }
  return file;
}

Bytes patched(std::string_view type, int nth, std::size_t at, const Bytes& bytes) {
  return patched({{type, nth, at, bytes}});
}

TEST(ImportAvifSequence, ImportsTheFirstFrameWithItsAlphaTrack) {
  const Result<PhotoImport> imported = import_bytes(test::avif_fixture("sequence_alpha.avif"));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_TRUE(imported->more_frames);
  EXPECT_FALSE(imported->more_images);
  EXPECT_FALSE(imported->photo_metadata.exif.has_value());
  EXPECT_FALSE(imported->photo_metadata.xmp.has_value());
  const Bytes samples = test::source_samples(imported->decoded_source);
  // avifdec's RGBA of the first frame.
  const test::PngPicture reference = test::avif_fixture_png("sequence_alpha.png");
  ASSERT_EQ(reference.channels, 4u);
  const Bytes& expected = reference.samples;
  // Beyond having the same size, every RGBA byte must equal the reference.
  ASSERT_EQ(samples.size(), expected.size());
  // The identity matrix on 4:4:4 leaves nothing to round; alpha is copied.
  EXPECT_EQ(samples, expected);
}

// Tracks that a still import could not show faithfully, and broken sample tables, each patched
// into the first (colour) or second (alpha) track of the fixture.
TEST(ImportAvifSequence, RefusesTracksItCannotShowFaithfully) {
  // The track headers are of version 1.
  constexpr std::size_t kMatrix = 52;
  // Writes the first two matrix entries as 0 and 0x00010000, which is 1.0 in 16.16 fixed point.
  // The matrix lies 52 bytes in because a version 1 header has 4 + 8 + 8 + 4 + 4 + 8 + 8 + 2 + 2 +
  // 2 + 2 bytes before it.
  const Bytes quarter_turn = {0, 0, 0, 0, 0, 1, 0, 0};
  struct Case {
    std::string name;
    Bytes file;
    std::string error;
  };
  // kMatrix + 36 is the display width after the nine four-byte matrix entries, and {0, 64, 0x80,
  // 0} makes it 64.5 in 16.16. Offset 8 lands on stsz's sample count, and on the first entry of
  // stss, stsc and stco. The disabled-track case writes version 1 with every flag bit cleared.
  const std::vector<Case> cases = {
      {"rotated matrix", patched("tkhd", 0, kMatrix, quarter_turn), kAvifTrackTransformations},
      {"rotated matrix of a disabled track",
       patched({{"tkhd", 0, 0, {1, 0, 0, 0}}, {"tkhd", 0, kMatrix, quarter_turn}}), kAvifTrackTransformations},
      {"half-pixel display width", patched("tkhd", 0, kMatrix + 36, {0, 64, 0x80, 0}), kAvifTrackDisplayScaling},
      {"second sample first in sync table", patched("stss", 0, 8, heif::be32(2)), kFirstAvifSampleNotSync},
      {"4097 samples", patched("stsz", 0, 8, heif::be32(4097)), kInvalidAvifSampleCount},
      {"chunk map from chunk 2", patched("stsc", 0, 8, heif::be32(2)), kInvalidAvifSampleChunkMap},
      {"sample past the end", patched("stco", 0, 8, heif::be32(0x00FFFFFF)), kTruncatedAvifSequenceSample},
      {"depth auxiliary", patched("auxi", 0, 4 + 28, heif::text("depth")), kUnsupportedAvifAuxiliaryTrack},
      {"alpha track of another size",
       patched({{"av01", 1, 24, heif::be16(32)}, {"tkhd", 1, kMatrix + 36, Bytes(8, 0)}}), kAvifAlphaTrackDimensions},
      {"second sample description", patched("stsd", 0, 4, heif::be32(2)), kUnsupportedAvifSampleDescriptions},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<PhotoImport> imported = import_bytes(c.file);
    // A successful import reads as "imported", which matches no expected error.
    EXPECT_EQ(imported ? "imported" : imported.error(), c.error);
  }
}

TEST(ImportAvifSequence, AMovieWithoutPictureTracksLeavesThePrimaryItem) {
  // Each handler type lies 8 bytes into hdlr's payload, after the version word and a 32-bit field.
  // Making both "soun" leaves no picture track, so the 64-wide primary item is imported with no
  // further frames.
  const Result<PhotoImport> imported =
      import_bytes(patched({{"hdlr", 0, 8, heif::text("soun")}, {"hdlr", 1, 8, heif::text("soun")}}));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_FALSE(imported->more_frames);
  EXPECT_EQ(imported->decoded_source.width, 64u);
}

TEST(ImportAvifSequence, HeifBrandsDoNotReadTheMovie) {
  Bytes file = test::avif_fixture("sequence_alpha.avif");
  // The major brand sits 8 bytes into the file; the loop below rewrites every avif or avis
  // compatible brand among bytes 16 to 43.
  std::ranges::copy(heif::text("heic"), file.begin() + 8);
  std::string_view text(reinterpret_cast<const char*>(file.data()), 44);
  for (std::size_t at = 16; at + 4 <= 44; at += 4) {
    if (text.substr(at, 4) == "avif" || text.substr(at, 4) == "avis") std::ranges::copy(heif::text("heic"), file.begin() + at);
  }
  EXPECT_EQ(import_bytes(file).error(), kHeifSequencesUnsupported);
}

// find_sequence_box returns the payload of the one box of a type. A missing required box is named
// in the error, a missing optional one gives no value, and two boxes of a type are refused even
// when optional.
TEST(SequenceBoxes, FindsOneBoxAndReadsSampleTables) {
  const Bytes children = heif::join({heif::box("free", {}), heif::box("stbl", {1, 2})});
  EXPECT_EQ(find_sequence_box(children, four_cc("stbl"), true).value()->size(), 2u);
  EXPECT_FALSE(find_sequence_box(children, four_cc("edts"), false).value().has_value());
  EXPECT_EQ(find_sequence_box(children, four_cc("minf"), true).error(), "Missing AVIF sequence minf");
  EXPECT_EQ(find_sequence_box(heif::join({children, heif::box("stbl", {})}), four_cc("stbl"), false).error(),
            kDuplicateAvifSequenceBox);
  struct Case {
    Bytes payload;
    std::string result;
  };
  // sample_table_entries reads a version word and a count, then count entries of the given size.
  // Two 4-byte entries need 8 bytes, so 7 are refused; version 1 is refused; and 7 bytes cannot
  // hold both header words.
  const std::vector<Case> cases = {
      {heif::join({heif::be32(0), heif::be32(2), Bytes(8, 0)}), "2"},
      {heif::join({heif::be32(0), heif::be32(2), Bytes(7, 0)}), kInvalidAvifSampleTableCount},
      {heif::join({heif::be32(1), heif::be32(0)}), kUnsupportedAvifSampleTableVersion},
      {Bytes(7, 0), "Truncated AVIF metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const auto table = sample_table_entries(c.payload, 4);
    EXPECT_EQ(table ? std::to_string(table->count) : table.error(), c.result);
  }
}

}  // namespace
}  // namespace quib::avif_sequence_test
