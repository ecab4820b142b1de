/*
 * Runs photo_inspect as a child process and turns what it produces into values the fixture checks
 * can compare. The JSON description is parsed from standard output. The decoded samples are read
 * back from a temporary file named by --pixels, and that file is removed after every run, whether
 * or not the tool succeeded. Half-float samples are compared on an ordered integer scale, so a
 * tolerance counts representable steps.
 */
#include "tests/support/photo_inspection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "layer-core/json/package_json_reader.h"

namespace quib::test {
namespace {

namespace fs = std::filesystem;

fs::path inspect_program() {
  // The reader is build/<dir>/quib_photo_reader/quib_photo_reader; the tools sit beside it.
  return fs::path(QUIB_READER_PATH).parent_path().parent_path() / "tools" / "photo_inspect";
}

// Sign and magnitude of a half float's bits onto one ordered integer line.
std::int32_t ordered_half(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::int32_t value = bytes[at] | bytes[at + 1] << 8;
  // Positive halves keep their bits and negatives become minus their magnitude. Neighbouring
  // values therefore differ by one, and +0 and -0 both map to 0. For example, 0x3C00 (1.0) and
  // 0x3C01 are one step apart.
  return (value & 0x8000) ? -(value & 0x7FFF) : value;
}

}  // namespace

Inspection inspect_photo(const fs::path& file, std::vector<std::string> arguments) {
  fs::path pixels = write_temp_file({}, "pixels");
  // The pixel option is placed ahead of the caller's arguments.
  arguments.insert(arguments.begin(), {"--pixels", pixels.string()});
  Inspection inspection;
  inspection.process = run_program(inspect_program().string(), arguments, {.file = file});
  // Only a zero exit is parsed and read back; on failure, json and pixels stay as
  // default-constructed.
  if (inspection.process.exit_code == 0) {
    auto parsed = parse_package_metadata(inspection.process.out, 1 << 20);
    EXPECT_TRUE(parsed.has_value()) << parsed.error();
    if (parsed) inspection.json = std::move(*parsed);
    inspection.pixels = read_file(pixels);
  }
  fs::remove(pixels);
  return inspection;
}

std::string json_text_at(const PackageJson& json, std::initializer_list<std::string_view> path) {
  const PackageJson* value = &json;
  for (std::string_view key : path) {
    value = value->find(key);
    if (!value) return "<missing>";
  }
  if (value->is_null()) return "null";
  if (const std::string* text = value->if_string()) return *text;
  if (const JsonNumber* number = value->if_number()) return std::to_string(number->as_unsigned());
  if (auto flag = value->if_bool()) return *flag ? "true" : "false";
  return "<other>";
}

std::string json_resolution_text(const PackageJson& json) {
  const PackageJson* resolution = json.find("resolution");
  if (!resolution || resolution->is_null()) return "none";
  auto ratio = [&](std::string_view axis) {
    const auto& pair = *resolution->find(axis)->if_array();
    // Each axis is a two-element array of numerator and denominator; an x of [300,1] gives
    // "300/1".
    return std::to_string(pair[0].if_number()->as_unsigned()) + "/" + std::to_string(pair[1].if_number()->as_unsigned());
  };
  return ratio("x") + "," + ratio("y") + "," + json_text_at(*resolution, {"unit"});
}

void expect_halves_near(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                        int steps) {
  // ASSERT returns on a size mismatch, so the loop never indexes past the shorter buffer.
  ASSERT_EQ(actual.size(), expected.size());
  // Each sample is two bytes, so the reported index is i / 2.
  for (std::size_t i = 0; i < actual.size(); i += 2)
    EXPECT_LE(std::abs(ordered_half(actual, i) - ordered_half(expected, i)), steps) << "sample " << i / 2;
}

}  // namespace quib::test
