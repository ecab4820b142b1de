#include "layer-core/authored/authored_identity.h"

#include <gtest/gtest.h>

#include <set>

namespace quib {
namespace {

TEST(AuthoredIdentity, NewIdentitiesAreVersionFourUuids) {
  std::set<AuthoredIdentity> seen;
  for (int i = 0; i < 200; ++i) {
    AuthoredIdentity identity = new_random_identity();
    std::string text = identity.hex();
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text[12], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[16]), std::string::npos) << text;
    seen.insert(identity);
  }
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
  EXPECT_LT(low, high);
  AuthoredIdentity first_byte, rest;
  first_byte.bytes[0] = 0x01;
  rest.bytes.fill(0xFF);
  rest.bytes[0] = 0x00;
  EXPECT_LT(rest, first_byte);
}

}  // namespace
}  // namespace quib
