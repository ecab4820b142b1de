#pragma once

#include <cstdint>
#include <optional>

#include "layer-core/platform/system_memory.h"

namespace quib {

// One sample of the machine's memory situation; every byte count may be missing when the
// system could not tell it.
struct MemoryProbe {
  std::optional<std::uint64_t> total_physical;
  // Ceiling candidate used when total_physical is missing.
  std::optional<std::uint64_t> ceiling_fallback;
  std::optional<std::uint64_t> available_physical;
  std::optional<std::uint64_t> free_floor_override;
  // The tightest limit of committable memory (system, process or job) and what is committed
  // against it; both present or both absent.
  std::optional<std::uint64_t> commit_limit;
  std::optional<std::uint64_t> commit_used;
  std::optional<std::uint64_t> ceiling_override;
  bool conservative = false;
  bool pressure = false;
};

// Folds the readings into one probe: a process or job limit replaces the system commit pair
// when it leaves strictly less headroom.
MemoryProbe probe_from_readings(const SystemMemoryReadings& readings);

// Asks the operating system once; cannot fail, unreadable figures stay absent.
MemoryProbe probe_system_memory();

}  // namespace quib
