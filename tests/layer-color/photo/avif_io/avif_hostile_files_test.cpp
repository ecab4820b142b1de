// The reader as a separate process on small HEIF/AVIF files whose boxes claim far more than
// they hold or than the limits allow, and every fixture damaged: each is refused before it
// takes memory, or cleanly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/layer-color/photo/avif_io/avif_fixtures.h"
#include "tests/layer-color/photo/avif_io/heif_builder.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/hostile_header.h"
#include "tests/support/photo_inspection.h"

namespace quib {
namespace {

namespace heif = test::heif;
using Bytes = std::vector<std::uint8_t>;

// Reader arguments whose last value, 131072, matches the largest side used below; cases using them
// are refused by the codec budget or the dimension limit.
const std::vector<std::string> kSidesUpTo131072 = {"1000000000", "3000000000", "131072"};

// A grid item, payload version 0, flags 1 for 32-bit output sizes, one row and one column, with
// one hidden AV1 tile linked by a dimg reference; the tile claims the full size too but holds
// three bytes, so only the headers are large.
Bytes grid_of(std::uint32_t width, std::uint32_t height) {
  return heif::heif_file(
      {.items = {{.id = 1,
                  .type = "grid",
                  .payload = heif::join({{0, 1, 0, 0}, heif::be32(width), heif::be32(height)}),
                  .properties = {{heif::ispe(width, height)}}},
                 {.id = 2, .payload = {1, 2, 3}, .hidden = true, .properties = {{heif::ispe(width, height)}, {heif::av1c(), true}}}},
       .references = {{"dimg", 1, {2}}}});
}

TEST(AvifHostileHeader, IsRefusedWithinASmallPeakResidentSet) {
  // A size field of 1 means a 64-bit size follows, here 2^63, far beyond the file itself.
  const Bytes huge_box = heif::join({heif::ftyp("avif", {"mif1", "miaf"}),
                                     heif::box_with_size(1, "mdat", heif::be64(std::uint64_t{1} << 63))});
  const Bytes av1c = heif::av1c();
  // Each case pairs a file with reader arguments and its refusal text; 65500 square exceeds the
  // budget even with the ample arguments, while 0x7FFFFFFF × 1 meets the dimension limit first.
  std::vector<test::HostileHeader> cases{
      {"box_of_2_63_bytes", huge_box, test::kAmpleReaderArguments, "Invalid AVIF box size"},
      {"item_131072_square", heif::single_item_avif(131072, 131072, {1, 2, 3}, {{av1c, true}}), kSidesUpTo131072,
       "AVIF image exceeds the codec budget"},
      {"item_65500_square", heif::single_item_avif(65500, 65500, {1, 2, 3}, {{av1c, true}}),
       test::kAmpleReaderArguments, "AVIF image exceeds the codec budget"},
      {"grid_131072_square", grid_of(131072, 131072), kSidesUpTo131072, "AVIF image exceeds the codec budget"},
      {"width_2_31_minus_1", heif::single_item_avif(0x7FFFFFFF, 1, {1, 2, 3}, {{av1c, true}}), kSidesUpTo131072,
       "This image exceeds the dimension limit"},
  };
  for (const test::HostileHeader& hostile : cases) test::expect_refused_within_peak(hostile);
}

TEST(DamagedAvifFiles, AreRefusedCleanlyOrImported) {
  for (const char* name : {"bt601_420_8_full.avif", "bt2020_420_10_limited.avif", "grid_alpha.avif", "exif_xmp.avif",
                           "sequence_alpha.avif"}) {
    SCOPED_TRACE(name);
    // avif_fixture caches the bytes, so each fixture is read from disk once.
    test::sweep_damaged_files(test::avif_fixture(name));
  }
}

}  // namespace
}  // namespace quib
