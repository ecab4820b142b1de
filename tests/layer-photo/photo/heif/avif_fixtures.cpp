/*
 * Loads the committed AVIF fixtures and their expectations for the HEIF tests. File bytes are
 * cached by name. Tab-separated tables are split into rows, and conversion rows are parsed into
 * ConversionFixture. A fixture's raw YUV planes are rebuilt as a YuvImage, and a reference PNG is
 * decoded into interleaved 8-bit samples. Every path is resolved under "avif/" by fixture_path,
 * and the tables decide which files the other helpers open.
 */
#include "tests/layer-photo/photo/heif/avif_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "layer-photo/photo/png/png_decoder.h"
#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/heif/yuv/yuv_test_images.h"
#include "tests/support/run_reader.h"

namespace quib::test {

const std::vector<std::uint8_t>& avif_fixture(const std::string& name) {
  // Function-local static that keeps each file's bytes until the process ends; std::map nodes
  // never move on insert, so references handed out earlier stay valid.
  static std::map<std::string, std::vector<std::uint8_t>> files;
  auto found = files.find(name);
  if (found == files.end())
    found = files.emplace(name, read_file(fixture_path("avif/" + name))).first;
  return found->second;
}

std::vector<std::vector<std::string>> avif_fixture_table(const std::string& name) {
  std::ifstream in(fixture_path("avif/" + name));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with '#' are skipped. Splitting "a\t\tb" gives {"a", "",
    // "b"}, but a trailing tab adds no empty field.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::string> avif_fixture_files() {
  std::set<std::string> names;
  // The container table names whole files while the conversion table names stems, hence the added
  // ".avif"; the set drops duplicates and sorts.
  for (const auto& row : avif_fixture_table("container_expected.tsv")) names.insert(row[0]);
  for (const auto& row : avif_fixture_table("conversion_expected.tsv"))
    names.insert(row[0] + ".avif");
  return {names.begin(), names.end()};
}

std::vector<ConversionFixture> conversion_fixtures() {
  std::vector<ConversionFixture> fixtures;
  for (const auto& row : test::avif_fixture_table("conversion_expected.tsv")) {
    // "400", "420" and "422" are matched exactly; any other text falls to Yuv444.
    const ChromaLayout layout = row[3] == "400"   ? ChromaLayout::Monochrome
                                : row[3] == "420" ? ChromaLayout::Yuv420
                                : row[3] == "422" ? ChromaLayout::Yuv422
                                                  : ChromaLayout::Yuv444;
    // Columns are name, width, height, layout, depth, range ("full" or anything else for limited)
    // and matrix; std::stoul throws on non-numeric text, failing the test.
    fixtures.push_back({row[0], static_cast<std::uint32_t>(std::stoul(row[1])),
                        static_cast<std::uint32_t>(std::stoul(row[2])), layout,
                        static_cast<std::uint8_t>(std::stoul(row[4])), row[5] == "full",
                        static_cast<std::uint16_t>(std::stoul(row[6]))});
  }
  return fixtures;
}

// Y, then Cb and Cr at their subsampled sizes.
YuvImage planes_image(const ConversionFixture& fixture) {
  const std::vector<std::uint8_t> planes = read_file(fixture_path("avif/" + fixture.name + ".yuv"));
  // Depth 8 uses one byte per sample; any other depth uses two, low byte first.
  const std::size_t sample_bytes = fixture.depth == 8 ? 1 : 2;
  const bool horizontal =
      fixture.layout == ChromaLayout::Yuv420 || fixture.layout == ChromaLayout::Yuv422;
  const bool vertical = fixture.layout == ChromaLayout::Yuv420;
  // Rounds up, so a 5 x 3 picture in 4:2:0 has 3 x 2 chroma planes.
  const std::size_t chroma_width = horizontal ? (fixture.width + 1) / 2 : fixture.width;
  const std::size_t chroma_height = vertical ? (fixture.height + 1) / 2 : fixture.height;
  const std::size_t luma_size = std::size_t{fixture.width} * fixture.height;
  const std::size_t chroma_size =
      fixture.layout == ChromaLayout::Monochrome ? 0 : chroma_width * chroma_height;
  // For example, 4 x 2 at 4:2:0 and depth 8 holds 8 luma plus 2 x 2 chroma bytes, 12 in all.
  EXPECT_EQ(planes.size(), (luma_size + 2 * chroma_size) * sample_bytes);
  // planes.at throws on an index past the end, so a short file fails instead of reading beyond it.
  auto sample = [&](std::size_t index) -> std::uint16_t {
    return sample_bytes == 1
               ? planes.at(index)
               : static_cast<std::uint16_t>(planes.at(2 * index) | planes.at(2 * index + 1) << 8);
  };
  // Cr follows Cb directly, and both planes use chroma_width as their row stride.
  return yuv_test_image(
      fixture.width, fixture.height, fixture.layout, fixture.depth, ChromaSamplePosition::Center,
      [&](auto x, auto y) { return sample(y * fixture.width + x); },
      [&](auto cx, auto cy) { return sample(luma_size + cy * chroma_width + cx); },
      [&](auto cx, auto cy) { return sample(luma_size + chroma_size + cy * chroma_width + cx); });
}

PngPicture avif_fixture_png(const std::string& name) {
  PngDecoder decoder =
      PngDecoder::open(BufferedReader(std::make_unique<MemoryFile>(avif_fixture(name))), 1 << 28).value();
  const PngOutputFormat format = decoder.start_output().value();
  EXPECT_EQ(format.bit_depth, 8);
  const std::uint32_t width = decoder.header().width;
  PngPicture picture{
      .width = width, .height = decoder.header().height, .channels = decoder.row_bytes() / width, .samples = {}};
  std::vector<std::uint8_t> row(decoder.row_bytes());
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    EXPECT_TRUE(decoder.read_row(row).has_value());
    // Rows are appended from the top, so samples ends up holding height times row_bytes bytes.
    picture.samples.insert(picture.samples.end(), row.begin(), row.end());
  }
  return picture;
}

}  // namespace quib::test
