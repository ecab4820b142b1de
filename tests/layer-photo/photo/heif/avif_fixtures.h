#pragma once

#include <string>
#include <vector>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"

// The committed HEIF/AVIF fixtures of tests/fixtures/avif and their expectations.
namespace quib::test {

// The bytes of tests/fixtures/avif/<name>, kept alive until the tests end.
const std::vector<std::uint8_t>& avif_fixture(const std::string& name);

// The rows of tests/fixtures/avif/<name> (a TSV file), split at tabs, comments left out.
std::vector<std::vector<std::string>> avif_fixture_table(const std::string& name);

// The files the container and conversion tables name.
std::vector<std::string> avif_fixture_files();

// One conversion fixture as the script made it.
struct ConversionFixture {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChromaLayout layout = ChromaLayout::Yuv444;
  std::uint8_t depth = 8;
  bool full_range = false;
  std::uint16_t matrix = 0;
};

// The rows of conversion_expected.tsv.
std::vector<ConversionFixture> conversion_fixtures();

// The samples of dav1d's planes of a conversion fixture, as the script committed them.
YuvImage planes_image(const ConversionFixture& fixture);

// An 8-bit PNG the script made with another decoder: its samples interleaved, rows from the top.
struct PngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t channels = 0;
  std::vector<std::uint8_t> samples;
};

PngPicture avif_fixture_png(const std::string& name);

}  // namespace quib::test
