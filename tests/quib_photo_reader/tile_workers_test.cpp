#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/png_bytes.h"
#include "tests/support/run_reader.h"

namespace quib::test::tile_workers_test {
namespace {

// Sets the tile encoder count of the readers this process starts, for one scope.
class ForcedTileWorkers {
 public:
  explicit ForcedTileWorkers(std::uint32_t count) { setenv("QUIB_TILE_WORKERS", std::to_string(count).c_str(), 1); }
  ~ForcedTileWorkers() { unsetenv("QUIB_TILE_WORKERS"); }
};

// A 600 x 700 RGB PNG of noise (its tiles hardly compress), cut off in its 300th row: the
// first band of 256 rows decodes whole, the second never ends.
std::filesystem::path photo_damaged_after_its_first_band() {
  std::mt19937 noise(3);
  std::vector<Bytes> rows(700, Bytes(600 * 3));
  for (Bytes& row : rows)
    for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(noise());
  Bytes file = png_file({.width = 600, .height = 700, .rows = rows});
  // Signature, IHDR and the IDAT's length and type come first; the data runs nearly to the end.
  std::size_t data_start = 8 + 25 + 8;
  std::size_t data_length = file.size() - data_start - 12 - 4;
  file.resize(data_start + data_length * 300 / 700);
  return write_temp_file(file, "damaged.png");
}

// Whatever the number of encoders, a photo whose first band passes the decoded-bytes limit is
// refused with the limit's text, even when its data breaks off further down: the builder
// refuses that band before the importer reads on.
TEST(TileWorkers, ABandOverTheLimitOutranksDamageFurtherDown) {
  std::filesystem::path photo = photo_damaged_after_its_first_band();
  const std::vector<std::string> over_limit = {"1000", "3000000000", "65536"};
  const std::vector<std::string> ample = {"1000000000", "3000000000", "65536"};
  std::string damage;
  for (std::uint32_t workers : {1u, 2u, 8u}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    ForcedTileWorkers forced(workers);
    ProcessResult refused = run_reader(over_limit, {photo});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "Decoded source exceeds the memory budget\n");
    // Within the limit the damage decides, with the same text for every count.
    ProcessResult damaged = run_reader(ample, {photo});
    EXPECT_EQ(damaged.exit_code, 1);
    EXPECT_NE(damaged.err, refused.err);
    if (damage.empty()) damage = damaged.err;
    EXPECT_EQ(damaged.err, damage);
  }
}

}  // namespace
}  // namespace quib::test::tile_workers_test
