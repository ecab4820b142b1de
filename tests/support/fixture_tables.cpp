/*
 * Reads tab-separated fixture tables and checks the reader's output against their rows.
 * load_fixture_table yields rows of cells, and decoded_fixtures and refused_fixtures map those
 * cells to fields by position. expect_inspected_as compares each field with the package JSON and
 * pixels that inspect_photo reports. The two by-reader helpers run the reader process with ample
 * arguments and check only its exit code, output and error text.
 */
#include "tests/support/fixture_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"
#include "tests/support/sha256_hex.h"

namespace quib::test {
namespace {

namespace fs = std::filesystem;

// "none" for a block the photo must not carry, its SHA-256 or its mere presence otherwise.
void expect_block(const PackageJson& json, std::string_view block, const std::string& expected) {
  // The expected cell takes three forms: "none" expects null at metadata.block, "present" only
  // requires that some sha256 exists there, and anything else is the digest itself.
  if (expected == "none") {
    EXPECT_EQ(json_text_at(json, {"metadata", block}), "null") << block;
  } else if (expected == "present") {
    EXPECT_NE(json_text_at(json, {"metadata", block, "sha256"}), "<missing>") << block;
  } else {
    EXPECT_EQ(json_text_at(json, {"metadata", block, "sha256"}), expected) << block;
  }
}

void expect_colour(const PackageJson& json, const std::string& colour) {
  // "assumed" expects profile_assumed to be true. An "icc:" cell carries the profile digest after
  // its four-character prefix, and any other value expects the srgb working space.
  EXPECT_EQ(json_text_at(json, {"profile_assumed"}), colour == "assumed" ? "true" : "false");
  if (colour.starts_with("icc:")) {
    EXPECT_EQ(json_text_at(json, {"profile", "icc_sha256"}), colour.substr(4));
  } else {
    EXPECT_EQ(json_text_at(json, {"profile", "working_space"}), "srgb");
  }
}

}  // namespace

std::vector<std::vector<std::string>> load_fixture_table(const std::string& folder, const std::string& name) {
  std::ifstream in(fixture_path(folder + "/" + name));
  // A missing table is a non-fatal failure; the loop then reads nothing and returns no rows.
  EXPECT_TRUE(in) << "missing " << folder << "/" << name;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with '#' are skipped. Cells are split on every tab, so an
    // empty cell between two tabs is kept, but getline drops an empty cell after a final tab.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

std::vector<DecodedFixture> decoded_fixtures(const std::string& folder) {
  std::vector<DecodedFixture> cases;
  // at() throws std::out_of_range for a row with fewer than 12 cells; the thirteenth cell is
  // optional and defaults to "false".
  for (const auto& f : load_fixture_table(folder, "decoded_expected.tsv"))
    cases.push_back({f.at(0), f.at(1), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6), f.at(7), f.at(8), f.at(9),
                     f.at(10), f.at(11), f.size() > 12 ? f.at(12) : "false"});
  return cases;
}

std::vector<RefusedFixture> refused_fixtures(const std::string& folder) {
  std::vector<RefusedFixture> cases;
  for (const auto& f : load_fixture_table(folder, "refused_expected.tsv")) cases.push_back({f.at(0), f.at(1)});
  return cases;
}

fs::path fixture_in(const std::string& folder, const std::string& file) { return fixture_path(folder + "/" + file); }

void expect_inspected_as(const std::string& folder, const DecodedFixture& expected) {
  Inspection inspection = inspect_photo(fixture_in(folder, expected.file));
  ASSERT_EQ(inspection.process.exit_code, 0) << inspection.process.err;
  const PackageJson& json = inspection.json;
  EXPECT_EQ(json_text_at(json, {"width"}), expected.width);
  EXPECT_EQ(json_text_at(json, {"height"}), expected.height);
  EXPECT_EQ(json_text_at(json, {"layout"}), expected.layout);
  EXPECT_EQ(json_text_at(json, {"sample_format"}), expected.sample_format);
  expect_colour(json, expected.colour);
  EXPECT_EQ(json_text_at(json, {"matched_working_space"}), expected.matched);
  EXPECT_EQ(json_resolution_text(json), expected.resolution);
  expect_block(json, "xmp", expected.xmp);
  expect_block(json, "iptc", expected.iptc);
  expect_block(json, "exif", expected.exif);
  EXPECT_EQ(json_text_at(json, {"more_frames"}), expected.more_frames);
  EXPECT_EQ(json_text_at(json, {"more_images"}), "false");
  // "f16" pixels are compared, within tolerance, with a sibling file of the same name ending in
  // .f16; any other value is the SHA-256 hex of the pixels.
  if (expected.pixels == "f16") {
    fs::path halves = fixture_in(folder, expected.file).replace_extension(".f16");
    expect_halves_near(inspection.pixels, read_file(halves));
  } else {
    EXPECT_EQ(sha256_hex(inspection.pixels), expected.pixels);
  }
}

void expect_imported_by_reader(const fs::path& file) {
  ProcessResult reader = run_reader(kAmpleReaderArguments, {.file = file});
  // A successful run only needs non-empty output, and a failed run passes only with the
  // placement-not-available text.
  if (reader.exit_code == 0) {
    EXPECT_FALSE(reader.out.empty());
  } else {
    EXPECT_EQ(reader.err, "Photo placement is not available yet\n");
  }
}

void expect_refused_by_reader(const fs::path& file, const std::string& text) {
  ProcessResult reader = run_reader(kAmpleReaderArguments, {.file = file});
  EXPECT_EQ(reader.exit_code, 1);
  EXPECT_TRUE(reader.out.empty());
  // The table's text lacks the line feed with which the reader ends its error.
  EXPECT_EQ(reader.err, text + "\n");
}

}  // namespace quib::test
