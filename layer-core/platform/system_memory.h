#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quib {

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

// Reads the memory figures of a Linux system: physical and commit figures from
// /proc/meminfo, the private usage from /proc/self/status, and the limit and usage of the
// process's memory control group (version 2 or 1) found through /proc/self/cgroup and
// /proc/self/mountinfo. Every path is taken below `root` ("" for the running system).
// `process_memory_limit` is the per-process limit on private memory, if one is set.
// Unreadable or malformed files leave their figures absent.
SystemMemoryReadings read_system_memory(const std::string& root,
                                        std::optional<std::uint64_t> process_memory_limit);

// The per-process limit on private memory (the data segment limit), if one is set.
std::optional<std::uint64_t> process_memory_limit();

}  // namespace quib
