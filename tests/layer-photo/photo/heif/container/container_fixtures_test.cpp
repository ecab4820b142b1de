/*
 * Parses the AVIF and HEIC fixtures with the top-level container parser and compares them with
 * container_expected.tsv, whose rows are keyed by file name and record kind. Each item row is
 * checked against one parsed item: its type, hidden and XMP flags, spatial extent, auxiliary type,
 * and the size and zlib CRC-32 of its data. Item references are compared in order. Further tests
 * read grid descriptors from the file and from item data, and compare the Exif and XMP payloads
 * with their source files. They also check the clean aperture, rotation and mirror geometry of two
 * transformed images.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "layer-photo/photo/heif/container/exif_item.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/container/item_references.h"
#include "layer-photo/photo/heif/properties/display_geometry.h"
#include "layer-photo/photo/exif/exif_orientation.h"
#include "tests/layer-photo/photo/heif/avif_fixtures.h"
#include "tests/support/run_reader.h"

namespace quib::container_fixtures_test {
namespace {

// A 2^30-byte limit, passed wherever a test does not mean to test the budget.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 30;

// A failed parse is recorded as a non-fatal failure naming the fixture. An empty container is then
// returned so the caller's comparisons still run and report what differs.
HeifContainer parse_fixture(const std::string& name) {
  const Result<HeifContainer> container =
      parse_heif_top_level(test::avif_fixture(name), kAmpleBudget, CancelFlag());
  if (!container) ADD_FAILURE() << name << ": " << container.error();
  return container.value_or(HeifContainer());
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// zlib's CRC-32 of the bytes as eight lowercase hex digits, the form the table uses; the ninth
// char holds the terminator.
std::string hex_crc(std::span<const std::uint8_t> bytes) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lx",
                crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  return text;
}

std::string joined_ids(const std::vector<std::uint32_t>& ids) {
  std::string text;
  // Ids joined by commas, e.g. {2, 3} gives "2,3"; a separator is added only once text is
  // non-empty, so there is no leading comma.
  for (std::uint32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

// The table's rows of one file, by record kind.
std::multimap<std::string, std::vector<std::string>> rows_of(const std::string& file) {
  std::multimap<std::string, std::vector<std::string>> rows;
  // Column 0 names the file and column 1 the record kind; the rest becomes the value. A multimap
  // keeps rows of equal kind in table order, which the ordered reference comparison relies on.
  for (const auto& row : test::avif_fixture_table("container_expected.tsv"))
    if (row[0] == file) rows.emplace(row[1], std::vector<std::string>(row.begin() + 2, row.end()));
  return rows;
}

// Expected columns are: id, item type, hidden flag as 1, content type, extent as WxH or -,
// auxiliary type or -, data size and data CRC.
void expect_item(const HeifContainer& container, const std::vector<std::string>& expected) {
  const auto id = static_cast<std::uint32_t>(std::stoul(expected[0]));
  SCOPED_TRACE(::testing::Message() << "item " << id);
  const ItemInfo* info = find_item(container, id).value();
  EXPECT_EQ(four_cc_text(info->item_type), expected[1]);
  EXPECT_EQ(info->hidden, expected[2] == "1");
  EXPECT_EQ(info->xmp, expected[3] == "application/rdf+xml");
  const ItemProperties properties = item_properties(container, id).value();
  const std::string size = properties.spatial_extent
                               ? std::to_string(properties.spatial_extent->width) + "x" +
                                     std::to_string(properties.spatial_extent->height)
                               : "-";
  EXPECT_EQ(size, expected[4]);
  EXPECT_EQ(properties.auxiliary_type ? text_of(*properties.auxiliary_type) : "-", expected[5]);
  const ItemData data = read_item_data(container, id, kAmpleBudget).value();
  EXPECT_EQ(std::to_string(data.bytes().size()), expected[6]);
  EXPECT_EQ(hex_crc(data.bytes()), expected[7]);
}

TEST(ContainerFixtures, ParseIntoTheExpectedTables) {
  for (const char* file : {"grid_alpha.avif", "thumbnail.heic", "exif_xmp.avif", "transformed.avif",
                           "mirrored.avif"}) {
    SCOPED_TRACE(file);
    const HeifContainer container = parse_fixture(file);
    const auto rows = rows_of(file);
    // The brand row's first column is heif exactly when the parser set heif_brand.
    EXPECT_EQ(container.heif_brand, rows.find("brand")->second[0] == "heif");
    EXPECT_EQ(container.primary_item, std::stoul(rows.find("primary")->second[0]));
    // Matching counts mean no parsed item goes without a row; each row then checks its own item.
    EXPECT_EQ(container.item_infos.size(), rows.count("item"));
    for (auto [row, end] = rows.equal_range("item"); row != end; ++row)
      expect_item(container, row->second);
    // References are flattened to type, source id and joined target ids, and compared in the
    // parser's order against the table's order.
    std::vector<std::vector<std::string>> references;
    for (const ItemReference& reference : container.references)
      references.push_back({four_cc_text(reference.reference_type),
                            std::to_string(reference.from_id), joined_ids(reference.to_ids)});
    std::vector<std::vector<std::string>> expected_references;
    for (auto [row, end] = rows.equal_range("reference"); row != end; ++row)
      expected_references.push_back(row->second);
    EXPECT_EQ(references, expected_references);
  }
}

TEST(ContainerFixtures, GridDescriptorsInTheFileAndInItemData) {
  // Version 0, flags 0, rows − 1, columns − 1, then 16-bit output width and height.
  const HeifContainer grid = parse_fixture("grid_alpha.avif");
  const std::vector<std::uint8_t> descriptor{0, 0, 1, 1, 0, 128, 0, 128};
  // The 8-byte limit is exactly the descriptor's size: a 2 by 2 grid with a 128 by 128 output.
  const auto grid_bytes = read_item_data(grid, 1, 8).value().bytes();
  EXPECT_EQ(std::vector<std::uint8_t>(grid_bytes.begin(), grid_bytes.end()), descriptor);

  const HeifContainer thumbnail = parse_fixture("thumbnail.heic");
  // Item 4 is built from the idat box. Its bytes, a 1 by 1 grid of 16 by 16, are found at or after
  // the start of the container's item data.
  EXPECT_EQ(find_item_location(thumbnail, 4).value()->construction_method,
            ConstructionMethod::ItemData);
  const auto thumbnail_bytes = read_item_data(thumbnail, 4, 8).value().bytes();
  EXPECT_GE(thumbnail_bytes.data(), thumbnail.item_data->data());
  EXPECT_EQ(std::vector<std::uint8_t>(thumbnail_bytes.begin(), thumbnail_bytes.end()),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 16, 0, 16}));
  // Item 4 reaches item 1 through a single thmb reference.
  const auto thumbnail_of = single_reference(thumbnail, 4, four_cc("thmb")).value();
  EXPECT_EQ(std::vector<std::uint32_t>(thumbnail_of.begin(), thumbnail_of.end()),
            (std::vector<std::uint32_t>{1}));
}

TEST(ContainerFixtures, ExifAndXmpItemsHoldTheGivenMetadata) {
  const HeifContainer container = parse_fixture("exif_xmp.avif");
  const ItemData exif = read_item_data(container, 2, kMaxExifItemBytes).value();
  EXPECT_EQ(text_of(exif_item_payload(exif.bytes()).value()),
            text_of(test::read_file(test::fixture_path("metadata/exif_be.exif"))));
  // The Exif resolution is 300/1 both across and down, per centimetre.
  EXPECT_EQ(read_exif_orientation(exif_item_payload(exif.bytes()).value()).value().resolution,
            (ImageResolution{300, 1, 300, 1, ResolutionUnit::PerCentimetre}));
  EXPECT_TRUE(find_item(container, 3).value()->xmp);
  EXPECT_EQ(text_of(read_item_data(container, 3, kAmpleBudget).value().bytes()),
            text_of(test::read_file(test::fixture_path("metadata/photo.xmp"))));
}

TEST(ContainerFixtures, CleanApertureRotationAndMirrorGiveTheShownGeometry) {
  const HeifContainer transformed = parse_fixture("transformed.avif");
  const ItemProperties properties = item_properties(transformed, 1).value();
  ASSERT_TRUE(properties.clean_aperture);
  const CleanAperture& clap = *properties.clean_aperture;
  // The clean aperture keeps a 40 by 30 area whose centre lies 2 right of and 3 above the image
  // centre.
  EXPECT_EQ(std::vector<std::int64_t>({clap.width_n, clap.width_d, clap.height_n, clap.height_d,
                                       clap.horizontal_offset_n, clap.horizontal_offset_d,
                                       clap.vertical_offset_n, clap.vertical_offset_d}),
            std::vector<std::int64_t>({40, 1, 30, 1, 2, 1, -3, 1}));
  EXPECT_EQ(properties.rotation, 1);
  EXPECT_EQ(properties.mirror, 0);
  // (64 − 40) / 2 + 2 and (48 − 30) / 2 − 3.
  const CleanApertureCrop crop = apply_clean_aperture(properties, 64, 48).value();
  EXPECT_EQ(crop, (CleanApertureCrop{14, 6, 40, 30}));
  // Rotation 1 swaps the axes, so the 40 by 30 crop is shown 30 wide and 40 high.
  EXPECT_EQ(displayed_size(properties, 64, 48).value(), (ImageSize{30, 40}));
  // A quarter turn anticlockwise takes the crop's top-left corner to the bottom-left, and
  // exchanging top and bottom brings it to the top-left.
  EXPECT_EQ(output_to_source_position(properties, crop, 0, 0), (PixelPosition{14, 6}));

  const ItemProperties mirrored = item_properties(parse_fixture("mirrored.avif"), 1).value();
  EXPECT_EQ(mirrored.mirror, 1);
  EXPECT_EQ(mirrored.rotation, 0);
  EXPECT_EQ(displayed_size(mirrored, 64, 48).value(), (ImageSize{64, 48}));
  // Mirror 1 flips left and right here, so output column 0 comes from source column 64 − 1 − 0 =
  // 63 and the row is unchanged.
  EXPECT_EQ(output_to_source_position(mirrored, {0, 0, 64, 48}, 0, 0), (PixelPosition{63, 0}));
}

}  // namespace
}  // namespace quib::container_fixtures_test
