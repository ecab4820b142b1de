#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "layer-core/base/result.h"

namespace quib {

// A random version-4 UUID naming an authored object, resource or drawing. Ordered as one
// big-endian 128-bit number.
struct AuthoredIdentity {
  std::array<std::uint8_t, 16> bytes{};

  auto operator<=>(const AuthoredIdentity&) const = default;
  // 32 lowercase hex digits.
  std::string hex() const;
  // The same digits without an allocation.
  std::array<char, 32> hex_digits() const;
};

// 16 bytes from the system random source made a version-4 UUID. Stops the process when
// the random source fails.
AuthoredIdentity new_random_identity();

inline constexpr char kInvalidPortableIdentity[] = "Invalid portable identity";
// An identity that names both an authored object and a package resource.
inline constexpr char kIdentitiesOverlap[] = "Object and resource identities overlap";

// The identity written as exactly 32 lowercase hex digits (the text hex() gives); nothing
// is trimmed or case-folded, and any 16 bytes are accepted.
Result<AuthoredIdentity> parse_identity(std::string_view text);

}  // namespace quib
