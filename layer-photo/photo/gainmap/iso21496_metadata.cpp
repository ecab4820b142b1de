/*
 * Decodes the binary ISO 21496-1 gain-map record. It reads a 16-bit minimum version, a 16-bit
 * writer version, a flag byte, an optional common denominator, two headroom fractions, then one or
 * three channels of five fractions each. FractionReader turns each big-endian numerator, with the
 * common denominator or its own, into a float. read_channel fills one channel's fields in stored
 * order, and copy_first_channel spreads a single channel to all three. The finished metadata must
 * pass validate_gainmap_metadata.
 */
#include "layer-photo/photo/gainmap/iso21496_metadata.h"

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint8_t kMultiChannel = 0x80;
constexpr std::uint8_t kUseBaseColorSpace = 0x40;
constexpr std::uint8_t kCommonDenominator = 0x08;
constexpr std::uint8_t kBackwardDirection = 0x04;
// 0x33 covers exactly the bits not named above: 0xCC | 0x33 = 0xFF.
constexpr std::uint8_t kReservedFlags = 0x33;

enum class Signedness { Unsigned, Signed };

// The values of one record: fractions whose denominator is either common or stored after
// each numerator. Every failure is the one metadata text.
class FractionReader {
 public:
  FractionReader(ByteReader& reader, std::optional<std::uint32_t> common_denominator)
      : reader_(reader), common_denominator_(common_denominator) {}

  Result<float> next(Signedness signedness) {
    std::uint32_t raw = TRY(reader_.u32_be());
    // A signed numerator reinterprets the 32 bits as two's complement, so 0xFFFFFFFF reads as -1,
    // not 4294967295.
    double numerator = signedness == Signedness::Signed ? double(static_cast<std::int32_t>(raw)) : double(raw);
    std::uint32_t denominator = common_denominator_ ? *common_denominator_ : TRY(reader_.u32_be());
    if (denominator == 0) return fail(kInvalidGainMapMetadata);
    // The division is done in double and then narrowed; for example, 1/3 is rounded once to a
    // float.
    return static_cast<float>(numerator / double(denominator));
  }

 private:
  ByteReader& reader_;
  std::optional<std::uint32_t> common_denominator_;
};

Status read_channel(FractionReader& fractions, GainMapMetadata& m, std::size_t c) {
  m.gain_map_min[c] = TRY(fractions.next(Signedness::Signed));
  m.gain_map_max[c] = TRY(fractions.next(Signedness::Signed));
  m.gamma[c] = TRY(fractions.next(Signedness::Unsigned));
  m.base_offset[c] = TRY(fractions.next(Signedness::Signed));
  m.alternate_offset[c] = TRY(fractions.next(Signedness::Signed));
  return {};
}

void copy_first_channel(GainMapMetadata& m) {
  for (auto* field : {&m.gain_map_min, &m.gain_map_max, &m.gamma, &m.base_offset, &m.alternate_offset})
    (*field)[1] = (*field)[2] = (*field)[0];
}

}  // namespace

Result<std::optional<GainMapMetadata>> parse_iso21496_metadata(std::span<const std::uint8_t> bytes,
                                                               bool allow_common_denominator) {
  // Two bytes are needed for the minimum version.
  if (bytes.size() <= 1) return fail(kInvalidGainMapMetadata);
  ByteReader reader(bytes, kInvalidGainMapMetadata);
  // A nonzero minimum version gives none rather than a failure.
  if (TRY(reader.u16_be()) != 0) return std::nullopt;
  // Four bytes or fewer cannot hold the writer version and the flag byte.
  if (bytes.size() <= 4) return fail(kInvalidGainMapMetadata);
  std::uint16_t writer_version = TRY(reader.u16_be());
  std::uint8_t flags = TRY(reader.u8());
  // The direction bit is tested before the reserved bits so that it gets its own message.
  if (flags & kBackwardDirection) return fail(kHdrBaseGainMap);
  if (flags & kReservedFlags) return fail(kInvalidGainMapMetadata);
  std::optional<std::uint32_t> common_denominator;
  if (flags & kCommonDenominator) {
    if (!allow_common_denominator) return fail(kInvalidGainMapMetadata);
    common_denominator = TRY(reader.u32_be());
  }
  FractionReader fractions(reader, common_denominator);
  GainMapMetadata metadata;
  metadata.base_hdr_headroom = TRY(fractions.next(Signedness::Unsigned));
  metadata.alternate_hdr_headroom = TRY(fractions.next(Signedness::Unsigned));
  bool multi_channel = flags & kMultiChannel;
  // Channels are read in order, each as min, max, gamma, base offset and alternate offset.
  for (std::size_t c = 0; c < (multi_channel ? 3u : 1u); ++c) TRY(read_channel(fractions, metadata, c));
  if (!multi_channel) copy_first_channel(metadata);
  // Only writer version 0 demands that nothing follows; with a later writer version, trailing
  // bytes are left unread.
  if (writer_version == 0 && !reader.at_end()) return fail(kInvalidGainMapMetadata);
  metadata.use_base_color_space = flags & kUseBaseColorSpace;
  return TRY(validate_gainmap_metadata(metadata));
}

}  // namespace quib
