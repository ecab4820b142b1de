#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "layer-photo/photo/photo_importer.h"
#include "layer-core/raster/decoded_source.h"

namespace quib::test {

// One line of a fixture folder's expected.tsv: what an independent decoder made of the
// file, or the text the import must refuse it with.
struct ExpectedImport {
  std::string file;
  std::optional<std::string> refusal;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string layout;
  std::string sample_format;
  // "assumed" (sRGB assumed), "srgb" (sRGB declared), "working:<space>" (a declared
  // working space), "icc" (a profile) or "icc:<sha256 of the profile>".
  std::string colour;
  // "none" or "x/d,y/d,unit".
  std::string resolution;
  // SHA-256 of the samples, interleaved rows from the top, little-endian.
  std::string pixels_sha256;
  // The working space a document would take, or "none".
  std::string matched;
  // Optional last columns, for formats that carry metadata or frames: each metadata block
  // "none", "present" or the SHA-256 of its bytes, and "true" or "false" for more frames.
  // Empty when the table leaves them out; they are not checked then.
  std::string xmp;
  std::string iptc;
  std::string exif;
  std::string more_frames;
};

inline constexpr ImportLimits kAmpleLimits{.decoded_budget = 1 << 28, .codec_budget = 1 << 28,
                                          .max_dimension = 65536};

// A reader over bytes in memory.
BufferedReader memory_reader(const std::vector<std::uint8_t>& bytes);

// The importer over bytes in memory, under the limits.
Result<PhotoImport> import_with(PhotoImporter importer, const std::vector<std::uint8_t>& file,
                                const ImportLimits& limits = kAmpleLimits);

// The decoded source of an import, or its refusal.
Result<DecodedSource> source_of(Result<PhotoImport> imported);

// tests/fixtures/<folder>/expected.tsv.
std::vector<ExpectedImport> load_expected_imports(const std::string& folder);
// Its lines of files that import.
std::vector<ExpectedImport> load_accepted_imports(const std::string& folder);

// The samples of a source read back through its tiles, interleaved rows from the top.
std::vector<std::uint8_t> source_samples(const DecodedSource& source);

// Compares an imported source with its expectation.
void expect_imported_as(const ExpectedImport& expected, const DecodedSource& source);

// Compares an import's metadata blocks and frame flag with the expectation's optional columns.
void expect_photo_extras(const ExpectedImport& expected, const PhotoImport& imported);

// Imports a fixture of tests/fixtures/<folder>/ with the importer under the limits of
// kAmpleReaderArguments (tests/support/photo_inspection.h) and
// compares the result with its expectation. The reader refuses a refused file with the same
// text too: exit code 1 and nothing on standard output.
void expect_fixture_imported(const std::string& folder, const ExpectedImport& expected, PhotoImporter importer);

// Runs photo_inspect on a fixture of tests/fixtures/<folder>/ and compares its description
// and samples with the expectation.
void expect_inspected_as(const std::string& folder, const ExpectedImport& expected);

// expect_inspected_as for the named files among the folder's fixtures that import.
void expect_fixtures_inspected(const std::string& folder, std::initializer_list<std::string_view> files);

// The damaged-file sweep over every fixture of the folder that imports.
void sweep_accepted_fixtures(const std::string& folder);

// Parameters print as their file names.
void PrintTo(const ExpectedImport& expected, std::ostream* out);

// Test names after the file names.
std::string expected_import_name(const ::testing::TestParamInfo<ExpectedImport>& info);

}  // namespace quib::test
