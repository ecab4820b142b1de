#include "layer-photo/photo/tiff/tiff_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "layer-photo/photo/tiff/tiff_decoder.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/byte_builders.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/png_bytes.h"
#include "tests/support/run_reader.h"

namespace quib::tiff_import_test {
namespace {

using test::Bytes;
using test::ExpectedImport;

Result<PhotoImport> import_bytes(const Bytes& file, const ImportLimits& limits = test::kAmpleLimits) {
  return test::import_with(import_tiff, file, limits);
}

constexpr char kImported[] = "imported";

// "imported", or the text the import was refused with.
std::string import_outcome(const Bytes& file, const ImportLimits& limits = test::kAmpleLimits) {
  Result<PhotoImport> imported = import_bytes(file, limits);
  return imported ? kImported : imported.error();
}

// Stands for the offset of the data after the directory.
constexpr std::uint32_t kDataOffset = 0xFFFFFFFF;

struct TiffEntry {
  std::uint16_t tag, type;
  std::uint32_t count, value;
};
constexpr std::uint16_t kShort = 3, kLong = 4;

// How a test page stores its 8-bit samples.
struct PageFormat {
  std::uint16_t photometric = 1;
  std::uint16_t samples = 1;
  std::uint16_t compression = 1;
};

// The entries every test page has besides its chunk entries.
constexpr std::size_t kPageEntries = 6;

// Where the data after a test page's directory begins.
constexpr std::uint32_t page_data_offset(std::size_t chunk_entries) {
  return static_cast<std::uint32_t>(8 + 2 + 12 * (kPageEntries + chunk_entries) + 4);
}

// A classic little-endian 8-bit TIFF of width x height pixels whose directory holds the given
// chunk entries (values inline, or at offsets the caller gives; `kDataOffset` stands for where
// `data` begins, after the directory).
Bytes page_tiff(std::uint32_t width, std::uint32_t height, PageFormat format,
                const std::vector<TiffEntry>& chunk_entries, const Bytes& data) {
  std::vector<TiffEntry> entries{{256, kLong, 1, width},
                                 {257, kLong, 1, height},
                                 {258, kShort, 1, 8},
                                 {259, kShort, 1, format.compression},
                                 {262, kShort, 1, format.photometric},
                                 {277, kShort, 1, format.samples}};
  entries.insert(entries.end(), chunk_entries.begin(), chunk_entries.end());
  std::ranges::sort(entries, {}, &TiffEntry::tag);
  std::uint32_t data_offset = page_data_offset(chunk_entries.size());
  Bytes file = test::concat(
      {test::text_bytes("II"), test::le16(42), test::le32(8), test::le16(static_cast<std::uint16_t>(entries.size()))});
  for (const TiffEntry& entry : entries) {
    std::uint32_t value = entry.value == kDataOffset ? data_offset : entry.value;
    Bytes field = entry.type == kShort ? test::concat({test::le16(static_cast<std::uint16_t>(value)), {0, 0}})
                                       : test::le32(value);
    file = test::concat({file, test::le16(entry.tag), test::le16(entry.type), test::le32(entry.count), field});
  }
  return test::concat({file, test::le32(0), data});
}

Bytes gray_tiff(std::uint32_t width, std::uint32_t height, const std::vector<TiffEntry>& chunk_entries,
                const Bytes& data) {
  return page_tiff(width, height, {}, chunk_entries, data);
}

// One tile of tile_side x tile_side pixels holding `tile`, whose stored byte count is `stored`.
Bytes gray_tile_tiff(std::uint32_t width, std::uint32_t height, std::uint32_t tile_side, const Bytes& tile,
                     std::uint32_t stored) {
  return gray_tiff(width, height,
                   {{322, kLong, 1, tile_side}, {323, kLong, 1, tile_side}, {324, kLong, 1, kDataOffset},
                    {325, kLong, 1, stored}},
                   tile);
}

// One strip of `rows_per_strip` rows holding `strip`, whose stored byte count is `stored` (the
// strip's length when 0).
Bytes strip_tiff(std::uint32_t width, std::uint32_t height, PageFormat format, const Bytes& strip,
                 std::uint32_t rows_per_strip, std::uint32_t stored = 0) {
  std::uint32_t length = stored != 0 ? stored : static_cast<std::uint32_t>(strip.size());
  return page_tiff(width, height, format,
                   {{273, kLong, 1, kDataOffset}, {278, kLong, 1, rows_per_strip}, {279, kLong, 1, length}}, strip);
}

Bytes gray_strip_tiff(std::uint32_t width, std::uint32_t height, const Bytes& strip, std::uint32_t rows_per_strip) {
  return strip_tiff(width, height, {}, strip, rows_per_strip);
}

class TiffFixture : public ::testing::TestWithParam<ExpectedImport> {};

// Every fixture imports as ImageMagick decodes it, with the metadata its directory carries, or
// is refused with its text, by the importer and by the reader.
TEST_P(TiffFixture, ImportsAsExpected) { test::expect_fixture_imported("tiff", GetParam(), import_tiff); }

INSTANTIATE_TEST_SUITE_P(Fixtures, TiffFixture, ::testing::ValuesIn(test::load_expected_imports("tiff")),
                         test::expected_import_name);

// A TIFF's offsets count from its first byte: one that does not start at the input's first
// byte still becomes a package through the reader's recognition.
TEST(ImportTiff, BecomesAPackageFromAnOffsetInTheInput) {
  Bytes shifted(100, 0xEE);
  Bytes file = test::read_file(test::fixture_path("tiff/rgb8_zip_tiles.tif"));
  shifted.insert(shifted.end(), file.begin(), file.end());
  test::ProcessResult reader =
      test::run_reader(test::kAmpleReaderArguments, {.file = test::write_temp_file(shifted), .offset = 100});
  test::expect_package_reply(reader);
}

TEST(ImportTiff, IsDescribedByPhotoInspect) {
  test::expect_fixtures_inspected("tiff", {"rgb16.tif", "orientation_6.tif"});
}

constexpr PageFormat kPackBits{.compression = 32773};

// PackBits runs of `value` that give `length` bytes: up to 128 from each two stored bytes.
Bytes packbits_runs(std::size_t length, std::uint8_t value) {
  Bytes runs;
  for (std::size_t left = length; left > 0; left -= std::min<std::size_t>(left, 128))
    runs.insert(runs.end(), {static_cast<std::uint8_t>(257 - std::min<std::size_t>(left, 128)), value});
  return runs;
}

// What a band takes is bounded by the codec budget before it is taken: a strip is decoded
// straight into the band of full-width rows, a tile into a buffer of its own, and the library
// holds a compressed chunk's stored bytes meanwhile; all are charged together. Exactly the
// budget passes, one byte more is refused. A 100 x 100 page in one 128 x 128 tile holds a band
// of 10000 bytes and a tile of 16384; 20000 bytes of PackBits runs take 157 x 2 stored bytes.
TEST(ImportTiff, BoundsWhatABandTakesByTheCodecBudget) {
  struct Case {
    const char* name;
    Bytes file;
    std::uint64_t takes;
  };
  const std::vector<Case> cases{
      {"an uncompressed strip", gray_strip_tiff(2000, 100, Bytes(200000, 7), 100), 200000},
      {"a tile", gray_tile_tiff(100, 100, 128, Bytes(16384, 5), 16384), 10000 + 16384},
      {"a PackBits strip", strip_tiff(2000, 10, kPackBits, packbits_runs(20000, 7), 10), 20000 + 314},
  };
  for (const Case& c : cases) {
    ImportLimits limits = test::kAmpleLimits;
    limits.codec_budget = c.takes;
    EXPECT_EQ(import_outcome(c.file, limits), kImported) << c.name;
    limits.codec_budget = c.takes - 1;
    EXPECT_EQ(import_outcome(c.file, limits), kTiffBandOverBudget) << c.name;
  }
}

// Before a chunk's memory is taken, the stored bytes the file holds for it must be able to
// give its decoded size: as many for uncompressed data, a 64th for PackBits (a run of 128
// equal bytes takes two). The byte count is the library's: it takes the count of a single
// uncompressed strip that looks wrong from the page's size instead.
TEST(ImportTiff, JudgesEachChunkByTheStoredBytesTheFileHolds) {
  const Bytes run_of_128 = packbits_runs(128, 0x2A);
  struct Case {
    const char* name;
    Bytes file;
    bool imported;
  };
  const std::vector<Case> cases{
      {"uncompressed strip", gray_strip_tiff(16, 4, Bytes(64, 7), 4), true},
      {"uncompressed strip whose last byte is not in the file", strip_tiff(16, 4, {}, Bytes(63, 7), 4, 64), false},
      {"uncompressed tile", gray_tile_tiff(10, 10, 16, Bytes(256, 7), 256), true},
      {"uncompressed tile one byte short", gray_tile_tiff(10, 10, 16, Bytes(256, 7), 255), false},
      {"PackBits strip of one run", strip_tiff(128, 1, kPackBits, run_of_128, 1), true},
      {"PackBits strip of one run, its byte not stored", strip_tiff(128, 1, kPackBits, run_of_128, 1, 1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(import_outcome(c.file), c.imported ? kImported : kIncompleteTiffChunk) << c.name;
}

// A profile may hold 16 MiB; a larger one is refused when the page asks for it.
TEST(ImportTiff, RefusesAnIccProfileAbove16MiB) {
  constexpr std::uint32_t kUndefined = 7, kLength = 16777217;
  // The strip's 16 bytes are the profile's first ones.
  Bytes file = gray_tiff(4, 4,
                         {{273, kLong, 1, kDataOffset}, {278, kLong, 1, 4}, {279, kLong, 1, 16},
                          {34675, kUndefined, kLength, kDataOffset}},
                         Bytes(kLength, 1));
  EXPECT_EQ(import_bytes(file).error(), kTiffIccProfileOver16MiB);
}

// The tile grid must match the tile offsets the file lists: a 20 x 20 page in 16 x 16 tiles
// needs four, and a directory listing one is refused before any tile is decoded.
TEST(ImportTiff, RefusesTilesThatDoNotCoverThePage) {
  Bytes file = gray_tiff(20, 20,
                         {{322, kShort, 1, 16}, {323, kShort, 1, 16}, {324, kLong, 1, kDataOffset},
                          {325, kLong, 1, 256}},
                         Bytes(256, 9));
  EXPECT_EQ(import_bytes(file).error(), kTiffChunksDoNotCover);
}

// A 64 x 64 gray deflate page in 4 x 4 tiles of 16 x 16 that all name one stored tile of
// `stored` bytes (the zlib stream of `tile`, then zeros), and `padding` bytes after it: the
// directory, the tile offsets and byte counts (128 bytes), the stored tile, the padding.
Bytes shared_tile_tiff(const Bytes& tile, std::uint32_t stored, std::size_t padding) {
  constexpr std::uint32_t kTiles = 16;
  constexpr std::uint32_t kOffsetsAt = page_data_offset(4);
  constexpr std::uint32_t kCountsAt = kOffsetsAt + 4 * kTiles;
  Bytes offsets, counts;
  for (std::uint32_t i = 0; i < kTiles; ++i) {
    offsets = test::concat({offsets, test::le32(kCountsAt + 4 * kTiles)});
    counts = test::concat({counts, test::le32(stored)});
  }
  Bytes stream = test::zlib_compress(tile);
  stream.resize(stored, 0);
  return page_tiff(64, 64, {.compression = 8},
                   {{322, kLong, 1, 16}, {323, kLong, 1, 16}, {324, kLong, kTiles, kOffsetsAt},
                    {325, kLong, kTiles, kCountsAt}},
                   test::concat({offsets, counts, stream, Bytes(padding, 0)}));
}

// Chunks may name the same stored bytes, which the library reads again for each: what all
// chunks read may pass the file's length by the picture's decoded size (here 4096 bytes), no
// more. 16 tiles naming 300 stored bytes read 4800 bytes, which a file of 704 bytes allows
// (704 + 4096) and one of 703 does not. Each imported page is its one tile repeated.
TEST(ImportTiff, BoundsTheStoredBytesChunksShareByThePicturesSize) {
  Bytes tile(256);
  for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<std::uint8_t>(i * 7);
  auto stream_size = static_cast<std::uint32_t>(test::zlib_compress(tile).size());
  Bytes page(64 * 64);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = tile[(i / 64 % 16) * 16 + i % 16];
  struct Case {
    const char* name;
    Bytes file;
    std::size_t file_size;
    std::string outcome;
  };
  const std::vector<Case> cases{
      {"the tile stored once", shared_tile_tiff(tile, stream_size, 0), 262 + stream_size, kImported},
      {"at the bound", shared_tile_tiff(tile, 300, 142), 704, kImported},
      {"one byte over", shared_tile_tiff(tile, 300, 141), 703, kTiffChunksShareStoredBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.file.size(), c.file_size);
    Result<DecodedSource> source = test::source_of(import_bytes(c.file));
    EXPECT_EQ(source ? kImported : source.error(), c.outcome);
    if (source) {
      EXPECT_EQ(test::source_samples(*source), page);
    }
  }
}

// A page of 65536 one-row strips that all name the same 1 MiB (tools/make_hostile_files.py)
// would have the library read 64 GiB: it is refused before any strip is decoded.
TEST(ImportTiff, RefusesStripsThatShareFarMoreThanThePictureHolds) {
  const char* name = "tiff_strips_sharing_1_mib.tif";
  test::expect_refused_within_peak(
      {name, test::read_file(test::hostile_file_path(name)), test::kAmpleReaderArguments, kTiffChunksShareStoredBytes});
}

// A 16000 x 16000 RGB page in one chunk (768000000 bytes, within the codec budget of 1 GB that
// 3000000000 gives) whose stored byte count is 16.
Bytes rgb_page_in_one_chunk(std::uint16_t compression, bool tiled) {
  PageFormat format{.photometric = 2, .samples = 3, .compression = compression};
  constexpr std::uint32_t kSide = 16000;
  Bytes stored(16, 0x5A);
  if (!tiled) return strip_tiff(kSide, kSide, format, stored, kSide);
  return page_tiff(kSide, kSide, format,
                   {{322, kLong, 1, kSide}, {323, kLong, 1, kSide}, {324, kLong, 1, kDataOffset}, {325, kLong, 1, 16}},
                   stored);
}

// Small files claiming huge pages in one chunk are refused by the band's budget, or by the
// chunk's stored bytes, before its memory is taken.
TEST(ImportTiff, RefusesAHostileHeaderWithoutTakingItsMemory) {
  const std::vector<std::string> arguments{"1000000000", "3000000000", "131072"};
  const test::HostileHeader cases[] = {
      {"side_131072", gray_strip_tiff(131072, 131072, Bytes(64), 131072), arguments, kTiffBandOverBudget},
      {"side_65500", gray_strip_tiff(65500, 65500, Bytes(64), 65500), arguments, kTiffBandOverBudget},
      {"side_2pow31", gray_strip_tiff(2147483647, 1, Bytes(64), 1), arguments, "This image exceeds the dimension limit"},
      {"uncompressed_strip_16_bytes", rgb_page_in_one_chunk(1, false), arguments, kIncompleteTiffChunk},
      {"deflate_strip_16_bytes", rgb_page_in_one_chunk(8, false), arguments, kIncompleteTiffChunk},
      {"lzw_strip_16_bytes", rgb_page_in_one_chunk(5, false), arguments, kIncompleteTiffChunk},
      {"uncompressed_tile_16_bytes", rgb_page_in_one_chunk(1, true), arguments, kIncompleteTiffChunk},
      {"deflate_tile_16_bytes", rgb_page_in_one_chunk(8, true), arguments, kIncompleteTiffChunk},
      {"lzw_tile_16_bytes", rgb_page_in_one_chunk(5, true), arguments, kIncompleteTiffChunk},
  };
  for (const test::HostileHeader& hostile : cases) test::expect_refused_within_peak(hostile);
}

// Directories of many entries (tools/make_hostile_files.py): all of different tags, or one
// tag repeated. The TIFF library reads no directory of more than 4096 entries, so that those
// are read through by the importer and then refused; the page imports with 100 or 4096.
TEST(ImportTiff, ReadsDirectoriesOfManyEntriesUpToTheLibrarysBound) {
  const std::string refusal =
      "TIFFFetchDirectory: Sanity check on directory count failed, this is probably not a valid IFD offset";
  for (const char* name : {"tiff_entries_10000.tif", "tiff_entries_65535.tif", "tiff_repeated_tag_65535.tif"})
    test::expect_refused_within_peak(
        {name, test::read_file(test::hostile_file_path(name)), test::kAmpleReaderArguments, refusal});
  for (const char* name : {"tiff_entries_100.tif", "tiff_entries_4096.tif"}) {
    SCOPED_TRACE(name);
    test::expect_package_reply(test::run_reader(test::kAmpleReaderArguments, {.file = test::hostile_file_path(name)}));
  }
}

// tests/fixtures/tiff/pixel_data_end.tsv: where each fixture's last strip or tile ends.
std::vector<std::pair<std::string, std::size_t>> pixel_data_ends() {
  std::ifstream in(test::fixture_path("tiff/pixel_data_end.tsv"));
  std::vector<std::pair<std::string, std::size_t>> ends;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file;
    std::size_t end = 0;
    fields >> file >> end;
    ends.emplace_back(file, end);
  }
  return ends;
}

// Each fixture cut short and with single bits flipped ends in one line of text or a clean
// import. A TIFF's directory and values usually follow the pixel data, and values the page
// can do without may be cut off: a copy cut after the last strip or tile may import.
TEST(DamagedTiffFixtures, AreRefusedCleanlyOrImported) {
  std::vector<std::pair<std::string, std::size_t>> ends = pixel_data_ends();
  ASSERT_FALSE(ends.empty());
  for (const auto& [file, end] : ends) {
    SCOPED_TRACE(file);
    test::sweep_damaged_files(test::read_file(test::fixture_path("tiff/" + file)), {.importable_from = end});
  }
}

}  // namespace
}  // namespace quib::tiff_import_test
