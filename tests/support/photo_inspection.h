#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "layer-core/json/package_json.h"
#include "tests/support/run_reader.h"

namespace quib::test {

// Arguments under which every fixture decodes.
inline const std::vector<std::string> kAmpleReaderArguments = {"1000000000", "3000000000", "65536"};

// What photo_inspect said about one file: the process, its JSON description and the decoded
// samples (both empty when it failed).
struct Inspection {
  ProcessResult process;
  PackageJson json;
  std::vector<std::uint8_t> pixels;
};

// Runs the photo describing tool on a file with --pixels.
Inspection inspect_photo(const std::filesystem::path& file,
                         std::vector<std::string> arguments = kAmpleReaderArguments);

// The value at a path of keys as text: strings as they are, numbers in decimal, booleans and
// null by name; "<missing>" when a key is absent.
std::string json_text_at(const PackageJson& json, std::initializer_list<std::string_view> path);

// "none" or "x/d,y/d,unit".
std::string json_resolution_text(const PackageJson& json);

// Little-endian half floats compared one by one within `steps` of the half-float grid.
void expect_halves_near(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                        int steps = 1);

}  // namespace quib::test
