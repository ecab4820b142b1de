/*
 * Measures how much a hostile header adds to the reader's peak resident set. The baseline comes
 * from one run that refuses an unrecognised file. Each header's peak is compared with that
 * baseline only after its exit code, empty output and refusal text have been checked.
 */
#include "tests/support/hostile_header.h"

#include <gtest/gtest.h>

#include "tests/support/run_reader.h"

namespace quib::test {
namespace {

long start_up_peak_kib() {
  // The lambda initialises a function-local static, so the baseline reader is spawned on the first
  // call only and every later call reuses its peak.
  static const long peak = [] {
    const std::vector<std::uint8_t> unknown = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'};
    ProcessResult result = run_reader({"1000000", "1000000", "1000"}, {.file = write_temp_file(unknown, "unknown")});
    EXPECT_EQ(result.exit_code, 1);
    return result.peak_rss_kib;
  }();
  return peak;
}

}  // namespace

void expect_refused_within_peak(const HostileHeader& header) {
  SCOPED_TRACE(header.name);
  ProcessResult result = run_reader(header.arguments, {.file = write_temp_file(header.file, "hostile")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.out.empty());
  EXPECT_EQ(result.err, header.refusal + "\n");
  // The comparison is a difference, so the large start-up set cancels out. With a baseline of
  // 90000 KiB, a run may peak just under 90000 + 65536 KiB.
  EXPECT_LT(result.peak_rss_kib - start_up_peak_kib(), kHostileHeaderPeakKib);
  ::testing::Test::RecordProperty("peak_rss_kib_" + header.name, std::to_string(result.peak_rss_kib));
}

}  // namespace quib::test
