#include "layer-photo/icc/icc_source_tables.h"

#include <gtest/gtest.h>

#include "layer-photo/icc/icc_parse.h"
#include "tests/layer-photo/icc/icc_pipeline_bytes.h"
#include "tests/layer-photo/icc/icc_test_files.h"

namespace quib::icc_source_tables_test {
namespace {

using testing::be_bytes;
using testing::Bytes;
using testing::display_profile;
using testing::joined;
using testing::text;

const std::string kInvalid = "ICC color transform failed: Invalid ICC profile";

std::string parse_error(Bytes bytes) {
  auto profile = parse_icc_profile(testing::content_of(std::move(bytes)));
  return profile ? std::string("accepted") : profile.error();
}

// The grid of an 'mAB ' table: 16 sides, of which the first three are `side`, the precision
// and three reserved bytes, then `values` entries of that precision.
Bytes grid(std::uint8_t side, std::uint8_t precision, std::size_t values) {
  Bytes sides(16, 0);
  sides[0] = sides[1] = sides[2] = side;
  return joined({sides, {precision, 0, 0, 0}, Bytes(values * precision)});
}

// An 'mAB ' table of three channels holding a grid alone, at `grid_offset` from its start.
Bytes lut_a_to_b(std::uint32_t grid_offset) {
  return joined({text("mAB "), Bytes(4), {3, 3, 0, 0}, Bytes(12), be_bytes(grid_offset, 4), Bytes(4)});
}

// An 'mft2' (or 'mft1') table of three channels, `side` grid points a side, two-entry curves
// (256-entry ones for 'mft1'), its grid holding `values` entries.
// The identity matrix of an 'mft1' or 'mft2' table, of s15Fixed16 numbers.
Bytes identity_matrix() {
  Bytes matrix;
  for (int i = 0; i < 9; ++i) matrix = joined({matrix, be_bytes(i % 4 == 0 ? 0x10000 : 0, 4)});
  return matrix;
}

Bytes lut16(std::uint8_t side, std::size_t values) {
  const Bytes matrix = identity_matrix();
  const Bytes curve = joined({be_bytes(0, 2), be_bytes(0xFFFF, 2)});
  return joined({text("mft2"), Bytes(4), {3, 3, side, 0}, matrix, be_bytes(2, 2), be_bytes(2, 2), curve, curve, curve,
                 Bytes(2 * values), curve, curve, curve});
}

Bytes lut8(std::uint8_t side, std::size_t values) {
  return joined({text("mft1"), Bytes(4), {3, 3, side, 0}, identity_matrix(), Bytes(3 * 256), Bytes(values), Bytes(3 * 256)});
}

// An RGB profile whose tag of the signature holds the table; the table's header comes first
// in the profile's data after the media white, `trailing` last.
Bytes rgb_profile(const std::string& signature, const Bytes& table, const Bytes& trailing = {}) {
  return display_profile("RGB ", {table}, {{signature, 0}}, trailing);
}

struct Case {
  const char* name;
  Bytes profile;
  std::string expected;
};

// The engine reads a grid where the table's offset leads, inside the tag or not, and
// allocates it before its data: past the lookup-table limit, or without its data there, a
// table the engine reads for a transform is refused first.
TEST(CheckSourceTables, GridsWhereTheEngineReadsThem) {
  const Bytes header = lut_a_to_b(32);
  // A grid past the tag follows its header, where the engine reads it.
  const Bytes small_grid = grid(2, 2, 24);
  const Bytes huge_grid = grid(255, 2, 0);
  // The profile's data start at 176, after the tag table and the media white's 20 bytes: a
  // grid there, then the table's header, whose offset the engine adds in 32 bits to lead
  // back to the grid.
  constexpr std::uint32_t kDataStart = 132 + 12 * 2 + 20;
  const auto header_start = static_cast<std::uint32_t>(kDataStart + huge_grid.size());
  const auto wrapping = static_cast<std::uint32_t>(0x100000000ull - header_start + kDataStart);
  const std::vector<Case> cases = {
      {"a grid inside its tag", rgb_profile("A2B0", joined({header, small_grid})), "accepted"},
      {"a grid short of its data", rgb_profile("A2B0", joined({header, grid(2, 2, 16)})), kInvalid},
      {"a grid of one byte a value short of it", rgb_profile("A2B0", joined({header, grid(2, 1, 16)})), kInvalid},
      {"a grid past its tag", rgb_profile("A2B0", header, small_grid), "accepted"},
      {"a grid past its tag, of 255^3 x 3 and no data", rgb_profile("A2B0", header, huge_grid), kInvalid},
      {"a grid past its tag, short of its data", rgb_profile("A2B0", header, grid(100, 2, 100)), kInvalid},
      {"an offset the engine wraps to a grid of 255^3 x 3",
       display_profile("RGB ", {huge_grid, lut_a_to_b(wrapping)}, {{"A2B1", 1}}), kInvalid},
      {"a grid of no data in a table of the connection space to the device",
       rgb_profile("B2A0", joined({header, grid(100, 2, 0)})), "accepted"},
      {"an 'mft2' grid whole", rgb_profile("A2B0", lut16(2, 24)), "accepted"},
      {"an 'mft2' grid short of its data", rgb_profile("A2B2", lut16(100, 24)), kInvalid},
      {"an 'mft1' grid whole", rgb_profile("A2B0", lut8(2, 24)), "accepted"},
      {"an 'mft1' grid short of its data", rgb_profile("A2B1", lut8(100, 24)), kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error(c.profile), c.expected);
  }
}

// Float pipelines are checked under the four tags the engine reads them from, and nowhere
// else; the refusal is the engine's text.
TEST(CheckSourceTables, PipelinesOfTheDeviceToTheConnectionSpace) {
  using testing::matrix_element;
  using testing::pipeline_tag;
  const Bytes one = pipeline_tag(3, 3, {matrix_element(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})}, {0});
  const Bytes too_many = pipeline_tag(3, 3, {matrix_element(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})},
                                      std::vector<std::size_t>(257, 0));
  for (const char* signature : {"D2B0", "D2B1", "D2B2", "D2B3"}) {
    SCOPED_TRACE(signature);
    EXPECT_EQ(parse_error(rgb_profile(signature, one)), "accepted");
    EXPECT_EQ(parse_error(rgb_profile(signature, too_many)), kInvalid);
  }
  EXPECT_EQ(parse_error(rgb_profile("B2D0", too_many)), "accepted");
  EXPECT_EQ(parse_error(rgb_profile("A2B0", too_many)), "accepted");
}

}  // namespace
}  // namespace quib::icc_source_tables_test
