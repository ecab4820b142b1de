#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace quib::test {

// The largest peak resident set of the child processes this process has waited for, in bytes.
inline std::uint64_t children_peak_rss() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace quib::test
