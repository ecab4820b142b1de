/*
 * Drives parse_heif_top_level over files assembled by the builder helpers and checks what the
 * returned HeifContainer records: whether the brands mark the file as HEIF rather than AVIF, the
 * primary item, an optional movie payload, a view of the whole file and the metadata charge. Each
 * test goes through the local parse wrapper, which supplies a budget and a cancel flag that a case
 * can override. Failures are compared against the library's error constants, so each case pins
 * down which error is reported when a file is wrong in more than one way.
 */
#include "layer-photo/photo/heif/container/heif_top_level.h"

#include <gtest/gtest.h>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"

namespace quib::heif_top_level_test {
namespace {

using namespace test::heif;

// 2^30 bytes, far above what any file here is charged, so only the charging test below ever meets
// its budget.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 30;

Result<HeifContainer> parse(const Bytes& file, std::uint64_t budget = kAmpleBudget,
                            const CancelFlag& cancel = CancelFlag()) {
  return parse_heif_top_level(file, budget, cancel);
}

// Smallest meta box these files use: a handler and a primary item of 1, which
// BrandsDecideTheFormat expects back.
const Bytes kMinimalMeta = meta({hdlr(), pitm(1)});

Bytes brands_file(std::string_view major, std::vector<std::string> compatible) {
  return join({ftyp(major, compatible), kMinimalMeta});
}

// An avif or avis brand, major or compatible, gives heif_brand false even beside heic or mif1;
// heic, msf1 or hevx without them gives true.
TEST(ParseHeifTopLevel, BrandsDecideTheFormat) {
  const struct {
    const char* name;
    Bytes file;
    bool heif_brand;
  } cases[] = {
      {"mif1 with avif", brands_file("mif1", {"avif"}), false},
      {"mif1 with heic", brands_file("mif1", {"heic"}), true},
      {"avif and heic", brands_file("heic", {"avif", "mif1"}), false},
      {"major brand only", brands_file("avif", {}), false},
      {"avis among the compatible", brands_file("isom", {"avis"}), false},
      {"msf1", brands_file("isom", {"msf1"}), true},
      {"hevx", brands_file("hevx", {}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<HeifContainer> container = parse(c.file);
    ASSERT_TRUE(container.has_value()) << container.error();
    EXPECT_EQ(container->heif_brand, c.heif_brand);
    EXPECT_EQ(container->primary_item, 1u);
  }
}

TEST(ParseHeifTopLevel, RefusesBadTopLevels) {
  const Bytes file_type = ftyp("avif", {"mif1"});
  // A 7-byte ftyp cannot hold a major brand and minor version and reads as truncated; a 10-byte
  // one leaves 2 bytes that make no whole compatible brand. A second ftyp, meta or moov is refused
  // as a duplicate, even when the second meta is itself broken. A box whose size of 3 is under the
  // 8-byte box header is refused even after a valid meta, and an empty file reports the missing
  // ftyp.
  const struct {
    const char* name;
    Bytes file;
    const char* error;
  } cases[] = {
      {"unknown brands", brands_file("isom", {"mp41"}), kNotAnAvifImage},
      {"ftyp under 8 bytes", join({box("ftyp", text("avif000")), kMinimalMeta}),
       kTruncatedAvifMetadata},
      {"ftyp of 10 bytes", join({box("ftyp", text("avif000000")), kMinimalMeta}),
       kInvalidAvifBrands},
      {"two ftyp", join({file_type, kMinimalMeta, file_type}), kDuplicateAvifFileType},
      {"two meta, the second broken", join({file_type, kMinimalMeta, box("meta", {9})}),
       kDuplicateAvifMetadata},
      {"two moov", join({file_type, box("moov", {}), box("moov", {})}), kDuplicateAvifMovie},
      {"no ftyp", kMinimalMeta, kMissingAvifFileType},
      {"neither pitm nor moov", join({file_type, meta({hdlr()})}), kMissingAvifPrimaryImage},
      {"no meta and no moov", file_type, kMissingAvifPrimaryImage},
      {"bad box after the meta", join({file_type, kMinimalMeta, be32(3), text("free")}),
       kInvalidAvifBoxSize},
      {"empty file", {}, kMissingAvifFileType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.file).error(), c.error);
  }
}

TEST(ParseHeifTopLevel, OrderOfTopLevelBoxesDoesNotMatter) {
  // ftyp comes last and a free box first; the 2-byte moov payload is kept, and file_bytes views
  // the caller's buffer itself rather than a copy.
  const Bytes file = join({box("free", {1}), kMinimalMeta, box("moov", {7, 7}), ftyp("avif", {})});
  const HeifContainer container = parse(file).value();
  ASSERT_TRUE(container.movie.has_value());
  EXPECT_EQ(container.movie->size(), 2u);
  EXPECT_EQ(container.file_bytes.data(), file.data());
  EXPECT_EQ(container.file_bytes.size(), file.size());
}

TEST(ParseHeifTopLevel, AMovieStandsInForThePrimaryItem) {
  // With no pitm, a moov alone meets the primary-image requirement and primary_item stays empty.
  const HeifContainer container = parse(join({ftyp("avis", {}), box("moov", {})})).value();
  EXPECT_FALSE(container.primary_item.has_value());
  EXPECT_TRUE(container.movie.has_value());
}

TEST(ParseHeifTopLevel, CancelWinsOverABrokenBox) {
  CancelFlag cancel;
  // Once the flag is set, both a box of impossible size 3 and a valid file report cancellation, so
  // cancellation is reported ahead of any box error.
  cancel.set(1);
  EXPECT_EQ(parse(join({be32(3), text("ftyp")}), kAmpleBudget, cancel).error(),
            kImageOperationCancelled);
  EXPECT_EQ(parse(brands_file("avif", {}), kAmpleBudget, cancel).error(), kImageOperationCancelled);
}

TEST(ParseHeifTopLevel, ChargesEveryListAsItsRecordSizeSays) {
  const Bytes file = single_item_avif(4, 4);
  // Five meta children of 4 + 64 bytes; one item info (12 + 64); one location (40 + 64) with
  // one extent (16 + 64); one stored property (24 + 64); one association entry (32 + 64) with
  // one association (16 + 64).
  const std::uint64_t expected = 5 * 68 + 76 + 104 + 80 + 88 + 96 + 80;
  // The sum is 340 + 524 = 864 bytes; a budget of exactly 864 passes and 863 is refused, so the
  // charge may use the whole budget but not one byte more.
  EXPECT_EQ(parse(file).value().metadata_charged, expected);
  EXPECT_EQ(parse(file, expected).value().metadata_charged, expected);
  EXPECT_EQ(parse(file, expected - 1).error(), kAvifMetadataOverBudget);
}

}  // namespace
}  // namespace quib::heif_top_level_test
