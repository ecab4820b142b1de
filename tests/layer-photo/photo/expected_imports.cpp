/*
 * Loads per-folder expected.tsv tables that describe how each fixture photo should import, and
 * checks importer results, the inspect tool's JSON and the reader process against them. parse_line
 * turns each line into an ExpectedImport, which is either a refusal with its error text or an
 * accepted import with dimensions, layout, sample format, colour, resolution, pixel hash, matched
 * working space and optional extras. Decoded pixels are compared by reassembling the stored tiles
 * into one row-major buffer and hashing it with SHA-256. Helpers filter the table to accepted
 * fixtures for inspection and damaged-file sweeps.
 */
#include "tests/layer-photo/photo/expected_imports.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "layer-photo/photo/working_space_match.h"
#include "tests/support/memory_file.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/stored_tile_read.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"
#include "tests/support/sha256_hex.h"

namespace quib::test {
namespace {

// The file name and the second field are split on tabs. When the second field reads "refused", the
// rest of the line is the error text. Otherwise the second field is the width and the remaining
// fields are read on whitespace. The four trailing extras may be absent, which leaves them empty,
// and the checks skip empty fields.
ExpectedImport parse_line(const std::string& line) {
  std::istringstream fields(line);
  ExpectedImport entry;
  std::string second;
  std::getline(fields, entry.file, '\t');
  std::getline(fields, second, '\t');
  if (second == "refused") {
    entry.refusal.emplace();
    std::getline(fields, *entry.refusal);
    return entry;
  }
  // stoul throws on a non-numeric width, so a malformed table line stops the test.
  entry.width = static_cast<std::uint32_t>(std::stoul(second));
  fields >> entry.height >> entry.layout >> entry.sample_format >> entry.colour >> entry.resolution >>
      entry.pixels_sha256 >> entry.matched;
  fields >> entry.xmp >> entry.iptc >> entry.exif >> entry.more_frames;
  return entry;
}

// None, and any value outside the three named units, reads as "none".
std::string_view unit_name(ResolutionUnit unit) {
  switch (unit) {
    case ResolutionUnit::PerInch: return "inch";
    case ResolutionUnit::PerCentimetre: return "centimetre";
    case ResolutionUnit::PerMetre: return "metre";
    case ResolutionUnit::None: break;
  }
  return "none";
}

// For example, 72/1 by 72/1 per inch gives "72/1,72/1,inch". A None unit gives "none" whatever the
// numbers are.
std::string resolution_text(const ImageResolution& resolution) {
  if (resolution.unit == ResolutionUnit::None) return "none";
  std::ostringstream text;
  text << resolution.x_numerator << '/' << resolution.x_denominator << ',' << resolution.y_numerator << '/'
       << resolution.y_denominator << ',' << unit_name(resolution.unit);
  return text.str();
}

// "icc" requires an embedded profile that is not assumed, and "icc:<hash>" also compares the
// SHA-256 of the profile bytes. Any other value requires no profile. "assumed" requires
// profile_assumed to be set, and "working:<name>" names the working space, which is srgb
// otherwise. substr(4) skips "icc:" and substr(8) skips "working:".
void expect_colour(const std::string& colour, const ColorDescription& description) {
  if (colour.starts_with("icc")) {
    ASSERT_TRUE(description.icc_profile.has_value());
    EXPECT_FALSE(description.profile_assumed);
    if (colour.starts_with("icc:")) {
      EXPECT_EQ(sha256_hex(*description.icc_profile->content->bytes()), colour.substr(4));
    }
    return;
  }
  EXPECT_FALSE(description.icc_profile.has_value());
  EXPECT_EQ(description.profile_assumed, colour == "assumed");
  std::string space = colour.starts_with("working:") ? colour.substr(8) : "srgb";
  EXPECT_EQ(working_space_name(description.working_space), space);
}

// An empty expectation skips the check. "none" requires the block to be absent and "present"
// requires it to exist. Any other text is the hex SHA-256 of the block's bytes.
void expect_block(std::string_view name, const std::string& expected, const std::optional<ContentRef>& block) {
  if (expected.empty()) return;
  SCOPED_TRACE(name);
  if (expected == "none") {
    EXPECT_FALSE(block.has_value());
  } else if (expected == "present") {
    EXPECT_TRUE(block.has_value());
  } else {
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(sha256_hex(*block->content->bytes()), expected);
  }
}

}  // namespace

// Wraps the bytes in a MemoryFile behind a BufferedReader.
BufferedReader memory_reader(const std::vector<std::uint8_t>& bytes) {
  return BufferedReader(std::make_unique<MemoryFile>(bytes));
}

// Runs the importer with empty decoder arguments, the given limits and a fresh cancel flag that
// nothing sets.
Result<PhotoImport> import_with(PhotoImporter importer, const std::vector<std::uint8_t>& file,
                                const ImportLimits& limits) {
  CancelFlag cancel;
  return importer({.input = memory_reader(file), .arguments = {}, .limits = limits, .cancel = cancel});
}

// Keeps only the decoded source, and passes an import error through unchanged.
Result<DecodedSource> source_of(Result<PhotoImport> imported) {
  if (!imported) return fail(std::move(imported).error());
  return std::move(imported->decoded_source);
}

// A missing table throws so that the test fails loudly. Blank lines and lines starting with '#'
// are skipped.
std::vector<ExpectedImport> load_expected_imports(const std::string& folder) {
  std::ifstream in(fixture_path(folder + "/expected.tsv"));
  if (!in) throw std::runtime_error("missing " + folder + "/expected.tsv");
  std::vector<ExpectedImport> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') cases.push_back(parse_line(line));
  }
  return cases;
}

