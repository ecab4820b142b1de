/*
 * Converts authored identities to and from 32 lowercase hex digits, and makes random version-4
 * identities. hex() is built on hex_digits(). parse_identity accepts exactly the digit forms
 * hex_digits() writes, so parsing and printing round-trip for any 16 bytes.
 */
#include "layer-core/authored/authored_identity.h"

#include "layer-core/platform/random_bytes.h"

namespace quib {
namespace {

// The value of a lowercase hex digit; -1 for every other byte.
int hex_digit_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::string AuthoredIdentity::hex() const {
  std::array<char, 32> digits = hex_digits();
  return std::string(digits.begin(), digits.end());
}

std::array<char, 32> AuthoredIdentity::hex_digits() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 32> digits;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The high nibble is written first, so byte 0xA5 becomes 'a' then '5'.
    digits[2 * i] = kDigits[bytes[i] >> 4];
    digits[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return digits;
}

AuthoredIdentity new_random_identity() {
  AuthoredIdentity identity;
  fill_random_bytes(identity.bytes);
  // The version nibble in byte 6 is forced to 4, and the top two bits of byte 8 are forced to
  // binary 10, the RFC 4122 variant.
  identity.bytes[6] = static_cast<std::uint8_t>((identity.bytes[6] & 0x0F) | 0x40);
  identity.bytes[8] = static_cast<std::uint8_t>((identity.bytes[8] & 0x3F) | 0x80);
  return identity;
}

Result<AuthoredIdentity> parse_identity(std::string_view text) {
  if (text.size() != 32) return fail(kInvalidPortableIdentity);
  // Every digit is validated before decoding, so hex_digit_value never yields -1 in the loop
  // below; uppercase digits fail here.
  for (char digit : text)
    if (hex_digit_value(digit) < 0) return fail(kInvalidPortableIdentity);
  AuthoredIdentity identity;
  for (std::size_t i = 0; i < identity.bytes.size(); ++i)
    identity.bytes[i] = static_cast<std::uint8_t>(hex_digit_value(text[2 * i]) << 4 | hex_digit_value(text[2 * i + 1]));
  return identity;
}

}  // namespace quib
