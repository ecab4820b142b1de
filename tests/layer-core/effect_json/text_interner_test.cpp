#include "layer-core/effect_json/text_interner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quib::text_interner_test {
namespace {

TEST(TextInterner, EqualTextsShareOneCopy) {
  TextInterner interner(1000);
  const std::string unit = "px";
  SharedText first = interner.intern(unit);
  SharedText second = interner.intern(std::string("p") + "x");
  SharedText other = interner.intern("pt");
  EXPECT_EQ(first.view(), "px");
  EXPECT_EQ(first.view().data(), second.view().data());
  EXPECT_EQ(other.view(), "pt");
  EXPECT_NE(other.view().data(), first.view().data());
  EXPECT_TRUE(interner.intern("").empty());
}

// Far more distinct texts than the first table has slots: each keeps its bytes and its
// one copy through every growth.
TEST(TextInterner, KeepsEveryTextWhileGrowing) {
  TextInterner interner(0);
  std::vector<SharedText> first_copies;
  for (int i = 0; i < 3000; ++i) first_copies.push_back(interner.intern("key_" + std::to_string(i)));
  for (int i = 0; i < 3000; ++i) {
    SharedText again = interner.intern("key_" + std::to_string(i));
    ASSERT_EQ(again.view(), "key_" + std::to_string(i));
    ASSERT_EQ(again.view().data(), first_copies[i].view().data());
  }
}

}  // namespace
}  // namespace quib::text_interner_test
