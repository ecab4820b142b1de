#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "layer-core/artwork/package_backing.h"
#include "layer-core/base/result.h"
#include "layer-core/base/shared_bytes.h"

namespace quib {

// The text a read failure reaches the user with.
std::string package_read_error_text(const PackageReadError& error);

// The largest range one read may ask for, and the largest block a range may keep alive.
inline constexpr std::uint64_t kBoundedReadBytes = 8'388'608;

// Exactly the bytes of the range: its own block when the range covers that block whole and
// nothing else keeps it, else a copy (so a small range never pins a larger block).
SharedBytes exact_range_bytes(OwnedByteRange range);

// The backing's recorded failure, if any.
std::optional<std::string> backing_failure(const PackageBacking& backing);

// Records `text` as the backing's failure unless one is recorded already or the text is the
// memory-limit refusal; returns the failure in force.
std::string record_backing_failure(const PackageBacking& backing, std::string text);

// Exactly `length` bytes at `offset` of the backing, at most 8 MiB, from a block of at most
// 8 MiB; a failure recorded before or during the read wins.
Result<OwnedByteRange> read_backing_range(const PackageBacking& backing, std::uint64_t offset,
                                          std::uint64_t length);

}  // namespace quib
