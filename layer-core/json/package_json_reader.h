#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"

namespace quib {

inline constexpr std::size_t kPackageJsonMaxDepth = 127;
inline constexpr std::uint64_t kPackageJsonMaxNodes = 4'194'304;

// Reads one package text: at most `limit` bytes, arrays and objects nested at most 127
// deep, at most 4,194,304 values, no repeated object key, only finite numbers, nothing
// but whitespace after the value. Errors carry " at line L column C", except the node
// limit, which reads exactly "Package JSON exceeds the node limit".
Result<PackageJson> parse_package_metadata(std::span<const std::uint8_t> text, std::uint64_t limit);
Result<PackageJson> parse_package_metadata(std::string_view text, std::uint64_t limit);

}  // namespace quib
