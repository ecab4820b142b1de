/*
 * Feeds damaged copies of every AVIF fixture through the container code and requires each step
 * either to give a value or to fail with one of the container's known error texts. One test walks
 * each fixture's box tree to find every box start, every byte inside a header and every box end,
 * and parses the file cut short at each. The other test flips single bits at random inside the
 * top-level meta box. For each damaged file, exercise runs the parse with a fixed budget, then
 * asks every parsed item for its properties, displayed size and data.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string_view>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/container/item_infos.h"
#include "layer-photo/photo/heif/container/item_locations.h"
#include "layer-photo/photo/heif/container/item_properties_box.h"
#include "layer-photo/photo/heif/container/item_references.h"
#include "layer-photo/photo/heif/container/meta_box.h"
#include "layer-photo/photo/heif/properties/display_geometry.h"
#include "layer-photo/photo/heif/properties/property_boxes.h"
#include "tests/layer-photo/photo/heif/avif_fixtures.h"

namespace quib::damaged_container_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every text the container, item and property code may answer with.
const std::set<std::string_view>& container_texts() {
  // Built once on first use and shared by every check. Lookups compare characters, so an error
  // text matches whatever string holds it.
  static const std::set<std::string_view> texts = {kTooManyAvifMetadataRecords,
                                                   kAvifMetadataOverBudget,
                                                   kAvifMetadataAllocationFailed,
                                                   kTooManyAvifBoxes,
                                                   kInvalidAvifBoxSize,
                                                   kTruncatedAvifMetadata,
                                                   kUnexpectedAvifMetadataBytes,
                                                   kUnsupportedAvifOffsetWidth,
                                                   kDuplicateAvifFileType,
                                                   kInvalidAvifBrands,
                                                   kNotAnAvifImage,
                                                   kDuplicateAvifMetadata,
                                                   kDuplicateAvifMovie,
                                                   kMissingAvifFileType,
                                                   kMissingAvifPrimaryImage,
                                                   kUnsupportedAvifReferenceVersion,
                                                   kTruncatedAvifReferences,
                                                   kDuplicateAvifItemReferences,
                                                   kDuplicateAvifPropertyStore,
                                                   kUnsupportedAvifAssociationVersion,
                                                   kInvalidAvifAssociationCount,
                                                   kTruncatedAvifAssociations,
                                                   kUnsupportedAvifLocationVersion,
                                                   kInvalidAvifLocationFieldSize,
                                                   kTruncatedAvifLocations,
                                                   kUnsupportedAvifItemDataReference,
                                                   kInvalidAvifItemExtents,
                                                   kUnsupportedAvifExtentIndex,
                                                   kMissingAvifItem,
                                                   kProtectedAvifImage,
                                                   kMissingAvifItemLocation,
                                                   kMissingAvifItemDataBox,
                                                   kAvifItemOffsetOverflow,
                                                   kAvifItemSizeOverflow,
                                                   kAvifItemBeyondData,
                                                   kAvifItemOverBudget,
                                                   kAvifItemAllocationFailed,
                                                   kUnsupportedAvifMetaVersion,
                                                   kDuplicateAvifMetadataBox,
                                                   kInvalidAvifHandler,
                                                   kUnsupportedAvifMetadataHandler,
                                                   kInvalidAvifPrimaryItem,
                                                   kDuplicateAvifItemRecords,
                                                   kUnsupportedAvifItemInfoVersion,
                                                   kTruncatedAvifItemInfo,
                                                   kInvalidAvifItemInfo,
                                                   kUnsupportedAvifItemInfo,
                                                   kInvalidAvifItemName,
                                                   kInvalidAvifCleanAperture,
                                                   kInvalidAvifCleanApertureOffset,
                                                   kAvifCleanApertureOverflow,
                                                   kAvifCleanApertureExceedsImage,
                                                   kInvalidAvifAv1Configuration,
                                                   kInvalidHeifHevcConfiguration,
                                                   kDuplicateAvifNclx,
                                                   kInvalidAvifNclxRange,
                                                   kInvalidAvifIccProfileSize,
                                                   kUnsupportedEssentialAvifColorProperty,
                                                   kInvalidAvifSpatialExtent,
                                                   kInvalidAvifPixelInformation,
                                                   kUnsupportedAvifChannelCount,
                                                   kUnsupportedAvifSamplePrecision,
                                                   kMixedAvifChannelPrecision,
                                                   kAvifPixelAspectRatio,
                                                   kInvalidAvifCleanApertureProperty,
                                                   kInvalidAvifRotationProperty,
                                                   kInvalidAvifRotation,
                                                   kInvalidAvifMirrorProperty,
                                                   kInvalidAvifMirror,
                                                   kInvalidAvifAuxiliaryProperty,
                                                   kInvalidAvifAuxiliaryType,
                                                   kInvalidAvifPropertyIndex};
  return texts;
}

template <typename T>
void expect_value_or_known_text(const Result<T>& result, const std::string& where) {
  // A value passes without further checks.
  if (result) return;
  const std::string& text = result.error();
  // Texts that begin with kUnsupportedEssentialAvifProperty are accepted by that prefix, since
  // they are not listed in the set and only their beginning is fixed here.
  const bool essential = text.starts_with(kUnsupportedEssentialAvifProperty);
  EXPECT_TRUE(essential || container_texts().contains(text)) << where << ": " << text;
}

// Parses the bytes as the import would and asks every item for its properties, geometry and
// data: each step gives a value or one of the container's texts.
void exercise(const Bytes& file, const std::string& where) {
  // Parsed with a 2^24-byte budget and an unset cancel flag. A failed parse is still checked for a
  // known text, after which there are no items to ask.
  const Result<HeifContainer> container =
      parse_heif_top_level(file, std::uint64_t{1} << 24, CancelFlag());
  expect_value_or_known_text(container, where);
  if (!container) return;
  for (const ItemInfo& info : container->item_infos) {
    const Result<ItemProperties> properties = item_properties(*container, info.item_id);
    expect_value_or_known_text(properties, where);
    // The displayed size is asked for only when properties were read and include a spatial extent,
    // which then serves as the image size.
    if (properties && properties->spatial_extent) {
      const SpatialExtent extent = *properties->spatial_extent;
      expect_value_or_known_text(displayed_size(*properties, extent.width, extent.height), where);
    }
    // Each item's data is read under a 2^20-byte limit, so an oversized or out-of-range extent
    // must end in a known text.
    expect_value_or_known_text(read_item_data(*container, info.item_id, 1 << 20), where);
  }
}

// The boxes whose children are boxes, and the bytes before their first child.
std::optional<std::size_t> children_offset(const HeifBox& box) {
  const FourCc& type = box.type;
  // meta and iref carry a 4-byte version-and-flags word before their children.
  if (type == four_cc("meta") || type == four_cc("iref")) return 4;
  // iinf adds an entry count after that word: 16 bits in version 0 (4 + 2 = 6), otherwise 32 bits
  // (4 + 4 = 8). An empty payload has no version byte to read, so it is not entered.
  if (type == four_cc("iinf") && !box.payload.empty()) return box.payload[0] == 0 ? 6 : 8;
  if (type == four_cc("iprp") || type == four_cc("ipco") || type == four_cc("moov") ||
      type == four_cc("trak"))
    return 0;
  // Any other box is treated as a leaf.
  return std::nullopt;
}

// Where the boxes start and end, at every level the reader walks.
void box_boundaries(std::span<const std::uint8_t> file, std::span<const std::uint8_t> window,
                    std::set<std::size_t>& cuts) {
  BoxCursor cursor(window);
  for (;;) {
    // Offsets are counted from the start of the whole file by pointer difference, which holds
    // because each window is a subspan of file.
    const std::size_t start = static_cast<std::size_t>(cursor.window().data() - file.data());
    // Taking .value() relies on the intact fixture walking without error at every level.
    const auto box = next_box(cursor).value();
    if (!box) return;
    cuts.insert(start);
    const std::size_t payload = static_cast<std::size_t>(box->payload.data() - file.data());
    // Inside the header: the size, the type, a 64-bit size, a version-and-flags word.
    for (std::size_t inside = start + 1; inside < payload + 4; ++inside) cuts.insert(inside);
    cuts.insert(payload + box->payload.size());
    // Children are walked only when the payload holds at least the bytes that come before them.
    if (const auto offset = children_offset(*box); offset && box->payload.size() >= *offset)
      box_boundaries(file, box->payload.subspan(*offset), cuts);
  }
}

TEST(DamagedContainers, EveryCutAtABoxGivesAValueOrAText) {
  for (const std::string& name : test::avif_fixture_files()) {
    const Bytes& file = test::avif_fixture(name);
    std::set<std::size_t> cuts;
    box_boundaries(file, file, cuts);
    // Checks that the walk found enough boundaries for the cuts to cover the file's structure.
    EXPECT_GT(cuts.size(), 50u) << name;
    // Only cuts short of the file's length are parsed. A cut equal to it would be the intact file,
    // and header cuts past a short final payload can lie beyond it.
    for (std::size_t cut : cuts)
      if (cut < file.size())
        exercise(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)),
                 name + " cut at " + std::to_string(cut));
  }
}

TEST(DamagedContainers, SingleBitFlipsInTheMetaBoxGiveAValueOrAText) {
  // A fixed seed, so the same bits are flipped on every run.
  std::mt19937 random(20);
  for (const std::string& name : test::avif_fixture_files()) {
    const Bytes& file = test::avif_fixture(name);
    BoxCursor cursor(file);
    std::span<const std::uint8_t> meta;
    // Walks the top level only; if several meta boxes appear, the last one is kept.
    while (const auto box = next_box(cursor).value())
      if (box->type == four_cc("meta")) meta = box->payload;
    ASSERT_FALSE(meta.empty()) << name;
    // The meta box with its header.
    const std::size_t first = static_cast<std::size_t>(meta.data() - file.data()) - 8;
    const std::size_t bits = (meta.size() + 8) * 8;
    for (int flip = 0; flip < 400; ++flip) {
      // Each of the 400 flips is applied to a fresh copy, so each damaged file differs from the
      // fixture in exactly one bit.
      const std::size_t bit = random() % bits;
      Bytes damaged = file;
      damaged[first + bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      // The reported bit is counted from the start of the file, not from the meta box.
      exercise(damaged, name + " bit " + std::to_string(first * 8 + bit));
    }
  }
}

}  // namespace
}  // namespace quib::damaged_container_test
