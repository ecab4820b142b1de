/*
 * Wraps nettle's SHA-256 context so that callers can feed byte spans or text in pieces and then
 * take the 32-byte digest.
 */
#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quib {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 (FIPS 180-4).
class Sha256 {
 public:
  Sha256() { sha256_init(&context_); }
  void update(std::span<const std::uint8_t> bytes) {
    sha256_update(&context_, bytes.size(), bytes.data());
  }
  void update(std::string_view text) {
    // The text's bytes are hashed as they are, with no terminator.
    sha256_update(&context_, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  }
  Sha256Digest finish() {
    Sha256Digest digest;
    sha256_digest(&context_, digest.size(), digest.data());
    return digest;
  }

 private:
  sha256_ctx context_;
};

}  // namespace quib
