/*
 * Computes SHA-256 through the hash library: the constructor builds and starts the library's
 * context inside the object's own bytes, and update and finish reach that context through
 * context().
 */
#include "layer-core/base/sha256.h"

#include <nettle/sha2.h>

#include <new>

namespace quib {

Sha256::Sha256() {
  // The build fails if the library's context needs more than 128 bytes or more than 8-byte
  // alignment.
  static_assert(sizeof(sha256_ctx) <= kContextBytes && alignof(sha256_ctx) <= 8);
  sha256_init(new (context_.data()) sha256_ctx);
}

sha256_ctx* Sha256::context() { return std::launder(reinterpret_cast<sha256_ctx*>(context_.data())); }

void Sha256::update(std::span<const std::uint8_t> bytes) { sha256_update(context(), bytes.size(), bytes.data()); }

void Sha256::update(std::string_view text) {
  sha256_update(context(), text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest;
  sha256_digest(context(), digest.size(), digest.data());
  return digest;
}

}  // namespace quib
