/*
 * Reads the PNG expectation tables and hashes byte buffers for the tests. Each non-comment line is
 * split at whitespace; a second field of "refused" marks the file refused and leaves the other
 * fields at their defaults. Otherwise that field is the width, and the remaining fields follow in
 * a fixed order.
 */
#include "tests/layer-color/photo/png/expected_pngs.h"

#include <nettle/sha2.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/run_reader.h"

namespace quib::test {

std::vector<ExpectedPng> load_expected_pngs(const std::string& table) {
  std::ifstream in(fixture_path("png/" + table));
  if (!in) throw std::runtime_error("missing " + table);
  std::vector<ExpectedPng> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ExpectedPng entry;
    std::string second;
    fields >> entry.file >> second;
    if (second == "refused") {
      entry.refused = true;
    } else {
      // stoul throws on a second field that is neither "refused" nor a number.
      entry.width = static_cast<std::uint32_t>(std::stoul(second));
      fields >> entry.height >> entry.layout >> entry.sample_format >> entry.colour >> entry.resolution >>
          entry.pixels_sha256 >> entry.xmp_sha256 >> entry.matched;
    }
    cases.push_back(entry);
  }
  return cases;
}

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  // Each digest byte becomes two lowercase hex digits, high nibble first, giving 64 characters.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace quib::test
