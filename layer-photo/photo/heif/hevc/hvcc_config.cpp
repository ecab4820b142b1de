/*
 * Parses an hvcC record only far enough to get the payload's length size and the parameter-set
 * units of every array, borrowed from the record, with caps on record size and unit count.
 */
#include "layer-photo/photo/heif/hevc/hvcc_config.h"

#include "layer-photo/photo/heif/box/box_fields.h"

namespace quib {
namespace {

constexpr std::size_t kMaxRecordBytes = 1'048'576;
constexpr std::uint8_t kConfigurationVersion = 1;
// configurationVersion, the profile, tier, level and format fields, then the length size.
constexpr std::size_t kLengthSizeOffset = 21;
constexpr std::uint8_t kThreeByteLengths = 3;

Status read_array(ByteReader& reader, HvcConfig& config) {
  TRY(reader.skip(1));  // array_completeness, reserved bit, NAL_unit_type
  const std::uint16_t units = TRY(reader.u16_be());
  for (std::uint16_t unit = 0; unit < units; ++unit) {
    // The cap counts units across all arrays, since they fill one vector.
    if (config.parameter_sets.size() == kMaxHevcParameterSets) return fail(kTooManyHevcParameterSets);
    const std::uint16_t length = TRY(reader.u16_be());
    config.parameter_sets.push_back(TRY(reader.take(length)));
  }
  return {};
}

}  // namespace

Result<HvcConfig> parse_hvcc(std::span<const std::uint8_t> record) {
  if (record.size() > kMaxRecordBytes) return fail(kHvccOverParameterSetBudget);
  if (record.empty()) return fail(kTruncatedAvifMetadata);
  if (record[0] != kConfigurationVersion) return fail(kUnsupportedHvccVersion);
  // The length-size byte at offset 21 must exist, so a record of 21 bytes or fewer is truncated.
  if (record.size() <= kLengthSizeOffset) return fail(kTruncatedAvifMetadata);
  HvcConfig config;
  // The low two bits hold the size minus one: a byte of 0xFF gives 3 + 1 = 4-byte lengths.
  config.nal_length_size = static_cast<std::uint8_t>((record[kLengthSizeOffset] & 3) + 1);
  if (config.nal_length_size == kThreeByteLengths) return fail(kUnsupportedHevcNalLengthSize);
  ByteReader reader = metadata_reader(record);
  TRY(reader.seek(kLengthSizeOffset + 1));
  const std::uint8_t arrays = TRY(reader.u8());
  for (std::uint8_t array = 0; array < arrays; ++array) TRY(read_array(reader, config));
  return config;
}

}  // namespace quib
