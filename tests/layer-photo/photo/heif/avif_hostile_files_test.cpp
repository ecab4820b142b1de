// The reader as a separate process on small HEIF/AVIF files whose boxes claim far more than
// they hold or than the limits allow, and every fixture damaged: each is refused before it
// takes memory, or cleanly.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layer-photo/photo/heif/av1/av1_still.h"
#include "layer-photo/photo/heif/container/import_allowance.h"
#include "tests/layer-photo/photo/heif/avif_fixtures.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::avif_hostile_files_test {
namespace {

namespace heif = test::heif;
using Bytes = std::vector<std::uint8_t>;

const std::vector<std::string> kSidesUpTo131072 = {"1000000000", "3000000000", "131072"};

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
  const Bytes huge_box = heif::join({heif::ftyp("avif", {"mif1", "miaf"}),
                                     heif::box_with_size(1, "mdat", heif::be64(std::uint64_t{1} << 63))});
  const Bytes av1c = heif::av1c();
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

// Files whose metadata fills the records a container may hold, each shaped against one of the
// reader's lookups (tools/make_hostile_files.py), answered with the picture they show: the
// small file's 64 x 64 gray pixels, or a grid of them (whose tiles ImportAvif checks).
TEST(AvifHostileFiles, AreAnsweredWithTheirPicture) {
  struct Case {
    std::string name;
    std::uint8_t status;
    bool grid = false;
    std::string resolution = "none";
  };
  const std::vector<Case> cases = {
      {"avif_4096_items_61400_references.avif", 2},
      {"avif_4093_tone_maps_64_alternative_groups.avif", 0},
      {"avif_grid_4032_tiles_37000_auxiliary_references.avif", 0, true},
      {"avif_grid_2880_tiles_of_13_auxiliary_items_of_255_properties.avif", 0, true},
      {"avif_grid_4096_tiles_of_16_mib.avif", 0, true},
      {"avif_32700_exif_references.avif", 0, false, "72/1,72/1,inch"},
      {"avif_16700_unreadable_xmp_references.avif", 0},
  };
  const test::Inspection small = test::inspect_photo(test::hostile_file_path("avif_small.avif"));
  ASSERT_EQ(small.pixels.size(), 64u * 64 * 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::expect_package_reply(test::run_reader(test::kAmpleReaderArguments, {.file = test::hostile_file_path(c.name)}),
                               c.status);
    if (c.grid) continue;
    const test::Inspection inspection = test::inspect_photo(test::hostile_file_path(c.name));
    EXPECT_EQ(inspection.pixels, small.pixels);
    EXPECT_EQ(test::json_text_at(inspection.json, {"metadata", "xmp"}), "null");
    EXPECT_EQ(test::json_resolution_text(inspection.json), c.resolution);
  }
}

// Grids whose tiles share an av1C of a large input for every tile's decoder, answered within a
// small margin of the peak of a grid of plain tiles: no tile keeps what an earlier tile's decode
// gave back.
TEST(AvifHostileFiles, AreAnsweredWithinThePeakOfAPlainGrid) {
  const test::ProcessResult plain =
      test::run_reader(test::kAmpleReaderArguments, {.file = test::hostile_file_path("avif_grid_4032_tiles.avif")});
  test::expect_package_reply(plain);
  for (const char* name :
       {"avif_grid_2880_tiles_of_1_mib_av1c.avif", "avif_grid_2880_tiles_of_64_sequence_headers_in_av1c.avif"}) {
    SCOPED_TRACE(name);
    const test::ProcessResult reply =
        test::run_reader(test::kAmpleReaderArguments, {.file = test::hostile_file_path(name)});
    test::expect_package_reply(reply);
    EXPECT_LT(reply.peak_rss_kib - plain.peak_rss_kib, test::kHostileHeaderPeakKib);
    ::testing::Test::RecordProperty(std::string("peak_rss_kib_") + name, std::to_string(reply.peak_rss_kib));
  }
}

// Files that repeat work beyond what the file and its picture hold (tools/make_hostile_files.py):
// items sharing their bytes, grids making many times their pixels, a still of many frames, tiles
// sharing a configuration of many OBUs, a payload of many different sequence headers. Each is
// refused with one line and no package; a still of as many frames as one may hold, and grids
// whose tiles share a payload of one sequence header many times over or a large auxiliary type,
// are answered with their picture.
TEST(AvifHostileFiles, AreRefusedWhenTheyRepeatWork) {
  struct Case {
    std::string name;
    // Empty for a file answered with a package.
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"avif_grid_2880_tile_items_of_16_extents.avif", kHeifItemsShareTooManyBytes},
      {"avif_grid_2880_tile_items_of_16_mib.avif", kHeifItemsShareTooManyBytes},
      {"avif_4000_exif_items_of_65003_entries.avif", kHeifItemsShareTooManyBytes},
      {"avif_grids_nested_7_deep.avif", kHeifItemsDecodeTooManyPixels},
      {"avif_grid_of_256_grids_cropping_one_picture.avif", kHeifItemsDecodeTooManyPixels},
      {"avif_frame_with_grain_shown_1000_times.avif", kAv1TooManyFrames},
      {"avif_grid_2880_tiles_of_65536_obus_in_av1c.avif", kTooManyAv1Obus},
      {"avif_65534_distinct_sequence_headers.avif", kTooManyAv1Obus},
      {"avif_frame_with_grain_shown_16_times.avif", ""},
      {"avif_grid_2880_tiles_sharing_4000_sequence_headers.avif", ""},
      {"avif_grid_2880_tiles_sharing_16_mib_auxc.avif", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProcessResult reader =
        test::run_reader(test::kAmpleReaderArguments, {.file = test::hostile_file_path(c.name)});
    if (c.refusal.empty()) {
      test::expect_package_reply(reader);
      continue;
    }
    EXPECT_EQ(reader.exit_code, 1);
    EXPECT_TRUE(reader.out.empty());
    EXPECT_EQ(reader.err, c.refusal + "\n");
  }
}

TEST(DamagedAvifFiles, AreRefusedCleanlyOrImported) {
  for (const char* name : {"bt601_420_8_full.avif", "bt2020_420_10_limited.avif", "grid_alpha.avif", "exif_xmp.avif",
                           "sequence_alpha.avif"}) {
    SCOPED_TRACE(name);
    test::sweep_damaged_files(test::avif_fixture(name));
  }
}

// The payload of every box reached along `path` from the file's top level; a `meta` box's
// children start after its version and flags.
void find_payloads(const Bytes& file, std::size_t begin, std::size_t end, std::span<const std::string_view> path,
                   std::vector<test::ByteRange>& found) {
  while (begin + 8 <= end) {
    const std::size_t size = std::size_t{file[begin]} << 24 | file[begin + 1] << 16 | file[begin + 2] << 8 | file[begin + 3];
    if (size < 8 || size > end - begin) return;
    const std::string_view type(reinterpret_cast<const char*>(&file[begin + 4]), 4);
    if (type == path.front()) {
      const std::size_t payload = begin + 8 + (type == "meta" ? 4 : 0);
      if (path.size() == 1) {
        found.push_back({payload, begin + size});
      } else {
        find_payloads(file, payload, begin + size, path.subspan(1), found);
      }
    }
    begin += size;
  }
}

std::vector<test::ByteRange> payloads(const Bytes& file, std::initializer_list<std::string_view> path) {
  std::vector<test::ByteRange> found;
  find_payloads(file, 0, file.size(), std::span(path.begin(), path.size()), found);
  return found;
}

// The header of every OBU in the media data (the header byte, its extension and its size
// field): the files keep nothing but OBUs there.
std::vector<test::ByteRange> obu_headers(const Bytes& file) {
  std::vector<test::ByteRange> headers;
  for (const test::ByteRange& media : payloads(file, {"mdat"})) {
    for (std::size_t at = media.begin; at < media.end;) {
      std::size_t position = at + 1 + ((file[at] & 0x04) != 0 ? 1 : 0);
      std::uint64_t size = 0;
      for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = file[position++];
        size |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) break;
      }
      headers.push_back({at, position});
      at = position + size;
    }
  }
  return headers;
}

