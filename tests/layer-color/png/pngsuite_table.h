#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quib::test {

// One line of tests/fixtures/png/pngsuite_expected.tsv: what an independent decoder made of
// a PngSuite file after the PNG expansion rules.
struct PngSuiteCase {
  std::string file;
  bool refused = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string layout;
  std::string sample_format;
  // "assumed", "srgb", "icc" or "cicp": where the colour space comes from.
  std::string colour;
  // "none" or "x/1,y/1,metre".
  std::string resolution;
  std::string pixels_sha256;
};

std::vector<PngSuiteCase> load_pngsuite_table();

// SHA-256 as lowercase hex.
std::string sha256_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace quib::test
