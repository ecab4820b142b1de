/*
 * Parses an `iref` box: its version picks 16- or 32-bit item ids, and each child box becomes one
 * `ItemReference` whose type is the child's box type, with one from-id and a counted list of
 * to-ids. Every reference and each to-id is charged to the metadata budget. `single_reference`
 * reads the lookup built by `index_references` to fetch the one reference of a type from an item.
 */
#include "layer-photo/photo/heif/container/item_references.h"

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"

namespace quib {
namespace {

constexpr std::uint64_t kToIdRecordSize = 4;
constexpr std::uint64_t kMaxToIds = 4096;
constexpr std::uint64_t kReferenceRecordSize = 32;

Result<std::uint32_t> read_item_id(ByteReader& reader, bool long_ids) {
  if (long_ids) return reader.u32_be();
  return TRY(reader.u16_be());
}

Result<ItemReference> read_reference(const HeifBox& box, bool long_ids,
                                     AvifMetadataBudget& budget) {
  ByteReader reader = metadata_reader(box.payload);
  ItemReference reference;
  reference.reference_type = box.type;
  reference.from_id = TRY(read_item_id(reader, long_ids));
  const std::uint16_t count = TRY(reader.u16_be());
  // The count is checked against the bytes left before reserving: 3 to-ids with 16-bit ids need 6
  // bytes.
  if (reader.remaining() / (long_ids ? 4 : 2) < count) return fail(kTruncatedAvifReferences);
  reference.to_ids = TRY(budget.reserve<std::uint32_t>(count, kToIdRecordSize, kMaxToIds));
  for (std::uint16_t i = 0; i < count; ++i)
    reference.to_ids.push_back(TRY(read_item_id(reader, long_ids)));
  // A child with bytes past its listed to-ids fails.
  TRY(expect_end(reader));
  return reference;
}

}  // namespace

Status parse_item_references(HeifContainer& container, std::span<const std::uint8_t> payload,
                             AvifMetadataBudget& budget) {
  ByteReader reader = metadata_reader(payload);
  const bool long_ids = TRY(read_box_version(reader, 1, kUnsupportedAvifReferenceVersion)) == 1;
  BoxCursor cursor(payload.subspan(reader.position()));
  while (const std::optional<HeifBox> box = TRY(next_box(cursor))) {
    ItemReference reference = TRY(read_reference(*box, long_ids, budget));
    TRY(budget.charge(1, kReferenceRecordSize));
    TRY(append_record(container.references, std::move(reference)));
  }
  return {};
}

Result<std::span<const std::uint32_t>> single_reference(const HeifContainer& container,
                                                        std::uint32_t from_id, const FourCc& type) {
  const std::span<const ReferenceKey> found = references_from(container.reference_index, from_id, type);
  // Two references of one type from the same item are refused, not merged.
  if (found.size() > 1) return fail(kDuplicateAvifItemReferences);
  if (found.empty()) return std::span<const std::uint32_t>{};
  // The span points into `container.references`, so it stays valid only while that vector is
  // neither changed nor destroyed.
  return std::span<const std::uint32_t>(container.references[found.front().reference].to_ids);
}

}  // namespace quib
