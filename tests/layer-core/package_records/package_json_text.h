#pragma once

#include <string>
#include <vector>

#include "layer-core/json/package_json_writer.h"

namespace quib::testing {

// The compact text a value is written as.
inline std::string json_text(const PackageJson& value) {
  const std::vector<std::uint8_t> bytes = write_package_json(value);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace quib::testing
