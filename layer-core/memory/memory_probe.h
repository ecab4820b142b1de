#pragma once

#include <cstdint>
#include <optional>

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

// A memory limit and the usage counted against it.
struct CommitPair {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;

  // What is left under the limit, never below 0.
  std::uint64_t headroom() const;
};

// The memory limits of the control group (job) the process runs in.
struct JobMemoryReadings {
  // A limit on the committed memory of each process of the job.
  std::optional<std::uint64_t> process_memory_limit;
  // A limit on the memory of the whole job, and the job's current usage.
  std::optional<std::uint64_t> job_memory_limit;
  std::optional<std::uint64_t> job_memory_used;
};

// What the operating system answered to each memory query; a query that failed leaves its
// figures absent.
struct SystemMemoryReadings {
  std::optional<std::uint64_t> total_physical;
  std::optional<std::uint64_t> available_physical;
  std::optional<CommitPair> system_commit;
  // The process's private committed memory.
  std::optional<std::uint64_t> private_usage;
  // Absent when the process runs in no job or the job's limits could not be read.
  std::optional<JobMemoryReadings> job;
};

// Folds the readings into one probe: a process or job limit replaces the system commit pair
// when it leaves strictly less headroom.
MemoryProbe probe_from_readings(const SystemMemoryReadings& readings);

// Asks the operating system once; cannot fail, unreadable figures stay absent.
MemoryProbe probe_system_memory();

}  // namespace quib
