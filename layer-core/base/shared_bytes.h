#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quib {

// An immutable byte buffer shared by reference counting and never copied to be shared.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

}  // namespace quib
