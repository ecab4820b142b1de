// photo_inspect and the reader on the PngSuite and the PNG fixtures, as separate processes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/layer-photo/photo/png/expected_pngs.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::photo_inspect_test {
namespace {

namespace fs = std::filesystem;
using test::ExpectedPng;

using test::Inspection;
using test::inspect_photo;
using test::json_text_at;
// Shorthand for the reader arguments used by every test below.
const std::vector<std::string>& kAmpleArguments = test::kAmpleReaderArguments;

// Turns the table's colour text into JSON checks. "assumed" and "srgb" both expect the srgb
// working space, but only "assumed" expects profile_assumed to be true. "working:" and "icc:" are
// followed by the value to compare. Any other text, such as plain "icc", only requires icc_bytes
// to be present. A matched value of "-" skips the matched space check.
void expect_colour(const ExpectedPng& expected, const PackageJson& json) {
  const std::string& colour = expected.colour;
  bool assumed = colour == "assumed";
  EXPECT_EQ(json_text_at(json, {"profile_assumed"}), assumed ? "true" : "false");
  if (assumed || colour == "srgb") {
    EXPECT_EQ(json_text_at(json, {"profile", "working_space"}), "srgb");
  } else if (colour.starts_with("working:")) {
    EXPECT_EQ(json_text_at(json, {"profile", "working_space"}), colour.substr(8));
  } else if (colour.starts_with("icc:")) {
    EXPECT_EQ(json_text_at(json, {"profile", "icc_sha256"}), colour.substr(4));
  } else {
    EXPECT_NE(json_text_at(json, {"profile", "icc_bytes"}), "<missing>");
  }
  if (expected.matched != "-") {
    EXPECT_EQ(json_text_at(json, {"matched_working_space"}), expected.matched);
  }
}

void expect_inspection(const ExpectedPng& expected, const fs::path& file) {
  Inspection inspection = inspect_photo(file);
  ASSERT_EQ(inspection.process.exit_code, 0) << inspection.process.err;
  const PackageJson& json = inspection.json;
  EXPECT_EQ(json_text_at(json, {"width"}), std::to_string(expected.width));
  EXPECT_EQ(json_text_at(json, {"height"}), std::to_string(expected.height));
  EXPECT_EQ(json_text_at(json, {"layout"}), expected.layout);
  EXPECT_EQ(json_text_at(json, {"sample_format"}), expected.sample_format);
  expect_colour(expected, json);
  EXPECT_EQ(test::json_resolution_text(json), expected.resolution);
  // With no XMP the whole xmp field must read null; otherwise only its sha256 is compared with the
  // table.
  std::string xmp = expected.xmp_sha256 == "none" ? "null" : expected.xmp_sha256;
  EXPECT_EQ(expected.xmp_sha256 == "none" ? json_text_at(json, {"metadata", "xmp"}) : json_text_at(json, {"metadata", "xmp", "sha256"}), xmp);
  EXPECT_EQ(json_text_at(json, {"metadata", "iptc"}), "null");
  EXPECT_EQ(json_text_at(json, {"more_frames"}), "false");
  EXPECT_EQ(json_text_at(json, {"more_images"}), "false");
  // Tiles are 256 pixels a side, rounded up, so a 300 by 100 picture gives 2 × 1 = 2. The product
  // is taken in 64 bits.
  std::uint64_t tiles = std::uint64_t{(expected.width + 255) / 256} * ((expected.height + 255) / 256);
  EXPECT_EQ(json_text_at(json, {"tiles"}), std::to_string(tiles));
  // A .f16 file beside the fixture holds expected half-float samples, which are compared within a
  // tolerance instead of by hash.
  fs::path halves = file;
  halves.replace_extension(".f16");
  if (fs::exists(halves)) {
    test::expect_halves_near(inspection.pixels, test::read_file(halves));
  } else {
    EXPECT_EQ(test::sha256_hex(inspection.pixels), expected.pixels_sha256);
  }
}

std::string case_name(const ::testing::TestParamInfo<ExpectedPng>& info) { return test::file_case_name(info.param.file); }

class PngSuiteFile : public ::testing::TestWithParam<ExpectedPng> {};

// Every valid file is described and decoded like an independent decoder did it, and the
// reader answers it with a package; every broken file is refused by both with a text
// on standard error and nothing on standard output.
TEST_P(PngSuiteFile, IsInspectedAndReadCorrectly) {
  auto corpus = test::corpus_dir("pngsuite");
  if (!corpus) GTEST_SKIP() << "no PngSuite corpus beside the checkout";
  const ExpectedPng& expected = GetParam();
  fs::path file = *corpus / expected.file;
  test::ProcessResult reader = test::run_reader(kAmpleArguments, {.file = file});
  // A valid file must get a package from the reader and match the table when inspected. A refused
  // file must get the same one-line refusal from both processes, and not the "not available yet"
  // text.
  if (!expected.refused) {
    test::expect_package_reply(reader);
    expect_inspection(expected, file);
    return;
  }
  EXPECT_EQ(reader.exit_code, 1);
  EXPECT_TRUE(reader.out.empty());
  EXPECT_TRUE(reader.err.size() > 1 && reader.err.back() == '\n') << reader.err;
  EXPECT_EQ(reader.err.find("not available yet"), std::string::npos) << reader.err;
  Inspection inspection = inspect_photo(file);
  EXPECT_EQ(inspection.process.exit_code, 1);
  EXPECT_TRUE(inspection.process.out.empty());
  EXPECT_EQ(inspection.process.err, reader.err);
}

// The table is loaded when the suite is registered, so a missing table throws before any test
// runs.
INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteFile, ::testing::ValuesIn(test::load_expected_pngs("pngsuite_expected.tsv")),
                         case_name);

class PngFixture : public ::testing::TestWithParam<ExpectedPng> {};

TEST_P(PngFixture, IsInspectedCorrectly) {
  expect_inspection(GetParam(), test::fixture_path("png/" + GetParam().file));
}

// Every fixture row is inspected, including any row marked refused, which the table is expected
// not to hold.
INSTANTIATE_TEST_SUITE_P(Fixtures, PngFixture, ::testing::ValuesIn(test::load_expected_pngs("fixtures_expected.tsv")),
                         case_name);

TEST(PhotoInspect, KeepsTheExifBlockOfAnEXIfChunk) {
  Inspection inspection = inspect_photo(test::fixture_path("png/exif.png"));
  ASSERT_EQ(inspection.process.exit_code, 0) << inspection.process.err;
  EXPECT_NE(json_text_at(inspection.json, {"metadata", "exif", "sha256"}), "<missing>");
}

TEST(PhotoInspect, AnswersAnImportErrorLikeTheReader) {
  // With these arguments rgb16.png is refused for its dimensions, and both processes must give the
  // same text, exit code and empty output.
  std::vector<std::string> small_side = {"1000000000", "3000000000", "18"};
  Inspection inspection = inspect_photo(test::fixture_path("png/rgb16.png"), small_side);
  EXPECT_EQ(inspection.process.exit_code, 1);
  EXPECT_TRUE(inspection.process.out.empty());
  EXPECT_EQ(inspection.process.err, "This image exceeds the dimension limit\n");
  EXPECT_EQ(test::run_reader(small_side, {.file = test::fixture_path("png/rgb16.png")}).err,
            "This image exceeds the dimension limit\n");
}

}  // namespace
}  // namespace quib::photo_inspect_test
