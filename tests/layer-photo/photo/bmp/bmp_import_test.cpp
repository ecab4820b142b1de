#include "layer-photo/photo/bmp/bmp_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/bmp/bmp_bytes.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::bmp_import_test {
namespace {

namespace fs = std::filesystem;
using test::BmpHeaderSpec;
using test::Bytes;
using test::ExpectedImport;

constexpr ImportLimits kAmple{.decoded_budget = 1 << 28, .codec_budget = 1 << 28, .max_dimension = 65536};

Result<DecodedSource> import_bytes(const Bytes& file, const ImportLimits& limits = kAmple) {
  CancelFlag cancel;
  return test::source_of(import_bmp({.input = BufferedReader(std::make_unique<MemoryFile>(file)),
                                     .arguments = {},
                                     .limits = limits,
                                     .cancel = cancel}));
}

fs::path fixture(const std::string& name) { return test::fixture_path("bmp/" + name); }

class BmpFixture : public ::testing::TestWithParam<ExpectedImport> {};

// Every fixture imports as the independent decoders read it, or is refused with its text;
// the reader refuses the same files with that text, exit code 1 and nothing on standard output.
TEST_P(BmpFixture, ImportsAsExpected) {
  test::expect_fixture_imported("bmp", GetParam(), import_bmp);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BmpFixture, ::testing::ValuesIn(test::load_expected_imports("bmp")),
                         test::expected_import_name);

// A BMP file and a headerless DIB that do not start at the input's first byte travel
// through the reader's recognition to a package.
TEST(ImportBmp, BecomesAPackageThroughTheReader) {
  for (const char* name : {"info_24.bmp", "dib_core_4.dib"}) {
    SCOPED_TRACE(name);
    Bytes shifted(100, 0xEE);
    Bytes file = test::read_file(fixture(name));
    shifted.insert(shifted.end(), file.begin(), file.end());
    test::ProcessResult reader =
        test::run_reader(test::kAmpleReaderArguments, {.file = test::write_temp_file(shifted), .offset = 100});
    test::expect_package_reply(reader);
  }
}

// photo_inspect describes a BMP file and a headerless DIB and dumps their samples.
TEST(ImportBmp, IsDescribedByPhotoInspect) {
  for (const ExpectedImport& expected : test::load_expected_imports("bmp")) {
    if (expected.file != "dib_8.dib" && expected.file != "info_24.bmp" && expected.file != "argb32.bmp") continue;
    SCOPED_TRACE(expected.file);
    test::expect_inspected_as("bmp", expected);
  }
}

TEST(ImportBmp, ChecksTheHeaderBeforeTheDecoder) {
  struct Case {
    const char* name;
    BmpHeaderSpec spec;
    std::uint32_t max_dimension;
    std::string text;
  };
  const Case cases[] = {
      {"size 41", {.size = 41}, 65536, "Unsupported BMP information header"},
      {"width -1", {.width = -1}, 65536, "Invalid BMP width"},
      {"height -2^31", {.height = INT32_MIN}, 65536, "Invalid BMP height"},
      {"height 0", {.width = 5, .height = 0}, 65536, "This image exceeds the dimension limit"},
      {"width over the limit", {.width = 301, .height = 1}, 300, "This image exceeds the dimension limit"},
      {"12-byte header over the limit", {.size = 12, .width = 65535, .height = 1}, 65534,
       "This image exceeds the dimension limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportLimits limits = kAmple;
    limits.max_dimension = c.max_dimension;
    EXPECT_EQ(import_bytes(test::bmp_file(c.spec, {}, Bytes(64)), limits).error(), c.text);
  }
}

TEST(ImportBmp, ReadsNegativeHeightsAsRowsFromTheTop) {
  Bytes rows;
  for (std::uint8_t y = 0; y < 100; ++y) rows.insert(rows.end(), {y, y, y, 0});  // 1 pixel, padded to 4 bytes
  auto imported = import_bytes(test::bmp_file({.width = 1, .height = -100}, {}, rows));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  ASSERT_EQ(imported->height, 100u);
  std::vector<std::uint8_t> samples = test::source_samples(*imported);
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[99 * 3], 99);
}

// pixels × (bpp + 4) + 256 × width × bpp + 65536 + the profile's length must fit the codec budget.
TEST(ImportBmp, BudgetsTheDecodeWithTheProfileItHolds) {
  struct Case {
    const char* file;
    std::uint64_t width, height, bpp, profile;
  };
  for (const Case& c : {Case{"info_24.bmp", 300, 3, 3, 0}, Case{"argb32.bmp", 6, 4, 4, 0},
                        Case{"v5_embedded_profile.bmp", 4, 3, 3, 576}}) {
    SCOPED_TRACE(c.file);
    Bytes file = test::read_file(fixture(c.file));
    ImportLimits limits = kAmple;
    limits.codec_budget = c.width * c.height * (c.bpp + 4) + 256 * c.width * c.bpp + 65536 + c.profile;
    EXPECT_TRUE(import_bytes(file, limits).has_value());
    limits.codec_budget -= 1;
    EXPECT_EQ(import_bytes(file, limits).error(), "The decoded image exceeds the codec budget");
  }
}

// Pixel data that ends early fails as a read past the end of the file even when the embedded
// profile disagrees with the picture's channels: the rows are judged before the colour.
TEST(ImportBmp, FailsShortPixelDataBeforeCheckingTheProfile) {
  constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;  // "MBED"
  Bytes profile = test::read_file(test::fixture_path("icc/gray_gamma22.icc"));
  BmpHeaderSpec spec{.size = 124,
                     .width = 2,
                     .height = 2,
                     .color_space_type = kEmbeddedProfile,
                     .profile_offset = 124,
                     .profile_size = static_cast<std::uint32_t>(profile.size())};
  Bytes pixels(16, 0x80);
  EXPECT_EQ(import_bytes(test::bmp_file(spec, profile, pixels)).error(),
            "Image channels disagree with the embedded ICC profile");
  pixels.pop_back();
  EXPECT_EQ(import_bytes(test::bmp_file(spec, profile, pixels)).error(), "failed to fill whole buffer");
}

TEST(ImportBmp, RefusesTheEncodedFileOverTheCodecBudget) {
  Bytes file = test::read_file(fixture("info_24.bmp"));
  ImportLimits limits = kAmple;
  limits.codec_budget = file.size() - 1;
  EXPECT_EQ(import_bytes(file, limits).error(), "The encoded image exceeds the codec budget");
}

// A tiny file claiming 131072 × 131072 pixels is refused by the decode budget, never by
// running out of memory.
TEST(ImportBmp, RefusesAHostileHeaderWithoutTakingItsMemory) {
  std::vector<test::HostileHeader> cases;
  for (BmpHeaderSpec spec : {BmpHeaderSpec{.width = 131072, .height = 131072, .bit_count = 24},
                             BmpHeaderSpec{.width = 131072, .height = -131072, .bit_count = 32, .compression = 3,
                                           .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, }}) {
    spec.size = spec.compression == 3 ? 56 : 40;
    cases.push_back({"side_131072_" + std::to_string(spec.bit_count) + "_bits", test::bmp_file(spec, {}, Bytes(64)),
                     {"1000000000", "3000000000", "131072"}, "The decoded image exceeds the codec budget"});
  }
  for (const test::HostileHeader& hostile : cases) test::expect_refused_within_peak(hostile);
}

}  // namespace
}  // namespace quib::bmp_import_test
