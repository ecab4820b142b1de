#include "layer-core/memory/memory_probe.h"

namespace quib {
namespace {

// The candidate replaces the current pair when there is none or when it leaves strictly less
// headroom; on equal headroom the current pair stays.
void take_tighter(std::optional<CommitPair>& current, CommitPair candidate) {
  if (!current || candidate.headroom() < current->headroom()) current = candidate;
}

}  // namespace

MemoryProbe probe_from_readings(const SystemMemoryReadings& readings) {
  std::optional<CommitPair> commit = readings.system_commit;
  if (readings.job) {
    const JobMemoryReadings& job = *readings.job;
    if (job.process_memory_limit && readings.private_usage)
      take_tighter(commit, {*job.process_memory_limit, *readings.private_usage});
    if (job.job_memory_limit) {
      std::optional<std::uint64_t> used = job.job_memory_used ? job.job_memory_used
                                                              : readings.private_usage;
      if (used) take_tighter(commit, {*job.job_memory_limit, *used});
    }
  }
  MemoryProbe probe;
  probe.total_physical = readings.total_physical;
  probe.available_physical = readings.available_physical;
  if (commit) {
    probe.commit_limit = commit->limit;
    probe.commit_used = commit->used;
  }
  return probe;
}

MemoryProbe probe_system_memory() {
  return probe_from_readings(read_system_memory("", process_memory_limit()));
}

}  // namespace quib
