#include "layer-photo/photo/tiff/tiff_tag_definitions.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

#include "layer-photo/photo/tiff/tiff_io.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/layer-photo/photo/ifd/tiff_test_block.h"
#include "tests/support/byte_builders.h"
#include "tests/support/run_reader.h"

namespace quib::tiff_tag_definitions_test {
namespace {

using test::Bytes;
using KnownTags = std::bitset<65536>;

// The tags the library knows in a fresh handle with the compression set.
KnownTags known_with_compression(std::uint16_t scheme) {
  std::string path = test::write_temp_file({}, "probe.tif").string();
  TIFF* handle = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(handle, nullptr);
  KnownTags known;
  if (!handle) return known;
  EXPECT_EQ(TIFFSetField(handle, TIFFTAG_COMPRESSION, scheme), 1);
  for (std::size_t tag = 0; tag < known.size(); ++tag)
    known[tag] = TIFFFindField(handle, static_cast<std::uint32_t>(tag), TIFF_ANY) != nullptr;
  TIFFClose(handle);
  return known;
}

// A tag the library defines for a compression only once that compression is set is one the
// definitions leave to it, for every compression the library is built with.
TEST(TiffTagDefinitions, LeaveEachCompressionsOwnTagsToTheLibrary) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  const KnownTags uncompressed = known_with_compression(COMPRESSION_NONE);
  EXPECT_TRUE(uncompressed[TIFFTAG_IMAGEWIDTH]);
  TIFFCodec* codecs = TIFFGetConfiguredCODECs();
  ASSERT_NE(codecs, nullptr);
  for (const TIFFCodec* codec = codecs; codec->name; ++codec) {
    SCOPED_TRACE(codec->name);
    const KnownTags added = known_with_compression(codec->scheme) & ~uncompressed;
    for (std::size_t tag = 0; tag < added.size(); ++tag) {
      if (added[tag]) {
        EXPECT_TRUE(tiff_compression_tag(static_cast<std::uint16_t>(tag))) << "tag " << tag;
      }
    }
  }
  _TIFFfree(codecs);
}

// The fixture's first directory with `extra` entries of tags the library does not know added:
// every field type number and some beyond, tags given twice with another type the second
// time, and the tags of other compressions. The new directory, sorted by tag, follows the
// file's bytes. Little-endian classic TIFF only.
Bytes with_unknown_tags(const Bytes& file, std::size_t extra) {
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8); };
  std::uint32_t offset = file[4] | file[5] << 8 | file[6] << 16 | static_cast<std::uint32_t>(file[7]) << 24;
  std::uint16_t count = u16(offset);
  std::vector<Bytes> entries;
  for (std::size_t i = 0; i < count; ++i) {
    auto at = static_cast<std::ptrdiff_t>(offset + 2 + 12 * i);
    entries.emplace_back(file.begin() + at, file.begin() + at + 12);
  }
  const std::uint16_t other_compressions[] = {TIFFTAG_JPEGTABLES, TIFFTAG_GROUP3OPTIONS, TIFFTAG_JPEGPROC};
  for (std::size_t i = 0; i < extra; ++i) {
    auto tag = static_cast<std::uint16_t>(i < 3 ? other_compressions[i] : 40000 + i / 2);
    std::uint16_t type = i % 2 == 0 ? static_cast<std::uint16_t>(i / 2 % 21) : 65535;
    entries.push_back(test::concat({test::le16(tag), test::le16(type), test::le32(1), test::le32(7)}));
  }
  std::ranges::stable_sort(entries, {}, [](const Bytes& entry) { return entry[0] | entry[1] << 8; });
  auto next = static_cast<std::ptrdiff_t>(offset + 2 + 12 * count);
  Bytes directory = test::concat({test::le16(static_cast<std::uint16_t>(entries.size()))});
  for (const Bytes& entry : entries) directory.insert(directory.end(), entry.begin(), entry.end());
  directory.insert(directory.end(), file.begin() + next, file.begin() + next + 4);
  Bytes result = file;
  if (result.size() % 2) result.push_back(0);
  Bytes header_offset = test::le32(static_cast<std::uint32_t>(result.size()));
  std::ranges::copy(header_offset, result.begin() + 4);
  result.insert(result.end(), directory.begin(), directory.end());
  return result;
}

// With thousands of tags it does not know, each defined by the library as if it had met them
// one by one, a page imports as an independent decoder read it without them: the predictor of
// an LZW or deflate page and the tables of a JPEG page keep their compression's meaning.
TEST(TiffTagDefinitions, LeaveTheImportAsWithoutUnknownTags) {
  const std::vector<std::string> names{"rgb8_lzw_strips.tif", "rgb8_zip_tiles.tif", "rgb8_jpeg.tif", "gray8.tif"};
  std::size_t imported = 0;
  for (const test::ExpectedImport& expected : test::load_accepted_imports("tiff")) {
    if (std::ranges::find(names, expected.file) == names.end()) continue;
    SCOPED_TRACE(expected.file);
    ++imported;
    const Bytes file = test::read_file(test::fixture_path("tiff/" + expected.file));
    Result<DecodedSource> source = test::source_of(test::import_with(import_tiff, with_unknown_tags(file, 4000)));
    ASSERT_TRUE(source) << source.error();
    test::expect_imported_as(expected, *source);
  }
  EXPECT_EQ(imported, names.size());
}

// The library names a tag it defines itself after its number, and its texts carry the name: a
// tag of a type it cannot read, on a page it then refuses for the missing strip offsets, gives
// the first error, with one such tag or among thousands.
TEST(TiffTagDefinitions, KeepTheNamesTheLibraryGivesTags) {
  std::vector<test::TestEntry> page{test::raw_field(256, test::kLong, 1, 1), test::raw_field(257, test::kLong, 1, 1),
                                    test::raw_field(258, test::kShort, 1, 8), test::raw_field(262, test::kShort, 1, 1),
                                    test::raw_field(40000, 99, 1, 7)};
  const std::string refusal =
      "TIFFFetchNormalTag: Defined set_field_type of custom tag 40000 (Tag 40000) is TIFF_SETGET_UNDEFINED and thus "
      "tag is not read from file";
  EXPECT_EQ(test::import_with(import_tiff, test::tiff_block(test::kLittle, {page})).error(), refusal);
  for (std::uint16_t tag = 40001; tag < 44000; ++tag) page.push_back(test::raw_field(tag, test::kShort, 1, 7));
  EXPECT_EQ(test::import_with(import_tiff, test::tiff_block(test::kLittle, {page})).error(), refusal);
}

}  // namespace
}  // namespace quib::tiff_tag_definitions_test
