#pragma once

#include <concepts>
#include <limits>
#include <optional>
#include <string>

#include "layer-core/base/result.h"

namespace quib {

// Size arithmetic that never wraps: the checked forms report overflow,
// the saturating forms stop at the top of the range (and differences at 0).

template <std::unsigned_integral T>
constexpr std::optional<T> checked_add(T a, T b) {
  T sum;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

template <std::unsigned_integral T>
constexpr std::optional<T> checked_mul(T a, T b) {
  T product;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

template <std::unsigned_integral T>
constexpr T saturating_add(T a, T b) {
  T sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<T>::max() : sum;
}

template <std::unsigned_integral T>
constexpr T saturating_mul(T a, T b) {
  T product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<T>::max() : product;
}

template <std::unsigned_integral T>
constexpr T saturating_sub(T a, T b) {
  return a > b ? T(a - b) : T(0);
}

inline constexpr char kImageSizeOverflow[] = "Image size overflow";

// Products and sums of sizes as Results carrying the size-overflow text.
inline Result<std::uint64_t> size_mul(std::uint64_t a, std::uint64_t b) {
  if (auto product = checked_mul(a, b)) return *product;
  return fail(kImageSizeOverflow);
}

template <typename... Rest>
Result<std::uint64_t> size_mul(std::uint64_t a, std::uint64_t b, Rest... rest) {
  std::uint64_t first = TRY(size_mul(a, b));
  return size_mul(first, static_cast<std::uint64_t>(rest)...);
}

inline Result<std::uint64_t> size_add(std::uint64_t a, std::uint64_t b) {
  if (auto sum = checked_add(a, b)) return *sum;
  return fail(kImageSizeOverflow);
}

// A 64-bit size as a size_t (they are the same width here, but the check stays honest).
inline Result<std::size_t> to_size(std::uint64_t value) {
  if (value > std::numeric_limits<std::size_t>::max()) return fail(kImageSizeOverflow);
  return static_cast<std::size_t>(value);
}

}  // namespace quib
