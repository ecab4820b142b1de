#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quib::test {

// A small file whose header claims a picture far beyond what the file holds or the limits
// allow (131072 x 131072, 65500 x 65500, a side of 2^31 - 1, ...).
struct HostileHeader {
  std::string name;
  std::vector<std::uint8_t> file;
  // The reader's three arguments.
  std::vector<std::string> arguments;
  // The whole text the reader must refuse it with, without the line feed.
  std::string refusal;
};

// The most a hostile header may add to the reader's peak resident set.
inline constexpr long kHostileHeaderPeakKib = 64 * 1024;

// Runs the reader on the file: it must end with the refusal on standard error, exit code 1
// and nothing on standard output, its peak resident set less than 64 MiB above that of the
// same reader refusing a file it does not recognise (the start-up set alone, which the
// sanitizers' runtime and relocations make large in test builds).
void expect_refused_within_peak(const HostileHeader& header);

}  // namespace quib::test
