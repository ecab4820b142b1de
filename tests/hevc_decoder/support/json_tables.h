#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quib::hevc::test {

// A value of a JSON file of integer tables: a number or an array of values.
struct JsonTable {
  std::int64_t number = 0;
  std::vector<JsonTable> items;
  bool is_array = false;

  // The integers of the table in index order, outermost index first.
  std::vector<std::int64_t> flattened() const;
};

// Reads a JSON object whose values are integers or nested arrays of integers; nothing
// when the file is absent or does not have that shape.
std::optional<std::map<std::string, JsonTable>> read_json_tables(const std::string& path);

}  // namespace quib::hevc::test
