// photo_inspect: imports a photo the way the reader does and describes the result.
//
//   photo_inspect [--pixels FILE] MAX_DECODED_BYTES CODEC_MEMORY_BUDGET MAX_DIMENSION < photo
//
// Prints one JSON object on standard output: size, channel layout, sample format, profile,
// the working space a document would take, resolution, metadata blocks, the frame and image
// flags and the tile count. With --pixels it also writes the decoded samples, read back
// through the tiles, interleaved row by row and little-endian. An import error goes to
// standard error as the reader would print it, with exit code 1.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layer-photo/photo/working_space_match.h"
#include "layer-core/base/sha256.h"
#include "layer-core/io/owned_file.h"
#include "layer-core/json/package_json.h"
#include "layer-core/json/package_json_writer.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/stored_tile_read.h"
#include "quib_photo_reader/driver/arguments.h"
#include "quib_photo_reader/driver/error_reply.h"
#include "quib_photo_reader/driver/import_from_input.h"

namespace quib {
namespace {

constexpr int kStandardInput = 0;

// Collected from the command line by parse_options; the pixels path is set only when "--pixels" is
// followed by another argument.
struct Options {
  std::optional<std::string> pixels_path;
  std::vector<std::string_view> reader_arguments;
};

// Walks the arguments in order and pulls out "--pixels FILE" wherever it appears, passing every
// other argument through unchanged and in order to the reader's own parser. A trailing "--pixels"
// with no file after it is passed on as an ordinary reader argument; a repeated "--pixels" keeps
// the last file.
Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--pixels" && i + 1 < argc) {
      options.pixels_path = argv[++i];
    } else {
      options.reader_arguments.push_back(argument);
    }
  }
  return options;
}

// The reader's own steps from the input to the import.
Result<PhotoImport> import_standard_input(const PhotoDecoderArguments& arguments) {
  CancelFlag cancel;
  // The cancel flag is local and nothing here sets it, so the import runs until it finishes or
  // fails.
  return import_from_input(BufferedReader(std::make_unique<OwnedFile>(kStandardInput)), arguments, cancel);
}

// Hashes the whole span and spells each digest byte as two lowercase hex digits, high nibble
// first; a byte of 0xA5 becomes "a5".
std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  Sha256 sha;
  sha.update(bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : sha.finish()) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

PackageJson text(std::string_view value) { return PackageJson::text(std::string(value)); }
PackageJson count(std::uint64_t value) { return PackageJson::unsigned_integer(value); }

// A missing block becomes a default-constructed value, so the key still appears in the output; a
// present block is reported only by its length and hash, never its contents.
PackageJson block_json(const std::optional<ContentRef>& block) {
  if (!block) return PackageJson();
  const std::vector<std::uint8_t>& bytes = *block->content->bytes();
  return PackageJson::object({{"bytes", count(bytes.size())}, {"sha256", text(sha256_hex(bytes))}});
}

PackageJson profile_json(const ColorDescription& description) {
  // Without an embedded ICC profile the description names its working space; with one, only the
  // profile's length and hash are given.
  if (!description.icc_profile) return PackageJson::object({{"working_space", text(working_space_name(description.working_space))}});
  const std::vector<std::uint8_t>& bytes = *description.icc_profile->content->bytes();
  return PackageJson::object({{"icc_bytes", count(bytes.size())}, {"icc_sha256", text(sha256_hex(bytes))}});
}

std::string_view unit_name(ResolutionUnit unit) {
  switch (unit) {
    case ResolutionUnit::PerInch: return "inch";
    case ResolutionUnit::PerCentimetre: return "centimetre";
    case ResolutionUnit::PerMetre: return "metre";
    case ResolutionUnit::None: break;
  }
  // ResolutionUnit::None, and any value the switch does not list, map to "none".
  return "none";
}

PackageJson resolution_json(const ImageResolution& resolution) {
  // A unitless resolution is left out as a default value instead of an object. Otherwise each axis
  // stays a numerator and denominator pair, undivided, so nothing is rounded and a zero
  // denominator is printed as it is.
  if (resolution.unit == ResolutionUnit::None) return PackageJson();
  auto ratio = [](std::uint32_t numerator, std::uint32_t denominator) {
    return PackageJson::array({count(numerator), count(denominator)});
  };
  return PackageJson::object({{"x", ratio(resolution.x_numerator, resolution.x_denominator)},
                              {"y", ratio(resolution.y_numerator, resolution.y_denominator)},
                              {"unit", text(unit_name(resolution.unit))}});
}

