#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct sha256_ctx;

namespace quib {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 (FIPS 180-4).
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  Sha256Digest finish();

 private:
  static constexpr std::size_t kContextBytes = 128;
  ::sha256_ctx* context();

  // The hash library's context, held in place so that its header stays out of every includer.
  alignas(8) std::array<std::byte, kContextBytes> context_;
};

}  // namespace quib
