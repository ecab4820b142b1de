#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/sha256_hex.h"

namespace quib::test {

// One line of an expected-values table under tests/fixtures/png/: what an independent decoder
// made of a PNG file after the PNG expansion rules, and what the file carries.
struct ExpectedPng {
  std::string file;
  bool refused = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string layout;
  std::string sample_format;
  // "assumed", "srgb", "icc", "icc:<sha256 of the profile>" or "working:<space>": where the
  // colour space comes from.
  std::string colour;
  // "none" or "x/d,y/d,unit".
  std::string resolution;
  std::string pixels_sha256;
  // "none" or the SHA-256 of the XMP packet.
  std::string xmp_sha256;
  // The working space a document would take, "none", or "-" when not known beforehand.
  std::string matched;
};

// "pngsuite_expected.tsv" or "fixtures_expected.tsv".
std::vector<ExpectedPng> load_expected_pngs(const std::string& table);

}  // namespace quib::test
