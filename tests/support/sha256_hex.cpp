/*
 * Hashes bytes with nettle's SHA-256 and writes digests as lowercase hex, high nibble first.
 */
#include "tests/support/sha256_hex.h"

#include <nettle/sha2.h>

namespace quib::test {

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return hex_text(digest);
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    // The high nibble comes first, then the low one: 0xA5 gives "a5".
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace quib::test
