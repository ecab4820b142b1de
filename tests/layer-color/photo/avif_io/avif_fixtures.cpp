/*
 * Loads the AVIF test fixtures. File bytes are read once per name and cached in a function-local
 * map that lives until the program ends, so the returned references stay valid. The TSV tables are
 * parsed into tab-split rows with blank and # lines skipped, and the file list merges the names
 * from the container and conversion tables.
 */
#include "tests/layer-color/photo/avif_io/avif_fixtures.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/run_reader.h"

namespace quib::test {

const std::vector<std::uint8_t>& avif_fixture(const std::string& name) {
  static std::map<std::string, std::vector<std::uint8_t>> files;
  auto found = files.find(name);
  if (found == files.end())
    found = files.emplace(name, read_file(fixture_path("avif/" + name))).first;
  return found->second;
}

std::vector<std::vector<std::string>> avif_fixture_table(const std::string& name) {
  std::ifstream in(fixture_path("avif/" + name));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::string> avif_fixture_files() {
  std::set<std::string> names;
  for (const auto& row : avif_fixture_table("container_expected.tsv")) names.insert(row[0]);
  for (const auto& row : avif_fixture_table("conversion_expected.tsv"))
    names.insert(row[0] + ".avif");
  return {names.begin(), names.end()};
}

}  // namespace quib::test
