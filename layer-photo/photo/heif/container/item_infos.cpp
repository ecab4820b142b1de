/*
 * Parses an `iinf` box into the container's item-info table: a count, then one `infe` child box
 * per item. The count is checked against the bytes left and reserved from the metadata budget
 * before any entry is read. Each child is decoded by `read_item_info_entry`, which keeps the id,
 * type, hidden flag, protection and whether the item is XMP. A child of another type, one child
 * too many or one too few fails the whole parse.
 */
#include "layer-photo/photo/heif/container/item_infos.h"

#include <algorithm>
#include <string_view>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"

namespace quib {
namespace {

constexpr std::uint64_t kItemInfoRecordSize = 12;
constexpr std::uint64_t kMaxItemInfos = 4096;
// The least an `infe` entry can take, box header included.
constexpr std::uint64_t kMinItemInfoEntrySize = 20;
// Flags value 1 marks the item hidden; any larger flags value is refused.
constexpr std::uint32_t kHiddenFlag = 1;
constexpr std::string_view kXmpContentType = "application/rdf+xml";

// The text before the first NUL of `bytes`, or nothing when there is no NUL.
std::optional<std::span<const std::uint8_t>> nul_terminated(std::span<const std::uint8_t> bytes) {
  const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  if (nul == bytes.end()) return std::nullopt;
  return bytes.first(static_cast<std::size_t>(nul - bytes.begin()));
}

// Whether the content type after the item name's NUL (up to the next NUL or the end) is XMP's.
bool is_xmp_content_type(std::span<const std::uint8_t> after_name) {
  const auto end = std::find(after_name.begin(), after_name.end(), std::uint8_t{0});
  const std::string_view content_type(reinterpret_cast<const char*>(after_name.data()),
                                      static_cast<std::size_t>(end - after_name.begin()));
  return content_type == kXmpContentType;
}

// Only versions 2 and 3 are read: version 2 carries a 16-bit item id, version 3 a 32-bit one.
// After the protection index and the four-character type, the item name must end in a NUL; for a
// "mime" item the text after that NUL is its content type.
Result<ItemInfo> read_item_info_entry(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  const FullBoxHeader header = TRY(read_full_box_header(reader));
  if ((header.version != 2 && header.version != 3) || header.flags > kHiddenFlag)
    return fail(kUnsupportedAvifItemInfo);
  ItemInfo info;
  info.hidden = header.flags == kHiddenFlag;
  info.item_id = header.version == 2 ? TRY(reader.u16_be()) : TRY(reader.u32_be());
  info.is_protected = TRY(reader.u16_be()) != 0;
  info.item_type = four_cc_at(TRY(reader.take(4)));
  const auto rest = payload.subspan(reader.position());
  const auto name = nul_terminated(rest);
  if (!name) return fail(kInvalidAvifItemName);
  info.xmp =
      info.item_type == four_cc("mime") && is_xmp_content_type(rest.subspan(name->size() + 1));
  return info;
}

}  // namespace

Status parse_item_infos(HeifContainer& container, std::span<const std::uint8_t> payload,
                        AvifMetadataBudget& budget) {
  ByteReader reader = metadata_reader(payload);
  const std::uint8_t version = TRY(read_box_version(reader, 1, kUnsupportedAvifItemInfoVersion));
  const std::uint32_t entry_count = version == 0 ? TRY(reader.u16_be()) : TRY(reader.u32_be());
  // Division avoids overflow: with 100 bytes left at most 5 entries of 20 bytes fit, so a count of
  // 6 fails here before anything is reserved.
  if (reader.remaining() / kMinItemInfoEntrySize < entry_count) return fail(kTruncatedAvifItemInfo);
  container.item_infos =
      TRY(budget.reserve<ItemInfo>(entry_count, kItemInfoRecordSize, kMaxItemInfos));
  BoxCursor cursor(payload.subspan(reader.position()));
  while (const std::optional<HeifBox> box = TRY(next_box(cursor))) {
    // The size test makes a stated count smaller than the number of children fail.
    if (box->type != four_cc("infe") || container.item_infos.size() == entry_count)
      return fail(kInvalidAvifItemInfo);
    container.item_infos.push_back(TRY(read_item_info_entry(box->payload)));
  }
  if (container.item_infos.size() < entry_count) return fail(kTruncatedAvifItemInfo);
  return {};
}

}  // namespace quib