// Leaves only the fixtures expected to import, dropping every refusal.
std::vector<ExpectedImport> load_accepted_imports(const std::string& folder) {
  std::vector<ExpectedImport> accepted = load_expected_imports(folder);
  std::erase_if(accepted, [](const ExpectedImport& entry) { return entry.refusal.has_value(); });
  return accepted;
}

// Each stored tile is kTileSide pixels wide in every row, even at the right edge, so its source
// offset uses kTileSide * bpp. Only span bytes are copied, clipped at the image's right edge, and
// rows past the image height are skipped.
std::vector<std::uint8_t> source_samples(const DecodedSource& source) {
  std::size_t bpp = source_bytes_per_pixel(source.description);
  std::size_t stride = source.width * bpp;
  std::vector<std::uint8_t> samples(stride * source.height);
  for (const auto& [position, tile] : source.tiles) {
    std::vector<std::uint8_t> stored = read_stored_tile(*tile).value();
    std::uint32_t x0 = position.column * kTileSide, y0 = position.row * kTileSide;
    std::size_t span = std::min(kTileSide, source.width - x0) * bpp;
    for (std::uint32_t y = 0; y < kTileSide && y0 + y < source.height; ++y)
      std::copy_n(stored.begin() + std::ptrdiff_t(y * kTileSide * bpp), span,
                  samples.begin() + std::ptrdiff_t((y0 + y) * stride + x0 * bpp));
  }
  return samples;
}

void expect_imported_as(const ExpectedImport& expected, const DecodedSource& source) {
  EXPECT_EQ(source.width, expected.width);
  EXPECT_EQ(source.height, expected.height);
  EXPECT_EQ(channel_layout_name(source.description.layout), expected.layout);
  EXPECT_EQ(sample_format_name(source.description.sample_format), expected.sample_format);
  expect_colour(expected.colour, source.description);
  EXPECT_EQ(resolution_text(source.resolution), expected.resolution);
  EXPECT_EQ(sha256_hex(source_samples(source)), expected.pixels_sha256);
  // A matching error fails the test, and a successful match with no space compares as "none".
  auto matched = match_working_space(source.description);
  ASSERT_TRUE(matched.has_value()) << matched.error();
  EXPECT_EQ(*matched ? std::string(working_space_name(**matched)) : "none", expected.matched);
}

