#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>

namespace quib::test {

// The photo describing tool: the reader is build/<dir>/quib_photo_reader/quib_photo_reader,
// the tools sit beside it.
inline std::filesystem::path photo_inspect_path() {
  return std::filesystem::path(QUIB_READER_PATH).parent_path().parent_path() / "tools" / "photo_inspect";
}

// The largest peak resident set of the child processes this process has waited for, in bytes.
inline std::uint64_t children_peak_rss() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace quib::test
