/*
 * Pulls the Y, Cb and Cr MD5 digests out of a suffix SEI NAL unit. It walks the unit's
 * sei_message()s in order, reading each payloadType and payloadSize with the 0xFF-extended coding.
 * A decoded picture hash of hash type 0 is copied out; any other message is skipped by its size.
 */
#include "tests/hevc_decoder/support/picture_hash_sei.h"

#include <algorithm>

namespace quib::hevc::test {
namespace {

constexpr std::uint8_t kSuffixSei = 40;
constexpr std::uint32_t kDecodedPictureHash = 132;
constexpr std::uint8_t kMd5 = 0;

// payloadType or payloadSize: 0xFF bytes each adding 255, then a final byte.
std::optional<std::uint32_t> read_sei_number(std::span<const std::uint8_t> bytes, std::size_t& position) {
  std::uint32_t value = 0;
  while (position < bytes.size() && bytes[position] == 0xFF) {
    // For example, the bytes FF FF 05 give 255 + 255 + 5 = 515, leaving position just past the 05.
    value += 255;
    ++position;
  }
  // A run of 0xFF bytes that reaches the end has no final byte, so the number cannot be read.
  if (position >= bytes.size()) return std::nullopt;
  return value + bytes[position++];
}

}  // namespace

std::optional<std::array<Md5Digest, 3>> decoded_picture_hash(const NalUnit& unit) {
  if (unit.nal_unit_type != kSuffixSei) return std::nullopt;
  auto bytes = unit.payload();
  std::size_t position = 0;
  // sei_message()s until the trailing bits.
  while (position + 2 < bytes.size()) {
    auto type = read_sei_number(bytes, position);
    auto size = read_sei_number(bytes, position);
    // read_sei_number leaves position at most bytes.size(), so this subtraction cannot wrap, and a
    // payload longer than the remaining bytes ends the search.
    if (!type || !size || bytes.size() - position < *size) return std::nullopt;
    // The payload needs the hash_type byte plus three 16-byte digests, which is 49 bytes; shorter
    // payloads and other hash types are skipped like any other message.
    if (*type == kDecodedPictureHash && *size >= 1 + 3 * 16 && bytes[position] == kMd5) {
      std::array<Md5Digest, 3> digests;
      for (std::size_t c = 0; c < 3; ++c)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position + 1 + 16 * c), 16, digests[c].begin());
      return digests;
    }
    position += *size;
  }
  return std::nullopt;
}

}  // namespace quib::hevc::test
