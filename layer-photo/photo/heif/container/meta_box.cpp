/*
 * Reads a `meta` box into a `HeifContainer` and prepares it for lookups. `parse_meta_box` walks
 * the children, refuses a second copy of any of the eight it recognises, charges each to the
 * budget and hands it to its own parser; `grpl` and `idat` are only kept. `sort_item_records` must
 * then run: it sorts the info, location and association tables by item id, refuses a repeated id
 * and builds the reference index. `parse_standalone_meta` does both steps with a fresh budget.
 */
#include "layer-photo/photo/heif/container/meta_box.h"

#include <algorithm>
#include <array>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/container/item_infos.h"
#include "layer-photo/photo/heif/container/item_locations.h"
#include "layer-photo/photo/heif/container/item_properties_box.h"
#include "layer-photo/photo/heif/container/item_references.h"

namespace quib {
namespace {

// One record charged for every recognised child of the meta box.
constexpr std::uint64_t kMetaChildRecordSize = 4;

// The children of the meta box that are read; any other is skipped.
constexpr std::array<FourCc, 8> kMetaChildren = {four_cc("grpl"), four_cc("hdlr"), four_cc("idat"),
                                                 four_cc("iinf"), four_cc("iloc"), four_cc("iprp"),
                                                 four_cc("iref"), four_cc("pitm")};

// The handler type must be "pict"; the four bytes before it are skipped unread.
Status read_handler(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  TRY(read_box_version(reader, 0, kInvalidAvifHandler));
  TRY(reader.skip(4));  // pre_defined
  if (four_cc_at(TRY(reader.take(4))) != four_cc("pict"))
    return fail(kUnsupportedAvifMetadataHandler);
  return {};
}

// Version 0 stores the primary item id in 16 bits and version 1 in 32; nothing may follow it.
Result<std::uint32_t> read_primary_item(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  const std::uint8_t version = TRY(read_box_version(reader, 1, kInvalidAvifPrimaryItem));
  const std::uint32_t item_id = version == 0 ? TRY(reader.u16_be()) : TRY(reader.u32_be());
  TRY(expect_end(reader));
  return item_id;
}

Status read_meta_child(const HeifBox& box, HeifContainer& container, AvifMetadataBudget& budget) {
  const FourCc& type = box.type;
  // `grpl` and `idat` are kept without being parsed and fall through to the final return.
  if (type == four_cc("grpl")) container.group_list = box.payload;
  if (type == four_cc("idat")) container.item_data = box.payload;
  if (type == four_cc("hdlr")) return read_handler(box.payload);
  if (type == four_cc("iinf")) return parse_item_infos(container, box.payload, budget);
  if (type == four_cc("iloc")) return parse_item_locations(container, box.payload, budget);
  if (type == four_cc("iprp")) return parse_item_properties_box(container, box.payload, budget);
  if (type == four_cc("iref")) return parse_item_references(container, box.payload, budget);
  if (type == four_cc("pitm")) container.primary_item = TRY(read_primary_item(box.payload));
  return {};
}

template <typename Record>
void sort_by_item_id(std::vector<Record>& records) {
  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return a.item_id < b.item_id; });
}

// Only neighbouring records are compared, so the vector must be sorted by item id first, as
// `sort_item_records` does.
template <typename Record>
bool has_repeated_item_id(const std::vector<Record>& records) {
  return std::adjacent_find(records.begin(), records.end(), [](const Record& a, const Record& b) {
           return a.item_id == b.item_id;
         }) != records.end();
}

}  // namespace

Status parse_meta_box(HeifContainer& container, std::span<const std::uint8_t> payload,
                      AvifMetadataBudget& budget) {
  ByteReader reader = metadata_reader(payload);
  TRY(read_box_version(reader, 0, kUnsupportedAvifMetaVersion));
  std::array<bool, kMetaChildren.size()> seen{};
  BoxCursor cursor(payload.subspan(reader.position()));
  for (;;) {
    Result<std::optional<HeifBox>> next = next_box(cursor);
    // A successful empty result means the last child was read. An error is not returned here: the
    // cancel check runs first, then `TRY` on the next line passes the error on.
    if (next && !*next) return {};
    TRY(check_cancelled(budget.cancel()));
    const HeifBox box = *TRY(std::move(next));
    // Unrecognised children are skipped with no charge and no duplicate check.
    const auto known = std::find(kMetaChildren.begin(), kMetaChildren.end(), box.type);
    if (known == kMetaChildren.end()) continue;
    // `seen` runs parallel to `kMetaChildren`, so the position found selects that box type's flag.
    bool& seen_before = seen[static_cast<std::size_t>(known - kMetaChildren.begin())];
    if (seen_before) return fail(kDuplicateAvifMetadataBox);
    seen_before = true;
    TRY(budget.charge(1, kMetaChildRecordSize));
    TRY(read_meta_child(box, container, budget));
  }
}

Status sort_item_records(HeifContainer& container, std::uint64_t bytes_charged) {
  sort_by_item_id(container.item_infos);
  sort_by_item_id(container.locations);
  sort_by_item_id(container.associations);
  if (has_repeated_item_id(container.item_infos) || has_repeated_item_id(container.locations) ||
      has_repeated_item_id(container.associations))
    return fail(kDuplicateAvifItemRecords);
  // Built after sorting, from the references in the order they were appended; a failed allocation
  // fails the whole call.
  container.reference_index = TRY(index_references(container.references));
  container.metadata_charged = bytes_charged;
  return {};
}

Result<HeifContainer> parse_standalone_meta(std::span<const std::uint8_t> file,
                                            std::span<const std::uint8_t> payload,
                                            std::uint64_t budget_bytes, const CancelFlag& cancel) {
  HeifContainer container;
  // `file_bytes` is set before parsing; the parse itself reads only `payload`.
  container.file_bytes = file;
  AvifMetadataBudget budget(cancel, budget_bytes);
  TRY(parse_meta_box(container, payload, budget));
  // The bytes the budget charged during the parse are kept in the container as `metadata_charged`.
  TRY(sort_item_records(container, budget.bytes_charged()));
  return container;
}

}  // namespace quib
