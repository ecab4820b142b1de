#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "layer-core/memory/memory_probe.h"

namespace quib {

// Reads the memory figures of a Linux system: physical and commit figures from
// /proc/meminfo, the private usage from /proc/self/status, and the limit and usage of the
// process's memory control group (version 2 or 1) found through /proc/self/cgroup and
// /proc/self/mountinfo. Every path is taken below `root` ("" for the running system).
// `process_memory_limit` is the per-process limit on private memory, if one is set.
// Unreadable or malformed files leave their figures absent.
SystemMemoryReadings read_system_memory(const std::string& root,
                                        std::optional<std::uint64_t> process_memory_limit);

}  // namespace quib
