/*
 * Walks a run of size-delimited AV1 OBUs without decoding them. Each header is checked and its
 * LEB128 size read to find the next OBU. Sequence headers are handed to the decoder through the
 * shared Av1SequenceHeaders and must bound frames within the image. Frame and frame-header OBUs
 * are counted in the returned ObuSummary.
 */
#include "layer-photo/photo/heif/av1/av1_obus.h"

#include <string>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::uint8_t kForbiddenBit = 0x80;
constexpr std::uint8_t kExtensionFlag = 0x04;
constexpr std::uint8_t kHasSizeField = 0x02;
constexpr std::uint8_t kReservedBit = 0x01;
constexpr std::uint8_t kSequenceHeader = 1;
constexpr std::uint8_t kFrameHeader = 3;
constexpr std::uint8_t kFrame = 6;
constexpr std::size_t kMaxLeb128Bytes = 8;

struct ObuBounds {
  std::uint8_t type = 0;
  // The first byte after the OBU.
  std::size_t end = 0;
};

// obu_size: unsigned LEB128 of at most 8 bytes from `position` on, which moves past it.
Result<std::uint64_t> read_leb128(std::span<const std::uint8_t> bytes, std::size_t& position) {
  // Seven bits are taken per byte, low group first. For example, 0x96 0x01 gives 0x16 | (1 << 7) =
  // 150. If all eight bytes carry the continuation bit, the length is invalid.
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kMaxLeb128Bytes; ++i) {
    if (position >= bytes.size()) return fail(kTruncatedAv1ObuLength);
    const std::uint8_t byte = bytes[position++];
    value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return fail(kInvalidAv1ObuLength);
}

Result<ObuBounds> read_obu_bounds(std::span<const std::uint8_t> bytes, std::size_t start) {
  // Callers pass start < bytes.size(). The forbidden and reserved bits must be clear, and a size
  // field is required because OBU lengths are the only way to find the next one.
  const std::uint8_t header = bytes[start];
  if ((header & kForbiddenBit) != 0 || (header & kHasSizeField) == 0 || (header & kReservedBit) != 0) {
    return fail(kInvalidAv1ObuHeader);
  }
  std::size_t position = start + 1;
  if ((header & kExtensionFlag) != 0) {
    if (position >= bytes.size()) return fail(kTruncatedAv1Extension);
    // The three low bits of the extension byte are reserved and must be zero.
    if ((bytes[position] & 0x07) != 0) return fail(kInvalidAv1ObuExtension);
    ++position;
  }
  const std::uint64_t size = TRY(read_leb128(bytes, position));
  // The end is computed with an overflow check, and an OBU that runs past the buffer is refused as
  // truncated.
  const std::optional<std::uint64_t> end = checked_add<std::uint64_t>(position, size);
  if (!end || *end > bytes.size()) return fail(kTruncatedAv1Obu);
  // obu_type occupies bits 6 to 3 of the header byte.
  return ObuBounds{.type = static_cast<std::uint8_t>((header >> 3) & 0x0F),
                   .end = static_cast<std::size_t>(*end)};
}

Status admit_sequence_header(std::span<const std::uint8_t> obu, std::uint32_t width, std::uint32_t height,
                             const Av1Decoder& decoder, Av1SequenceHeaders& sequence_headers) {
  const Av1SequenceHeaderParse header = TRY(sequence_headers.parse(obu, decoder));
  if (header.result != 0) return fail("Invalid AV1 sequence header (" + std::to_string(header.result) + ")");
  // A non-zero decoder result fails with its code. A header whose maximum frame is empty or larger
  // than the image in either direction is refused.
  if (header.max_width < 1 || header.max_height < 1 || header.max_width > width || header.max_height > height) {
    return fail(kAv1SequenceBeyondImage);
  }
  return {};
}

}  // namespace

Result<ObuSummary> parse_av1_obus(std::span<const std::uint8_t> bytes, std::uint64_t max_obus, std::uint32_t width,
                                  std::uint32_t height, const Av1Decoder& decoder,
                                  Av1SequenceHeaders& sequence_headers, const CancelFlag& cancel) {
  ObuSummary summary;
  std::uint64_t obu_count = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    TRY(check_cancelled(cancel));
    // The count grows before each OBU is read, so the (max_obus + 1)th OBU fails.
    if (++obu_count > max_obus) return fail(kTooManyAv1Obus);
    const ObuBounds obu = TRY(read_obu_bounds(bytes, start));
    if (obu.type == kSequenceHeader) {
      TRY(admit_sequence_header(bytes.subspan(start, obu.end - start), width, height, decoder, sequence_headers));
      summary.sequence_header_seen = true;
    } else if (obu.type == kFrameHeader || obu.type == kFrame) {
      ++summary.frame_obu_count;
    }
    // OBUs of other types are passed over whole.
    start = obu.end;
  }
  return summary;
}

}  // namespace quib
