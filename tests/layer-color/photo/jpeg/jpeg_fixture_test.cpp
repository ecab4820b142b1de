// The JPEG fixtures through photo_inspect and the reader, as separate processes, against the
// values tools/make_jpeg_fixtures.py computed with other decoders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sha256_hex.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib {
namespace {

namespace fs = std::filesystem;
using test::json_text_at;

// One tab-separated line of a table under tests/fixtures/jpeg/.
std::vector<std::vector<std::string>> load_table(const std::string& name) {
  // When the file is missing, the loop reads nothing and an empty table follows the failed
  // expectation.
  std::ifstream in(test::fixture_path("jpeg/" + name));
  EXPECT_TRUE(in) << "missing " << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are skipped; other lines are split at tabs, keeping
    // empty fields between adjacent tabs but dropping a trailing empty one.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// One row of decoded_expected.tsv: twelve columns in this order, kept as text and compared with
// the JSON's text.
struct DecodedJpeg {
  std::string file, width, height, layout, sample_format, colour, resolution, pixels, xmp, iptc, exif, matched;
};

std::vector<DecodedJpeg> decoded_jpegs() {
  std::vector<DecodedJpeg> cases;
  // A row with fewer than twelve fields makes at() throw while the suites are being built.
  for (const auto& f : load_table("decoded_expected.tsv"))
    cases.push_back({f.at(0), f.at(1), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6), f.at(7), f.at(8), f.at(9),
                     f.at(10), f.at(11)});
  return cases;
}

struct RefusedJpeg {
  std::string file;
  std::string text;
};

std::vector<RefusedJpeg> refused_jpegs() {
  std::vector<RefusedJpeg> cases;
  for (const auto& f : load_table("refused_expected.tsv")) cases.push_back({f.at(0), f.at(1)});
  return cases;
}

template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  return test::file_case_name(info.param.file);
}

fs::path fixture(const std::string& file) { return test::fixture_path("jpeg/" + file); }

// "null" for a block the photo must not carry, its SHA-256 or its mere presence otherwise.
void expect_block(const PackageJson& json, std::string_view block, const std::string& expected) {
  // "none" expects a null block, "present" any digest, and any other value that exact SHA-256.
  if (expected == "none") {
    EXPECT_EQ(json_text_at(json, {"metadata", block}), "null") << block;
  } else if (expected == "present") {
    EXPECT_NE(json_text_at(json, {"metadata", block, "sha256"}), "<missing>") << block;
  } else {
    EXPECT_EQ(json_text_at(json, {"metadata", block, "sha256"}), expected) << block;
  }
}

// "assumed" expects profile_assumed true; "icc:" compares the rest after the four-character prefix
// with icc_sha256; any value without that prefix, "assumed" included, expects the srgb working
// space.
void expect_colour(const PackageJson& json, const std::string& colour) {
  EXPECT_EQ(json_text_at(json, {"profile_assumed"}), colour == "assumed" ? "true" : "false");
  if (colour.starts_with("icc:")) {
    EXPECT_EQ(json_text_at(json, {"profile", "icc_sha256"}), colour.substr(4));
  } else {
    EXPECT_EQ(json_text_at(json, {"profile", "working_space"}), "srgb");
  }
}

class DecodedJpegFixture : public testing::TestWithParam<DecodedJpeg> {};

TEST_P(DecodedJpegFixture, IsDescribedAndDecodedLikeTheOtherDecoders) {
  const DecodedJpeg& expected = GetParam();
  test::Inspection inspection = test::inspect_photo(fixture(expected.file));
  // Without a zero exit the JSON cannot be checked, so the test stops and prints the standard
  // error text.
  ASSERT_EQ(inspection.process.exit_code, 0) << inspection.process.err;
  const PackageJson& json = inspection.json;
  EXPECT_EQ(json_text_at(json, {"width"}), expected.width);
  EXPECT_EQ(json_text_at(json, {"height"}), expected.height);
  EXPECT_EQ(json_text_at(json, {"layout"}), expected.layout);
  EXPECT_EQ(json_text_at(json, {"sample_format"}), expected.sample_format);
  expect_colour(json, expected.colour);
  EXPECT_EQ(json_text_at(json, {"matched_working_space"}), expected.matched);
  EXPECT_EQ(test::json_resolution_text(json), expected.resolution);
  expect_block(json, "xmp", expected.xmp);
  expect_block(json, "iptc", expected.iptc);
  expect_block(json, "exif", expected.exif);
  // Each decoded fixture holds exactly one frame and one image.
  EXPECT_EQ(json_text_at(json, {"more_frames"}), "false");
  EXPECT_EQ(json_text_at(json, {"more_images"}), "false");
  // "f16" means the expected samples sit in a file beside the fixture, compared as near; any other
  // value is the SHA-256 of the exact pixel bytes.
  if (expected.pixels == "f16") {
    // e.g. gray.jpg becomes gray.f16.
    fs::path halves = fixture(expected.file).replace_extension(".f16");
    test::expect_halves_near(inspection.pixels, test::read_file(halves));
  } else {
    EXPECT_EQ(test::sha256_hex(inspection.pixels), expected.pixels);
  }
}

// The reader gets past the import: it answers with a package, or with the text of the step
// that is not built yet.
TEST_P(DecodedJpegFixture, IsImportedByTheReader) {
  test::ProcessResult reader = test::run_reader(test::kAmpleReaderArguments, {.file = fixture(GetParam().file)});
  if (reader.exit_code == 0) {
    EXPECT_FALSE(reader.out.empty());
  } else {
    EXPECT_EQ(reader.err, "Photo placement is not available yet\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodedJpegFixture, testing::ValuesIn(decoded_jpegs()), case_name<DecodedJpeg>);

class RefusedJpegFixture : public testing::TestWithParam<RefusedJpeg> {};

TEST_P(RefusedJpegFixture, IsRefusedWithItsTextAndNothingOnStandardOutput) {
  test::ProcessResult reader = test::run_reader(test::kAmpleReaderArguments, {.file = fixture(GetParam().file)});
  // A refusal exits with 1, writes nothing to standard output and exactly the table's text and a
  // newline to standard error.
  EXPECT_EQ(reader.exit_code, 1);
  EXPECT_TRUE(reader.out.empty());
  EXPECT_EQ(reader.err, GetParam().text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RefusedJpegFixture, testing::ValuesIn(refused_jpegs()), case_name<RefusedJpeg>);

// Every fixture, cut short and with single bits flipped, through the reader's import: each copy
// is refused with one line of text or, for a flipped bit, imported.
class DamagedJpegFixture : public testing::TestWithParam<std::string> {};

TEST_P(DamagedJpegFixture, IsRefusedCleanlyOrImported) {
  test::sweep_damaged_files(test::read_file(fixture(GetParam())));
}

// Decoded and refused fixtures both go through the damage sweep.
std::vector<std::string> every_fixture() {
  std::vector<std::string> files;
  for (const DecodedJpeg& decoded : decoded_jpegs()) files.push_back(decoded.file);
  for (const RefusedJpeg& refused : refused_jpegs()) files.push_back(refused.file);
  return files;
}

// Named from the file through file_case_name, like the other two suites.
INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedJpegFixture, testing::ValuesIn(every_fixture()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return test::file_case_name(info.param);
                         });

}  // namespace
}  // namespace quib
