/*
 * Tests AuthoredIdentity. new_random_identity gives the bytes of a version-4 UUID, and hex()
 * prints the 16 bytes in order as 32 lowercase digits. Ordering compares the bytes as one
 * big-endian number, and parse_identity accepts exactly that 32-digit lowercase form and any 16
 * bytes it encodes.
 */
#include "layer-core/authored/authored_identity.h"

#include <gtest/gtest.h>

#include <set>

namespace quib::authored_identity_test {
namespace {

TEST(AuthoredIdentity, NewIdentitiesAreVersionFourUuids) {
  std::set<AuthoredIdentity> seen;
  for (int i = 0; i < 200; ++i) {
    AuthoredIdentity identity = new_random_identity();
    std::string text = identity.hex();
    ASSERT_EQ(text.size(), 32u);
    // In the 32-digit form, index 12 is the UUID version nibble and index 16 the variant nibble;
    // variant bits 10 give 8, 9, a or b.
    EXPECT_EQ(text[12], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[16]), std::string::npos) << text;
    seen.insert(identity);
  }
  // 200 draws, none repeated.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(AuthoredIdentity, HexIsLowercaseBytesInOrder) {
  AuthoredIdentity identity;
  for (int i = 0; i < 16; ++i) identity.bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(identity.hex(), "000102030405060708090a0b0c0d0e0f");
  identity.bytes[0] = 0xAB;
  identity.bytes[15] = 0xF0;
  EXPECT_EQ(identity.hex(), "ab0102030405060708090a0b0c0d0ef0");
}

TEST(AuthoredIdentity, OrderedAsBigEndianNumbers) {
  AuthoredIdentity low, high;
  low.bytes[0] = 0x7F;
  high.bytes[0] = 0x80;
  // Only the first byte differs, and 0x7F sorts before 0x80, so bytes compare unsigned.
  EXPECT_LT(low, high);
  AuthoredIdentity first_byte, rest;
  first_byte.bytes[0] = 0x01;
  rest.bytes.fill(0xFF);
  rest.bytes[0] = 0x00;
  // A smaller first byte wins over larger later bytes, so the order is lexicographic from byte 0.
  EXPECT_LT(rest, first_byte);
}

TEST(AuthoredIdentity, ParseGivesBackTheBytesOfTheTextForm) {
  AuthoredIdentity counting;
  for (int i = 0; i < 16; ++i) counting.bytes[i] = static_cast<std::uint8_t>(i);
  for (const AuthoredIdentity& identity : {counting, new_random_identity(), AuthoredIdentity{}}) {
    Result<AuthoredIdentity> parsed = parse_identity(identity.hex());
    ASSERT_TRUE(parsed) << identity.hex();
    EXPECT_EQ(*parsed, identity);
  }
  // Any 16 bytes are an identity once parsed, not only version-4 UUIDs.
  EXPECT_EQ(parse_identity(std::string(32, '0')).value(), AuthoredIdentity{});
  EXPECT_EQ(parse_identity("ffffffffffffffffffffffffffffffff")->bytes[15], 0xFF);
}

TEST(AuthoredIdentity, ParseRefusesEveryOtherText) {
  const std::string valid = "000102030405060708090a0b0c0d0e0f";
  // Each text is refused with the same error: empty, 31 or 33 digits, uppercase, dashes, a leading
  // or trailing space, a two-byte non-ASCII character, a non-hex letter, or braces.
  for (const std::string& text : {
           std::string(),
           valid.substr(1),
           valid + "0",
           std::string("000102030405060708090A0B0C0D0E0F"),
           std::string("00010203-0405-0607-0809-0a0b0c0d0e0f"),
           " " + valid.substr(1),
           valid.substr(0, 31) + " ",
           valid.substr(0, 30) + "\xc3\xa9",
           valid.substr(0, 31) + "g",
           std::string("{000102030405060708090a0b0c0d0e}"),
       }) {
    Result<AuthoredIdentity> parsed = parse_identity(text);
    EXPECT_EQ(parsed ? "parsed" : parsed.error(), "Invalid portable identity") << text;
  }
}

}  // namespace
}  // namespace quib::authored_identity_test
