/*
 * Walks the top-level boxes, reading the file type box for its brands and keeping the meta and
 * movie payloads, then parses the meta box against a metadata budget and sorts the item records.
 * Duplicates of ftyp, meta and moov are refused; every other box type is passed over.
 */
#include "layer-photo/photo/heif/container/heif_top_level.h"

#include <algorithm>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/meta_box.h"

namespace quib {
namespace {

constexpr std::size_t kBrandSize = 4;

constexpr FourCc kAvifBrands[] = {four_cc("avif"), four_cc("avis")};
constexpr FourCc kHeifBrands[] = {four_cc("heic"), four_cc("heix"), four_cc("hevc"),
                                  four_cc("hevx"), four_cc("mif1"), four_cc("msf1")};

bool is_one_of(const FourCc& brand, std::span<const FourCc> brands) {
  return std::find(brands.begin(), brands.end(), brand) != brands.end();
}

bool names_brand(const FourCc& major_brand, std::span<const std::uint8_t> compatible_brands,
                 std::span<const FourCc> brands) {
  if (is_one_of(major_brand, brands)) return true;
  ByteReader reader = metadata_reader(compatible_brands);
  // The loop ends at the first take that fails, which is the end of the list because
  // read_file_type refuses a list whose length is not a multiple of four.
  while (const auto brand = reader.take(kBrandSize))
    if (is_one_of(four_cc_at(*brand), brands)) return true;
  return false;
}

// The top-level boxes the file must or may hold, before the meta box is parsed.
struct TopLevelBoxes {
  bool file_type_seen = false;
  std::optional<std::span<const std::uint8_t>> meta;
};

// Sets the container's HEIF-brand flag from the file type box.
Status read_file_type(std::span<const std::uint8_t> payload, HeifContainer& container) {
  ByteReader reader = metadata_reader(payload);
  const FourCc major_brand = four_cc_at(TRY(reader.take(kBrandSize)));
  TRY(reader.skip(4));  // minor_version
  // The test is on the whole payload, but the eight bytes before the list leave the remainder
  // unchanged: a 14-byte payload has 6 list bytes and fails.
  if (payload.size() % kBrandSize != 0) return fail(kInvalidAvifBrands);
  const auto compatible_brands = reader.take_rest();
  // An AVIF brand anywhere wins: major brand mif1 with compatible brand avif is taken as AVIF and
  // the HEIF flag stays false.
  if (names_brand(major_brand, compatible_brands, kAvifBrands)) {
    container.heif_brand = false;
  } else if (is_heif_brand(major_brand, compatible_brands)) {
    container.heif_brand = true;
  } else {
    return fail(kNotAnAvifImage);
  }
  return {};
}

Status take_top_level_box(const HeifBox& box, TopLevelBoxes& seen, HeifContainer& container) {
  if (box.type == four_cc("ftyp")) {
    if (seen.file_type_seen) return fail(kDuplicateAvifFileType);
    seen.file_type_seen = true;
    return read_file_type(box.payload, container);
  }
  if (box.type == four_cc("meta")) {
    if (seen.meta) return fail(kDuplicateAvifMetadata);
    seen.meta = box.payload;
  } else if (box.type == four_cc("moov")) {
    if (container.movie) return fail(kDuplicateAvifMovie);
    container.movie = box.payload;
  }
  return {};
}

}  // namespace

bool is_heif_brand(const FourCc& major_brand, std::span<const std::uint8_t> compatible_brands) {
  return names_brand(major_brand, compatible_brands, kHeifBrands);
}

Result<HeifContainer> parse_heif_top_level(std::span<const std::uint8_t> file,
                                           std::uint64_t budget_bytes, const CancelFlag& cancel) {
  HeifContainer container;
  container.file_bytes = file;
  AvifMetadataBudget budget(cancel, budget_bytes);
  TopLevelBoxes seen;
  BoxCursor cursor(file);
  for (;;) {
    Result<std::optional<HeifBox>> next = next_box(cursor);
    // Only a successful empty result ends the walk; an error goes on to the cancel check and is
    // then returned by the TRY below.
    if (next && !*next) break;
    TRY(check_cancelled(cancel));
    TRY(take_top_level_box(*TRY(std::move(next)), seen, container));
  }
  if (!seen.file_type_seen) return fail(kMissingAvifFileType);
  // The meta box is parsed only after the walk, so it may stand before or after ftyp and the brand
  // flag is already set.
  if (seen.meta) TRY(parse_meta_box(container, *seen.meta, budget));
  // A file needs either a primary item from its meta box or a movie box.
  if (!container.primary_item && !container.movie) return fail(kMissingAvifPrimaryImage);
  TRY(sort_item_records(container, budget.bytes_charged()));
  return container;
}

}  // namespace quib