void expect_photo_extras(const ExpectedImport& expected, const PhotoImport& imported) {
  expect_block("xmp", expected.xmp, imported.photo_metadata.xmp);
  expect_block("iptc", expected.iptc, imported.photo_metadata.iptc);
  expect_block("exif", expected.exif, imported.photo_metadata.exif);
  if (!expected.more_frames.empty()) {
    EXPECT_EQ(imported.more_frames ? "true" : "false", expected.more_frames);
  }
  // None of these fixtures may report more images.
  EXPECT_FALSE(imported.more_images);
}

// The decoder arguments set generous limits. A refused fixture must also make the reader process
// exit with 1, print nothing on stdout and write the same refusal plus a newline to stderr.
void expect_fixture_imported(const std::string& folder, const ExpectedImport& expected, PhotoImporter importer) {
  std::filesystem::path file = fixture_path(folder + "/" + expected.file);
  PhotoDecoderArguments arguments{.max_decoded_bytes = 1000000000, .codec_memory_budget = 3000000000,
                                  .max_dimension = 65536};
  CancelFlag cancel;
  Result<PhotoImport> imported = importer({.input = BufferedReader(std::make_unique<MemoryFile>(read_file(file))),
                                           .arguments = arguments,
                                           .limits = import_limits_from_arguments(arguments),
                                           .cancel = cancel});
  if (!expected.refusal) {
    ASSERT_TRUE(imported.has_value()) << imported.error();
    expect_imported_as(expected, imported->decoded_source);
    expect_photo_extras(expected, *imported);
    return;
  }
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(imported.error(), *expected.refusal);
  ProcessResult reader = run_reader(kAmpleReaderArguments, {.file = file});
  EXPECT_EQ(reader.exit_code, 1);
  EXPECT_TRUE(reader.out.empty());
  EXPECT_EQ(reader.err, *expected.refusal + "\n");
}

// Runs the inspect tool on the fixture and compares its JSON fields and pixel hash with the table.
void expect_inspected_as(const std::string& folder, const ExpectedImport& expected) {
  Inspection inspection = inspect_photo(fixture_path(folder + "/" + expected.file));
  ASSERT_EQ(inspection.process.exit_code, 0) << inspection.process.err;
  const PackageJson& json = inspection.json;
  EXPECT_EQ(json_text_at(json, {"width"}), std::to_string(expected.width));
  EXPECT_EQ(json_text_at(json, {"height"}), std::to_string(expected.height));
  EXPECT_EQ(json_text_at(json, {"layout"}), expected.layout);
  EXPECT_EQ(json_text_at(json, {"sample_format"}), expected.sample_format);
  EXPECT_EQ(json_text_at(json, {"matched_working_space"}), expected.matched);
  EXPECT_EQ(json_resolution_text(json), expected.resolution);
  EXPECT_EQ(sha256_hex(inspection.pixels), expected.pixels_sha256);
}

// Only the named accepted fixtures are inspected. The final count fails when a name matches none
// of them.
void expect_fixtures_inspected(const std::string& folder, std::initializer_list<std::string_view> files) {
  std::size_t inspected = 0;
  for (const ExpectedImport& expected : load_accepted_imports(folder)) {
    if (std::ranges::find(files, expected.file) == files.end()) continue;
    SCOPED_TRACE(expected.file);
    expect_inspected_as(folder, expected);
    ++inspected;
  }
  EXPECT_EQ(inspected, files.size()) << "a named file is not among the fixtures that import";
}

// Feeds each accepted fixture's bytes to sweep_damaged_files.
void sweep_accepted_fixtures(const std::string& folder) {
  for (const ExpectedImport& expected : load_accepted_imports(folder)) {
    SCOPED_TRACE(expected.file);
    sweep_damaged_files(read_file(fixture_path(folder + "/" + expected.file)));
  }
}

// Makes gtest print a parameter as its file name.
void PrintTo(const ExpectedImport& expected, std::ostream* out) { *out << expected.file; }

// Builds each parameterised test's name from its fixture file name.
std::string expected_import_name(const ::testing::TestParamInfo<ExpectedImport>& info) {
  return file_case_name(info.param.file);
}

}  // namespace quib::test