// Flips aimed at the structures the parsers trust least: the meta box, the sample tables of
// a sequence's tracks and the OBU headers of the coded images.
TEST(DamagedAvifFiles, SurviveFlipsInMetaSampleTablesAndObuHeaders) {
  struct Case {
    std::string file;
    std::string aimed_at;
    std::vector<test::ByteRange> ranges;
  };
  const Bytes& still = test::avif_fixture("bt601_420_8_full.avif");
  const Bytes& grid = test::avif_fixture("grid_alpha.avif");
  const Bytes& sequence = test::avif_fixture("sequence_alpha.avif");
  const std::vector<Case> cases = {
      {"bt601_420_8_full.avif", "meta", payloads(still, {"meta"})},
      {"bt601_420_8_full.avif", "OBU headers", obu_headers(still)},
      {"grid_alpha.avif", "meta", payloads(grid, {"meta"})},
      {"grid_alpha.avif", "OBU headers", obu_headers(grid)},
      {"sequence_alpha.avif", "sample tables", payloads(sequence, {"moov", "trak", "mdia", "minf", "stbl"})},
      {"sequence_alpha.avif", "OBU headers", obu_headers(sequence)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ", " + c.aimed_at);
    ASSERT_FALSE(c.ranges.empty());
    test::sweep_bit_flips_within(test::avif_fixture(c.file), c.ranges, 48);
  }
}

}  // namespace
}  // namespace quib::avif_hostile_files_test
