#include "layer-core/authored/authored_identity.h"

#include "layer-core/platform/random_bytes.h"

namespace quib {

std::string AuthoredIdentity::hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

AuthoredIdentity new_random_identity() {
  AuthoredIdentity identity;
  fill_random_bytes(identity.bytes);
  identity.bytes[6] = static_cast<std::uint8_t>((identity.bytes[6] & 0x0F) | 0x40);
  identity.bytes[8] = static_cast<std::uint8_t>((identity.bytes[8] & 0x3F) | 0x80);
  return identity;
}

}  // namespace quib
