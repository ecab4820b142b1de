/*
 * Parses an expected-values table from fixtures/png into ExpectedPng rows, skipping blank lines
 * and lines starting with '#'. A second field of "refused" marks a refused file; otherwise it is
 * the width and the remaining fields follow in struct order. Throws if the table cannot be opened.
 */
#include "tests/layer-photo/photo/png/expected_pngs.h"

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
      // std::stoul throws on a non-numeric width, and any missing trailing fields keep their
      // defaults.
      entry.width = static_cast<std::uint32_t>(std::stoul(second));
      fields >> entry.height >> entry.layout >> entry.sample_format >> entry.colour >> entry.resolution >>
          entry.pixels_sha256 >> entry.xmp_sha256 >> entry.matched;
    }
    cases.push_back(entry);
  }
  return cases;
}

}  // namespace quib::test
