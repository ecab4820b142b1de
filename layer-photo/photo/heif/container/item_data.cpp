/*
 * Finds an item's info and location in the container's sorted tables and turns its extents into
 * bytes. Each extent is a range of the file or of idat; the lengths are summed against a limit and
 * taken from the item-byte allowance before a single extent is borrowed or several are copied into
 * one buffer.
 */
#include "layer-photo/photo/heif/container/item_data.h"

#include <new>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

Result<std::span<const std::uint8_t>> item_source(const HeifContainer& container,
                                                  const ItemLocation& location) {
  // Construction method 0 reads the file bytes; any other method reads the idat payload, which
  // must be present.
  if (location.construction_method == ConstructionMethod::File) return container.file_bytes;
  if (!container.item_data) return fail(kMissingAvifItemDataBox);
  return *container.item_data;
}

Result<std::span<const std::uint8_t>> extent_range(std::span<const std::uint8_t> source,
                                                   const ItemLocation& location,
                                                   const ItemExtent& extent) {
  return item_extent_range(source, location, extent.offset, extent.length);
}

// The total length of the item's extents, checked against the limit.
Result<std::uint64_t> item_length(std::span<const std::uint8_t> source,
                                  const ItemLocation& location, std::uint64_t byte_limit) {
  std::uint64_t total = 0;
  for (const ItemExtent& extent : location.extents) {
    // Each extent is bounds-checked before it counts, so an extent beyond its source fails with
    // that error rather than the budget one.
    const auto sum =
        checked_add<std::uint64_t>(total, TRY(extent_range(source, location, extent)).size());
    // The checked sum cannot wrap: with a limit of 100, extents of 60 and 50 fail on the second.
    if (!sum || *sum > byte_limit) return fail(kAvifItemOverBudget);
    total = *sum;
  }
  return total;
}

// The extents one after the other in one new buffer of `total` bytes.
Result<std::vector<std::uint8_t>> gather_extents(std::span<const std::uint8_t> source,
                                                 const ItemLocation& location,
                                                 std::uint64_t total) {
  std::vector<std::uint8_t> gathered;
  try {
    // Reserving the whole total first means the inserts below fill one allocation, and an
    // allocation failure becomes an error instead of an exception.
    gathered.reserve(TRY(to_size(total)));
  } catch (const std::bad_alloc&) {
    return fail(kAvifItemAllocationFailed);
  }
  for (const ItemExtent& extent : location.extents) {
    // item_length already checked these ranges against the same source and location, so this
    // repeated check passes.
    const auto range = TRY(extent_range(source, location, extent));
    gathered.insert(gathered.end(), range.begin(), range.end());
  }
  return gathered;
}

}  // namespace

Result<const ItemInfo*> find_item(const HeifContainer& container, std::uint32_t item_id) {
  const ItemInfo* info = find_item_record(container.item_infos, item_id);
  if (!info) return fail(kMissingAvifItem);
  if (info->is_protected) return fail(kProtectedAvifImage);
  return info;
}

Result<const ItemLocation*> find_item_location(const HeifContainer& container,
                                               std::uint32_t item_id) {
  const ItemLocation* location = find_item_record(container.locations, item_id);
  if (!location) return fail(kMissingAvifItemLocation);
  return location;
}

Result<std::span<const std::uint8_t>> item_extent_range(std::span<const std::uint8_t> source,
                                                        const ItemLocation& location,
                                                        std::uint64_t extent_offset,
                                                        std::uint64_t extent_length) {
  const auto start = checked_add(location.base_offset, extent_offset);
  if (!start) return fail(kAvifItemOffsetOverflow);
  // A length of 0 runs from the start to the end of the source; a start equal to the source size
  // gives an empty range.
  if (extent_length == 0) {
    if (*start > source.size()) return fail(kAvifItemBeyondData);
    return source.subspan(*start);
  }
  const auto end = checked_add(*start, extent_length);
  if (!end) return fail(kAvifItemSizeOverflow);
  if (*end > source.size()) return fail(kAvifItemBeyondData);
  return source.subspan(*start, extent_length);
}

Result<ItemData> read_item_data(const HeifContainer& container, std::uint32_t item_id,
                                std::uint64_t byte_limit) {
  TRY(find_item(container, item_id));
  const ItemLocation& location = *TRY(find_item_location(container, item_id));
  const std::span<const std::uint8_t> source = TRY(item_source(container, location));
  const std::uint64_t total = TRY(item_length(source, location, byte_limit));
  // The allowance is taken before any bytes are copied, and only when the container carries
  // allowances, so a read outside an import is bounded by byte_limit alone.
  if (container.allowances) TRY(container.allowances->item_bytes.take(total));
  // A single extent is a plain subrange of the source and is borrowed without copying.
  if (location.extents.size() == 1)
    return ItemData(TRY(extent_range(source, location, location.extents.front())));
  return ItemData(TRY(gather_extents(source, location, total)));
}

}  // namespace quib
