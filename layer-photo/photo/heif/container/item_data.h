#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kMissingAvifItem[] = "Missing AVIF item";
inline constexpr char kProtectedAvifImage[] = "Protected AVIF images are unsupported";
inline constexpr char kMissingAvifItemLocation[] = "Missing AVIF item location";
inline constexpr char kMissingAvifItemDataBox[] = "Missing AVIF item data box";
inline constexpr char kAvifItemOffsetOverflow[] = "AVIF item offset overflow";
inline constexpr char kAvifItemSizeOverflow[] = "AVIF item size overflow";
inline constexpr char kAvifItemBeyondData[] = "AVIF item extends beyond its data";
inline constexpr char kAvifItemOverBudget[] = "AVIF item exceeds the codec budget";
inline constexpr char kAvifItemAllocationFailed[] = "AVIF item allocation failed";

// The bytes of one item: borrowed from the file bytes when the item is one extent, else
// gathered into a buffer of their own.
class ItemData {
 public:
  explicit ItemData(std::span<const std::uint8_t> borrowed) : bytes_(borrowed), borrowed_(true) {}
  explicit ItemData(std::vector<std::uint8_t> owned)
      : owned_(std::move(owned)), bytes_(owned_), borrowed_(false) {}
  ItemData(ItemData&&) = default;
  ItemData& operator=(ItemData&&) = default;

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  bool is_borrowed() const { return borrowed_; }
  // The gathered buffer; empty for borrowed bytes.
  std::vector<std::uint8_t> take_owned() && { return std::move(owned_); }

 private:
  // A moved vector keeps its buffer, so `bytes_` stays valid when the item data moves.
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> bytes_;
  bool borrowed_;
};

// The item info of `item_id`, refusing a protected item.
Result<const ItemInfo*> find_item(const HeifContainer& container, std::uint32_t item_id);

// The location of `item_id`.
Result<const ItemLocation*> find_item_location(const HeifContainer& container,
                                               std::uint32_t item_id);

// The bytes of one extent within its source.
Result<std::span<const std::uint8_t>> item_extent_range(std::span<const std::uint8_t> source,
                                                        const ItemLocation& location,
                                                        std::uint64_t extent_offset,
                                                        std::uint64_t extent_length);

// The bytes of `item_id`, at most `byte_limit` of them, taken from the container's item byte
// allowance before they are borrowed or gathered.
Result<ItemData> read_item_data(const HeifContainer& container, std::uint32_t item_id,
                                std::uint64_t byte_limit);

}  // namespace quib
