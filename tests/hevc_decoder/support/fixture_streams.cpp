/*
 * Loads the HEVC fixture set from the directory named at build time by QUIB_FIXTURES_DIR. A
 * tab-separated manifest becomes FixtureStream records, and each record's name selects its .hevc
 * file. Missing files and malformed lines are reported as non-fatal gtest failures, so a test goes
 * on with whatever was read.
 */
#include "tests/hevc_decoder/support/fixture_streams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace quib::hevc::test {
namespace {

const std::string kDirectory = std::string(QUIB_FIXTURES_DIR) + "/hevc/";

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  return fields;
}

// std::stoul throws on text that does not start with a number.
std::uint32_t number(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text)); }

}  // namespace

std::vector<FixtureStream> read_fixture_manifest() {
  std::ifstream file(kDirectory + "manifest.tsv");
  EXPECT_TRUE(file.good()) << "missing " << kDirectory << "manifest.tsv";
  std::vector<FixtureStream> streams;
  std::string line;
  while (std::getline(file, line)) {
    // Skips blank lines, lines starting with '#', and the header row that begins with "name" and a
    // tab.
    if (line.empty() || line[0] == '#' || line.starts_with("name\t")) continue;
    auto f = split_tabs(line);
    // Exactly 20 fields are required, one for each FixtureStream member in declaration order;
    // other lines are reported and skipped.
    if (f.size() != 20) {
      ADD_FAILURE() << "manifest line with " << f.size() << " fields: " << line;
      continue;
    }
    // Fields 14 and 18 are true only for the text "1". Field 17 is parsed with stoi, so first_poc
    // may be negative.
    streams.push_back({f[0], f[1], number(f[2]), number(f[3]), number(f[4]), number(f[5]), number(f[6]),
                       number(f[7]), number(f[8]), number(f[9]), number(f[10]), number(f[11]), f[12],
                       number(f[13]), f[14] == "1", number(f[15]), f[16], std::stoi(f[17]), f[18] == "1", f[19]});
  }
  return streams;
}

std::vector<std::uint8_t> read_fixture_stream(const FixtureStream& stream) {
  std::ifstream file(kDirectory + stream.name + ".hevc", std::ios::binary);
  EXPECT_TRUE(file.good()) << "missing fixture " << stream.name;
  // When the file is missing, the failure is recorded and an empty vector comes back.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string read_fixture_text(const std::string& name) {
  std::ifstream file(kDirectory + name);
  EXPECT_TRUE(file.good()) << "missing fixture " << name;
  // As with streams, a missing file yields an empty string after the recorded failure.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace quib::hevc::test
