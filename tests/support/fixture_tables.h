#pragma once

// The tables of expected values that the fixture scripts write beside an importer's fixtures
// (tests/fixtures/<format>/decoded_expected.tsv and refused_expected.tsv), and the checks that
// run a fixture through photo_inspect or the reader against its line.

#include <filesystem>
#include <string>
#include <vector>

namespace quib::test {

// One line of decoded_expected.tsv: what photo_inspect must say about a fixture that imports.
// `pixels` is the SHA-256 of the samples or "f16" (little-endian half floats in a .f16 file
// beside the fixture, compared within one step); `xmp`, `iptc` and `exif` are "none", "present"
// or the block's SHA-256; `colour` is "assumed" or "icc:" and the profile's SHA-256. A table
// without the last column has no file with more frames.
struct DecodedFixture {
  std::string file, width, height, layout, sample_format, colour, resolution, pixels, xmp, iptc, exif, matched,
      more_frames;
};

// One line of refused_expected.tsv: the exact text the reader must refuse a fixture with.
struct RefusedFixture {
  std::string file, text;
};

// The lines of a tab-separated table under tests/fixtures/<folder>/, split at the tabs; lines
// starting with # are comments.
std::vector<std::vector<std::string>> load_fixture_table(const std::string& folder, const std::string& name);

std::vector<DecodedFixture> decoded_fixtures(const std::string& folder);
std::vector<RefusedFixture> refused_fixtures(const std::string& folder);

std::filesystem::path fixture_in(const std::string& folder, const std::string& file);

// photo_inspect describes and decodes the fixture as its line says.
void expect_inspected_as(const std::string& folder, const DecodedFixture& expected);

// The reader gets past the import: it answers with a package, or with the text of the step
// that is not built yet.
void expect_imported_by_reader(const std::filesystem::path& file);

// The reader answers exit code 1, the text and a line feed on standard error and nothing on
// standard output.
void expect_refused_by_reader(const std::filesystem::path& file, const std::string& text);

}  // namespace quib::test
