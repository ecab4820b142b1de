/*
 * Checks truncate_error_text, which keeps at most the first 1024 characters of an error text,
 * counting UTF-8 characters rather than bytes.
 */
#include "quib_photo_reader/driver/error_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace quib::error_reply_test {
namespace {

TEST(TruncateErrorText, CutsAtTheThousandTwentyFourthCharacter) {
  std::string ascii(2000, 'a');
  EXPECT_EQ(truncate_error_text(ascii).size(), 1024u);
  EXPECT_EQ(truncate_error_text(std::string(1024, 'b')), std::string(1024, 'b'));
  EXPECT_EQ(truncate_error_text("short"), "short");
}

TEST(TruncateErrorText, CountsCharactersNotBytes) {
  // "é" is 2 bytes, "€" 3 and "𝄞" 4: the cut keeps whole characters only.
  for (std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"}) {
    std::string text = "x";
    for (int i = 0; i < 1500; ++i) text += character;
    std::string_view cut = truncate_error_text(text);
    // The leading x plus 1023 characters makes 1024. For the 2-byte character that is 1 + 2046 =
    // 2047 bytes, ending on a whole character.
    EXPECT_EQ(cut.size(), 1 + 1023 * character.size());
    EXPECT_EQ(cut.substr(cut.size() - character.size()), character);
  }
}

}  // namespace
}  // namespace quib::error_reply_test