// Gathers the decoded size, colour description, working-space match, metadata and frame flags into
// one JSON object; when no working space matched, the value is the text "none".
PackageJson describe(const PhotoImport& imported, std::optional<WorkingSpace> matched) {
  const DecodedSource& source = imported.decoded_source;
  const ColorDescription& description = source.description;
  const PhotoMetadata& metadata = imported.photo_metadata;
  return PackageJson::object({
      {"width", count(source.width)},
      {"height", count(source.height)},
      {"layout", text(channel_layout_name(description.layout))},
      {"sample_format", text(sample_format_name(description.sample_format))},
      {"profile", profile_json(description)},
      {"profile_assumed", PackageJson::boolean(description.profile_assumed)},
      {"matched_working_space", text(matched ? working_space_name(*matched) : "none")},
      {"resolution", resolution_json(source.resolution)},
      {"metadata", PackageJson::object({{"exif", block_json(metadata.exif)},
                                        {"xmp", block_json(metadata.xmp)},
                                        {"iptc", block_json(metadata.iptc)}})},
      {"more_frames", PackageJson::boolean(imported.more_frames)},
      {"more_images", PackageJson::boolean(imported.more_images)},
      {"tiles", count(source.tiles.size())},
  });
}

// The samples of one band of tiles, as rows of the whole width.
Result<std::vector<std::uint8_t>> band_samples(const DecodedSource& source, std::uint32_t tile_row,
                                               std::size_t bytes_per_pixel) {
  // Only the last band can be short. With a height of 600 and a tile side of 256, band 2 gets 600
  // - 512 = 88 rows. The caller only asks for bands that start inside the image, so the
  // subtraction cannot wrap.
  std::uint32_t rows = std::min(kTileSide, source.height - tile_row * kTileSide);
  std::size_t stride = source.width * bytes_per_pixel;
  std::vector<std::uint8_t> band(stride * rows);
  for (std::uint32_t column = 0; column * kTileSide < source.width; ++column) {
    auto tile = source.tiles.find(TilePosition{column, tile_row});
    // A missing tile fails the whole band, not just its column.
    if (tile == source.tiles.end()) return fail("Incomplete source tiles");
    std::vector<std::uint8_t> samples = TRY(read_stored_tile(*tile->second));
    // Stored tiles are read at a full tile-side stride, so at the right edge only the pixels
    // inside the image are copied. With a width of 300 and a tile side of 256, column 1 copies 44
    // pixels of each row.
    std::size_t span = std::min(kTileSide, source.width - column * kTileSide) * bytes_per_pixel;
    for (std::uint32_t y = 0; y < rows; ++y)
      std::copy_n(samples.begin() + std::ptrdiff_t(y * kTileSide * bytes_per_pixel), span,
                  band.begin() + std::ptrdiff_t(y * stride + column * kTileSide * bytes_per_pixel));
  }
  return band;
}

Status write_pixels(const DecodedSource& source, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return fail("Cannot write " + path);
  // Bytes per pixel is the channel count times the sample size, which gives the tile and band
  // strides.
  std::size_t bytes_per_pixel =
      channel_count(source.description.layout) * sample_bytes(source.description.sample_format);
  for (std::uint32_t tile_row = 0; tile_row * kTileSide < source.height; ++tile_row) {
    // Bands are written top to bottom, so the file holds whole-width rows in image order. If a
    // band fails, the bands before it stay in the file.
    std::vector<std::uint8_t> band = TRY(band_samples(source, tile_row, bytes_per_pixel));
    out.write(reinterpret_cast<const char*>(band.data()), static_cast<std::streamsize>(band.size()));
  }
  if (!out.flush()) return fail("Cannot write " + path);
  return {};
}

Status inspect(const Options& options) {
  // Each step stops at its first failure. The pixels are written before the JSON, so a failed
  // pixel write prints no description.
  PhotoDecoderArguments arguments = TRY(parse_arguments(options.reader_arguments));
  PhotoImport imported = TRY(import_standard_input(arguments));
  std::optional<WorkingSpace> matched = TRY(match_working_space(imported.decoded_source.description));
  if (options.pixels_path) TRY(write_pixels(imported.decoded_source, *options.pixels_path));
  std::vector<std::uint8_t> json = write_package_json(describe(imported, matched));
  json.push_back('\n');
  std::fwrite(json.data(), 1, json.size(), stdout);
  return {};
}

}  // namespace
}  // namespace quib

int main(int argc, char** argv) {
  quib::Status outcome = quib::inspect(quib::parse_options(argc, argv));
  if (!outcome) quib::reply_error(outcome.error());
  return 0;
}
