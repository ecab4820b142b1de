/*
 * Parses a small subset of JSON into JsonTable trees: one top-level object with string keys, whose
 * values are integers or nested arrays of integers. Parser reads by recursive descent with one
 * shared position_. Each method returns std::nullopt at the first mismatch, and that abandons the
 * whole parse. flattened() then walks a finished tree depth first into one list of integers.
 */
#include "tests/hevc_decoder/support/json_tables.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace quib::hevc::test {
namespace {

class Parser {
 public:
  explicit Parser(std::string text) : text_(std::move(text)) {}

  std::optional<std::map<std::string, JsonTable>> object() {
    std::map<std::string, JsonTable> tables;
    if (!consume('{')) return std::nullopt;
    // An empty object "{}" gives an empty map.
    if (consume('}')) return tables;
    do {
      auto key = string();
      if (!key || !consume(':')) return std::nullopt;
      auto table = value();
      if (!table) return std::nullopt;
      // With a repeated key, the last value replaces the earlier ones.
      tables[*key] = std::move(*table);
    } while (consume(','));
    if (!consume('}')) return std::nullopt;
    return tables;
  }

 private:
  void skip_space() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) ++position_;
  }

  // Whitespace is skipped before every token, so spacing and newlines anywhere between tokens are
  // accepted.
  bool consume(char c) {
    skip_space();
    if (position_ < text_.size() && text_[position_] == c) {
      ++position_;
      return true;
    }
    return false;
  }

  std::optional<std::string> string() {
    if (!consume('"')) return std::nullopt;
    // There is no escape handling: a key is the raw text up to the next double quote.
    std::size_t end = text_.find('"', position_);
    if (end == std::string::npos) return std::nullopt;
    std::string result = text_.substr(position_, end - position_);
    position_ = end + 1;
    return result;
  }

  std::optional<JsonTable> value() {
    JsonTable table;
    // Array items recurse through value(), so arrays may nest to any depth; "[]" gives an empty
    // array.
    if (consume('[')) {
      table.is_array = true;
      if (consume(']')) return table;
      do {
        auto item = value();
        if (!item) return std::nullopt;
        table.items.push_back(std::move(*item));
      } while (consume(','));
      if (!consume(']')) return std::nullopt;
      return table;
    }
    skip_space();
    std::size_t start = position_;
    // Accepts an optional minus sign followed by digits only, with no fraction or exponent; "-12"
    // gives -12.
    if (position_ < text_.size() && text_[position_] == '-') ++position_;
    while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_]))) ++position_;
    // No digits consumed means the value is not an integer. Strings, true, false and null are
    // therefore rejected as values.
    if (position_ == start) return std::nullopt;
    table.number = std::stoll(text_.substr(start, position_ - start));
    return table;
  }

  std::string text_;
  std::size_t position_ = 0;
};

void flatten(const JsonTable& table, std::vector<std::int64_t>& out) {
  // Numbers are appended in document order, so [[1,2],[3]] flattens to 1, 2, 3.
  if (!table.is_array) {
    out.push_back(table.number);
    return;
  }
  for (const JsonTable& item : table.items) flatten(item, out);
}

}  // namespace

std::vector<std::int64_t> JsonTable::flattened() const {
  std::vector<std::int64_t> out;
  flatten(*this, out);
  return out;
}

std::optional<std::map<std::string, JsonTable>> read_json_tables(const std::string& path) {
  std::ifstream file(path);
  // A missing file gives std::nullopt, the same result as malformed text.
  if (!file.good()) return std::nullopt;
  return Parser(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())).object();
}

}  // namespace quib::hevc::test
