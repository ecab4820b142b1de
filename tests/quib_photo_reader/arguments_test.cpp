/*
 * Table-driven tests of parse_arguments, which takes exactly three unsigned decimal strings. On
 * success it fills max_decoded_bytes, codec_memory_budget and max_dimension; otherwise it returns
 * the text of the first problem found.
 */
#include "quib_photo_reader/driver/arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib::arguments_test {
namespace {

struct ArgumentCase {
  const char* name;
  std::vector<std::string_view> arguments;
  const char* error;  // null when the arguments parse
  PhotoDecoderArguments expected{};

  // Lets GoogleTest print a failing case by its name instead of its raw bytes.
  friend void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class ParseArguments : public ::testing::TestWithParam<ArgumentCase> {};

// Only the three fields are compared; error rows leave expected at its default because they return
// before it is read.
TEST_P(ParseArguments, GivesTheValuesOrTheFirstProblemsText) {
  const ArgumentCase& c = GetParam();
  auto parsed = parse_arguments(c.arguments);
  if (c.error) {
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
    return;
  }
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->max_decoded_bytes, c.expected.max_decoded_bytes);
  EXPECT_EQ(parsed->codec_memory_budget, c.expected.codec_memory_budget);
  EXPECT_EQ(parsed->max_dimension, c.expected.max_dimension);
}

// The count message covers any number of arguments other than three. The other three texts each
// stand for one integer-parse failure: empty, a non-digit character, or overflow.
constexpr char kCount[] = "Invalid photo decoder arguments";
constexpr char kEmpty[] = "cannot parse integer from empty string";
constexpr char kDigit[] = "invalid digit found in string";
constexpr char kLarge[] = "number too large to fit in target type";

// A leading plus is accepted, while a minus, a lone sign, a doubled plus or a space is refused.
// The first argument reaches 18446744073709551615, but the third stops at 4294967295. Arguments
// are checked left to right, and within one argument an overflow is reported as soon as it
// happens, even when a bad character follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArguments,
    ::testing::Values(
        ArgumentCase{"two", {"1", "2"}, kCount},
        ArgumentCase{"four", {"1", "2", "3", "4"}, kCount},
        ArgumentCase{"none", {}, kCount},
        ArgumentCase{"plus", {"+5", "7", "+0"}, nullptr, {5, 7, 0}},
        ArgumentCase{"minus", {"-5", "7", "1"}, kDigit},
        ArgumentCase{"empty", {"", "7", "1"}, kEmpty},
        ArgumentCase{"plus_alone", {"1", "+", "1"}, kDigit},
        ArgumentCase{"minus_alone", {"1", "-", "1"}, kDigit},
        ArgumentCase{"double_plus", {"1", "++1", "1"}, kDigit},
        ArgumentCase{"space", {"1", " 1", "1"}, kDigit},
        ArgumentCase{"third_over_32_bits", {"1", "2", "4294967296"}, kLarge},
        ArgumentCase{"third_at_32_bits", {"1", "2", "4294967295"}, nullptr, {1, 2, 4294967295u}},
        ArgumentCase{"u64_max", {"18446744073709551615", "0", "0"}, nullptr,
                     {18446744073709551615u, 0, 0}},
        ArgumentCase{"u64_max_plus_one", {"18446744073709551616", "0", "0"}, kLarge},
        ArgumentCase{"third_fails_after_first_two", {"1", "2", "x"}, kDigit},
        ArgumentCase{"first_problem_wins", {"x", "99999999999999999999", "1"}, kDigit},
        ArgumentCase{"overflow_met_before_bad_digit", {"99999999999999999999x", "1", "1"}, kLarge}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quib::arguments_test
