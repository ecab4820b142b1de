/*
 * Small readers used by the track parser. One finds a single child box of a given type among a
 * payload's child boxes. The other splits a full-box sample table into its entry count and its raw
 * entry bytes.
 */
#include "layer-photo/photo/heif/sequence/sequence_boxes.h"

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"

namespace quib {

Result<std::optional<std::span<const std::uint8_t>>> find_sequence_box(std::span<const std::uint8_t> window,
                                                                       const FourCc& type, bool required) {
  std::optional<std::span<const std::uint8_t>> found;
  BoxCursor cursor(window);
  // Every child is scanned, not only up to the first match, so a second box of the same type
  // always fails.
  while (const std::optional<HeifBox> box = TRY(next_box(cursor))) {
    if (box->type != type) continue;
    if (found) return fail(kDuplicateAvifSequenceBox);
    found = box->payload;
  }
  if (!found && required) return fail("Missing AVIF sequence " + four_cc_text(type));
  return found;
}

Result<std::span<const std::uint8_t>> required_sequence_box(std::span<const std::uint8_t> window, const FourCc& type) {
  // The optional is never empty here, because with `required` set, find_sequence_box fails instead
  // of returning none.
  return *TRY(find_sequence_box(window, type, true));
}

Result<SampleTable> sample_table_entries(std::span<const std::uint8_t> payload, std::uint32_t entry_size) {
  ByteReader reader = metadata_reader(payload);
  // The version and the flags together must be zero.
  if (TRY(reader.u32_be()) != 0) return fail(kUnsupportedAvifSampleTableVersion);
  const std::uint32_t count = TRY(reader.u32_be());
  // The count must cover exactly the rest of the payload. With entry_size 8 and count 3, 24 bytes
  // must remain. The 64-bit product keeps a count near 2^32 from wrapping.
  if (std::uint64_t{count} * entry_size != reader.remaining()) return fail(kInvalidAvifSampleTableCount);
  return SampleTable{.count = count, .entries = reader.take_rest()};
}

}  // namespace quib
