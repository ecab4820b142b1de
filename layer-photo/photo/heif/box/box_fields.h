#pragma once

#include <cstdint>
#include <span>

#include "layer-core/base/byte_reader.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kTruncatedAvifMetadata[] = "Truncated AVIF metadata";
inline constexpr char kUnexpectedAvifMetadataBytes[] = "Unexpected AVIF metadata bytes";
inline constexpr char kUnsupportedAvifOffsetWidth[] = "Unsupported AVIF offset width";

// The big-endian fields of a box payload: every read of the reader fails with
// "Truncated AVIF metadata" and then leaves the window as it was.
inline ByteReader metadata_reader(std::span<const std::uint8_t> bytes) {
  return ByteReader(bytes, kTruncatedAvifMetadata);
}

// The version-and-flags word at the front of a FullBox payload.
struct FullBoxHeader {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
};

Result<FullBoxHeader> read_full_box_header(ByteReader& reader);

// The version number of a FullBox whose flags must be 0 and whose version at most
// `max_version`; any other word fails with `refused_text`.
Result<std::uint8_t> read_box_version(ByteReader& reader, std::uint8_t max_version,
                                      const char* refused_text);

// An unsigned big-endian number of 0, 4 or 8 bytes; size 0 reads nothing and gives 0.
Result<std::uint64_t> read_sized_uint(ByteReader& reader, std::uint8_t size);

// Succeeds when every byte of the window has been read.
Status expect_end(const ByteReader& reader);

}  // namespace quib
