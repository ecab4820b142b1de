// The JPEG fixtures through photo_inspect and the reader, as separate processes, against the
// values tools/make_jpeg_fixtures.py computed with other decoders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/damaged_file_sweep.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"
#include "tests/support/sha256_hex.h"

namespace quib::jpeg_fixture_test {
namespace {

namespace fs = std::filesystem;
using test::json_text_at;

// One tab-separated line of a table under tests/fixtures/jpeg/.
std::vector<std::vector<std::string>> load_table(const std::string& name) {
  // EXPECT_TRUE records a failure and lets the function go on; a stream that did not open reads no
  // lines, so the callers' loops then run no cases.
  std::ifstream in(test::fixture_path("jpeg/" + name));
  EXPECT_TRUE(in) << "missing " << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped, so a table can carry its own comments.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    // Splits on tabs only: "a\t\tb" gives "a", "", "b", while a trailing tab after "a" gives just
    // "a", because the final getline hits the end and adds no empty field.
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// The fields follow the columns of decoded_expected.tsv in order and stay text, since each is
// compared with the text json_text_at gives for the reply.
struct DecodedJpeg {
  std::string file, width, height, layout, sample_format, colour, resolution, pixels, xmp, iptc, exif, matched;
};

std::vector<DecodedJpeg> decoded_jpegs() {
  std::vector<DecodedJpeg> cases;
  // at() throws std::out_of_range for a row with fewer than twelve fields, so a short row fails
  // the test rather than being read past.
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
  // Two columns: the fixture name and the exact line the reader prints when it refuses that
  // fixture.
  for (const auto& f : load_table("refused_expected.tsv")) cases.push_back({f.at(0), f.at(1)});
  return cases;
}

fs::path fixture(const std::string& file) { return test::fixture_path("jpeg/" + file); }

// "null" for a block the photo must not carry, its SHA-256 or its mere presence otherwise.
void expect_block(const PackageJson& json, std::string_view block, const std::string& expected) {
  // The table's "none" expects the block to be JSON null.
  if (expected == "none") {
    EXPECT_EQ(json_text_at(json, {"metadata", block}), "null") << block;
  } else if (expected == "present") {
    // Any hash passes here; only the absent key, which json_text_at gives as "<missing>", fails.
    EXPECT_NE(json_text_at(json, {"metadata", block, "sha256"}), "<missing>") << block;
  } else {
    // Otherwise the column is the block's SHA-256 itself.
    EXPECT_EQ(json_text_at(json, {"metadata", block, "sha256"}), expected) << block;
  }
}

void expect_colour(const PackageJson& json, const std::string& colour) {
  // A colour column of "assumed" expects profile_assumed to be true; every other value expects
  // false.
  EXPECT_EQ(json_text_at(json, {"profile_assumed"}), colour == "assumed" ? "true" : "false");
  if (colour.starts_with("icc:")) {
    // substr(4) drops the "icc:" prefix, leaving the hash of the embedded profile.
    EXPECT_EQ(json_text_at(json, {"profile", "icc_sha256"}), colour.substr(4));
  } else {
    // Without an embedded profile, the photo is expected in the sRGB working space.
    EXPECT_EQ(json_text_at(json, {"profile", "working_space"}), "srgb");
  }
}

void expect_decoded_like_the_other_decoders(const DecodedJpeg& expected) {
  test::Inspection inspection = test::inspect_photo(fixture(expected.file));
  // ASSERT returns only from this helper, so a fixture that fails to inspect skips its remaining
  // checks and the loop moves on to the next one.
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
  // Every decoded fixture is expected to hold exactly one frame and one image.
  EXPECT_EQ(json_text_at(json, {"more_frames"}), "false");
  EXPECT_EQ(json_text_at(json, {"more_images"}), "false");
  // Half-float pixels are compared against a sidecar file with a tolerance instead of by hash.
  if (expected.pixels == "f16") {
    // The sidecar sits next to the fixture: "x.jpg" becomes "x.f16".
    fs::path halves = fixture(expected.file).replace_extension(".f16");
    test::expect_halves_near(inspection.pixels, test::read_file(halves));
  } else {
    // Otherwise the pixels column is the SHA-256 hex of the raw pixel bytes.
    EXPECT_EQ(test::sha256_hex(inspection.pixels), expected.pixels);
  }
}

TEST(JpegFixtures, AreDescribedAndDecodedLikeTheOtherDecoders) {
  for (const DecodedJpeg& expected : decoded_jpegs()) {
    // All fixtures run inside one test, so the trace names the fixture behind each failure.
    SCOPED_TRACE(expected.file);
    expect_decoded_like_the_other_decoders(expected);
  }
}

// The reader turns every fixture into a package.
TEST(JpegFixtures, AreImportedByTheReader) {
  for (const DecodedJpeg& expected : decoded_jpegs()) {
    SCOPED_TRACE(expected.file);
    // The reader runs as a separate process with kAmpleReaderArguments, and expect_package_reply
    // judges its reply.
    test::expect_package_reply(test::run_reader(test::kAmpleReaderArguments, {.file = fixture(expected.file)}));
  }
}

TEST(JpegFixtures, AreRefusedWithTheirTextsAndNothingOnStandardOutput) {
  for (const RefusedJpeg& refused : refused_jpegs()) {
    SCOPED_TRACE(refused.file);
    test::ProcessResult reader = test::run_reader(test::kAmpleReaderArguments, {.file = fixture(refused.file)});
    // A refusal must exit with 1, write nothing to standard output, and write exactly the table's
    // text followed by one newline to standard error.
    EXPECT_EQ(reader.exit_code, 1);
    EXPECT_TRUE(reader.out.empty());
    EXPECT_EQ(reader.err, refused.text + "\n");
  }
}

// Every fixture, cut short and with single bits flipped, through the reader's import: each copy
// is refused with one line of text or, for a flipped bit, imported.
TEST(JpegFixtures, DamagedCopiesOfTheDecodedOnesAreRefusedCleanlyOrImported) {
  for (const DecodedJpeg& decoded : decoded_jpegs()) {
    SCOPED_TRACE(decoded.file);
    test::sweep_damaged_files(test::read_file(fixture(decoded.file)));
  }
}

TEST(JpegFixtures, DamagedCopiesOfTheRefusedOnesAreRefusedCleanlyOrImported) {
  for (const RefusedJpeg& refused : refused_jpegs()) {
    SCOPED_TRACE(refused.file);
    // The refused fixtures are swept as well, so damage to a file already refused must still end
    // in a clean refusal or an import.
    test::sweep_damaged_files(test::read_file(fixture(refused.file)));
  }
}

}  // namespace
}  // namespace quib::jpeg_fixture_test
