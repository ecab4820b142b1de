// The reader as a separate process on small PNG files whose headers claim pictures far beyond
// what they hold or what the limits allow: each is refused before it takes memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/png_bytes.h"
#include "tests/support/hostile_header.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::png_hostile_header_test {
namespace {

using test::Bytes;
using test::PngFileLayout;

const std::vector<std::string> kSidesUpTo131072 = {"1000000000", "3000000000", "131072"};
// The limits the fuzz targets run with.
const std::vector<std::string> kFuzzLimits = {"67108864", "201326592", "65536"};

// A header and an image data chunk that holds no row.
Bytes header_only(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t color_type) {
  return test::png_file(PngFileLayout{.width = width, .height = height, .bit_depth = bit_depth, .color_type = color_type});
}

Bytes fixture(const std::string& name) { return test::read_file(test::fixture_path("png/hostile/" + name)); }

TEST(PngHostileHeader, IsRefusedWithinASmallPeakResidentSet) {
  constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;
  // One RGBA16 row of 131072 zero pixels: 1 MiB of samples in a file of about 1 KB.
  PngFileLayout wide_row{.width = 131072, .height = 1, .bit_depth = 16, .color_type = 6, .rows = {Bytes(131072 * 8, 0)}};
  std::vector<test::HostileHeader> cases{
      {"side_131072_square", header_only(131072, 131072, 16, 6), kSidesUpTo131072, "Not enough image data"},
      {"side_65500_square", header_only(65500, 65500, 8, 2), test::kAmpleReaderArguments, "Not enough image data"},
      {"width_2_31_minus_1", header_only(kLargestSide, 1, 16, 6), kSidesUpTo131072,
       "This image exceeds the dimension limit"},
      {"height_2_31_minus_1", header_only(1, kLargestSide, 16, 6), kSidesUpTo131072,
       "This image exceeds the dimension limit"},
      {"row_over_a_1000_byte_budget", test::png_file(wide_row), {"1000", "3000000000", "131072"},
       "Decoded source exceeds the memory budget"},
      // Found by the fuzz targets, each once slow and large before it was refused.
      {"fuzz_pq_64257x259", fixture("pq_rgba16_64257x259_bad_idat.png"), kFuzzLimits, "IDAT: incorrect data check"},
      {"fuzz_pq_63491x3", fixture("pq_rgba16_63491x3_bad_zlib_header.png"), kFuzzLimits,
       "IDAT: incorrect header check"},
      {"fuzz_rgb_64262x4", fixture("rgb8_64262x4_bad_idat.png"), kFuzzLimits, "IDAT: incorrect data check"},
      {"fuzz_rgb_4802858x2293765", fixture("rgb8_4802858x2293765.png"), kFuzzLimits,
       "This image exceeds the dimension limit"},
  };
  for (const test::HostileHeader& hostile : cases) test::expect_refused_within_peak(hostile);
}

}  // namespace
}  // namespace quib::png_hostile_header_test
