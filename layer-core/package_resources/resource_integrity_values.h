#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/base/sha256.h"
#include "layer-core/package_resources/resource_owner.h"
#include "layer-core/raster/raster_content.h"
#include "layer-core/raster_storage/resource_integrity.h"

namespace quib {

inline constexpr char kRangeResourcesUseBoundedReads[] = "Range resources use bounded reads";
inline constexpr std::uint64_t kIntegritySliceBytes = 8'388'608;

// A resource's stored length and CRC-32, and whether its stored bytes are the LZ4 block of
// its bytes.
struct ResourceChecksumValue {
  StoredChecksum checksum;
  bool compressed = false;
};

// Called after each slice of a checksum or digest run; lets a test act between slices.
using AfterSlice = std::function<void()>;

// The exact bytes the pack stores for the resource, and whether they are compressed: a
// tile's stored bytes, a byte content's or vector chunk's stored form, a coverage chunk's
// bytes as held. Range owners are read in bounded pieces instead.
Result<ContentStoredForm> resource_stored_bytes(const ResourceOwner& owner);

// Stored length and CRC-32, computed once per owner under its integrity lock and then read
// without it. A backed tile whose length and CRC-32 are known from its package gets them
// installed, without a byte read.
Result<ResourceChecksumValue> resource_checksum(const ResourceOwner& owner,
                                                const CancelFlag& cancel,
                                                const AfterSlice& after_slice = {});

// SHA-256 of the stored bytes, computed once per owner like the checksum.
Result<Sha256Digest> resource_digest(const ResourceOwner& owner, const CancelFlag& cancel,
                                     const AfterSlice& after_slice = {});

// Length and CRC-32 of the bytes, 8 MiB at a time with the flag tested before each slice
// and after the last.
Result<StoredChecksum> crc32_in_slices(std::span<const std::uint8_t> bytes,
                                       const CancelFlag& cancel,
                                       const AfterSlice& after_slice = {});

// Fills an empty checksum cell with the value; a filled cell must hold the same value.
Status install_resource_integrity(const ResourceIntegrity& integrity, StoredChecksum value);

}  // namespace quib
