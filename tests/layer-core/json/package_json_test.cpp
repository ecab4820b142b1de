/*
 * Exercises the package JSON reader, writer and helpers through their public functions. Reading
 * goes through parse_package_metadata with a byte limit and is checked against exact error
 * messages with positions. Writing goes through write_package_json and is checked against exact
 * text. Further tests cover round trips, package_json_eq, sort_entries and signed_decimal_text.
 * The helpers below turn each check into a one-line comparison of plain strings.
 */
#include "layer-core/json/package_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "layer-core/json/package_json_reader.h"
#include "layer-core/json/package_json_writer.h"

namespace quib::package_json_test {
namespace {

// 64 << 20 is 67,108,864 bytes, far above any text here, so a length refusal happens only where a
// test passes its own smaller limit.
constexpr std::uint64_t kLargeLimit = 64 << 20;

// Copies the written bytes into a string so that output can be compared with a literal.
std::string text_of(const PackageJson& value) {
  std::vector<std::uint8_t> bytes = write_package_json(value);
  return std::string(bytes.begin(), bytes.end());
}

// A failed parse is recorded as a non-fatal failure showing the text and its error, and a default
// value (which writes as null) is returned so the test can go on.
PackageJson parse(std::string_view text) {
  Result<PackageJson> value = parse_package_metadata(text, kLargeLimit);
  if (!value) {
    ADD_FAILURE() << text << ": " << value.error();
    return PackageJson();
  }
  return std::move(*value);
}

// Returns an empty string when the text unexpectedly parses, so a following comparison with the
// expected message fails as well.
std::string parse_error(std::string_view text, std::uint64_t limit = kLargeLimit) {
  Result<PackageJson> value = parse_package_metadata(text, limit);
  EXPECT_FALSE(value.has_value()) << text;
  return value.has_value() ? std::string() : value.error();
}

// For example, depth 3 gives "[[[]]]", three levels of nesting.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// --- reading: limits ---

TEST(PackageJsonRead, TextOfExactlyTheLimitIsReadAndOneByteMoreIsRefusedFirst) {
  // "[1,2]" is 5 bytes, so a limit of 5 shows that a length equal to the limit is allowed.
  EXPECT_EQ(text_of(parse_package_metadata("[1,2]", 5).value()), "[1,2]");
  // Too deep and malformed as well: the length is judged before anything else.
  std::string deep = nested_arrays(200) + "x";
  // deep is 401 bytes against a limit of 400, and the length message wins over both the depth and
  // the syntax error.
  EXPECT_EQ(parse_error(deep, deep.size() - 1), "Package metadata exceeds limit");
}

TEST(PackageJsonRead, NestingOf127IsReadAnd128IsRefused) {
  EXPECT_TRUE(parse_package_metadata(nested_arrays(127), kLargeLimit).has_value());
  EXPECT_EQ(parse_error(nested_arrays(128)), "Package JSON depth exceeds limit");
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"k\":";
  objects += "[]" + std::string(127, '}');
  // 127 objects around an inner array make 128 levels, so objects and arrays count towards the
  // same depth.
  EXPECT_EQ(parse_error(objects), "Package JSON depth exceeds limit");
}

TEST(PackageJsonRead, BracketsInsideStringsDoNotCountTowardsTheDepth) {
  // 126 arrays around one string whose escaped quote keeps the string open; counting the brackets
  // inside it would push the depth past the limit.
  std::string inner = std::string(126, '[') + "\"[[[{{\\\"[[[[\"" + std::string(126, ']');
  PackageJson value = parse(inner);
  const PackageJson* level = &value;
  // Steps down 125 levels to reach the innermost array, whose only element is the string.
  for (int i = 1; i < 126; ++i) level = &level->if_array()->front();
  EXPECT_EQ(*level->if_array()->front().if_string(), "[[[{{\"[[[[");
  // Without the escape the string would end early and the brackets after it count.
  std::string unescaped = std::string(127, '[') + "\"a\\\\\"[" + std::string(127, ']');
  // Here the backslash escapes a backslash, so the quote after it closes the string and the next
  // bracket is the 128th level.
  EXPECT_EQ(parse_error(unescaped), "Package JSON depth exceeds limit");
}

std::string flat_array_of_values(std::uint64_t count) {
  // The array itself is one value, each element another.
  std::string text = "[";
  text.reserve(2 * count + 2);
  // For example, count 4 gives "[0,0,0]": one array plus three elements makes four nodes.
  for (std::uint64_t i = 1; i < count; ++i) text += i == 1 ? "0" : ",0";
  return text + "]";
}

TEST(PackageJsonRead, NodeLimitIsExactAndItsTextCarriesNoPosition) {
  Result<PackageJson> at_limit =
      parse_package_metadata(flat_array_of_values(kPackageJsonMaxNodes), kLargeLimit);
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
  // One node is the array itself, so the array holds kPackageJsonMaxNodes - 1 elements.
  EXPECT_EQ(at_limit->if_array()->size(), kPackageJsonMaxNodes - 1);
  // Unlike the syntax refusals below, this message has no "at line ... column ..." suffix.
  EXPECT_EQ(parse_error(flat_array_of_values(kPackageJsonMaxNodes + 1)),
            "Package JSON exceeds the node limit");
}

// --- reading: refusals and their positions ---

struct Refusal {
  // The whole input handed to the reader.
  std::string text;
  // The full expected message, including its position.
  std::string error;
};

class PackageJsonRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PackageJsonRefusal, GivesTheMessageAndPosition) {
  EXPECT_EQ(parse_error(GetParam().text), GetParam().error);
}

// Lines and columns count from 1. A duplicate key is reported at its opening quote, so the second
// "a" of {"a":1,"a":2} is at column 8. A bad number is reported at its first character. An end of
// input points one past the last character, so "nul" gives column 4.
INSTANTIATE_TEST_SUITE_P(
    Syntax, PackageJsonRefusal,
    ::testing::Values(Refusal{R"({"a":1,"a":2})", "Duplicate JSON key at line 1 column 8"},
                    Refusal{"{\n  \"b\": {\"x\": 1},\n  \"b\": 2\n}",
                            "Duplicate JSON key at line 3 column 3"},
                    Refusal{R"([{"k":[],"k":[]}])", "Duplicate JSON key at line 1 column 10"},
                    Refusal{"1e400", "Non-finite JSON number at line 1 column 1"},
                    Refusal{"[0,\n-1e999]", "Non-finite JSON number at line 2 column 1"},
                    Refusal{"", "EOF while parsing a value at line 1 column 1"},
                    Refusal{" \n ", "EOF while parsing a value at line 2 column 2"},
                    Refusal{"1 2", "trailing characters at line 1 column 3"},
                    Refusal{"{} x", "trailing characters at line 1 column 4"},
                    Refusal{"nul", "EOF while parsing a value at line 1 column 4"},
                    Refusal{"trye", "expected ident at line 1 column 3"},
                    Refusal{"[1,]", "expected value at line 1 column 4"},
                    Refusal{"[1 2]", "expected `,` or `]` at line 1 column 4"},
                    Refusal{"[1", "EOF while parsing a list at line 1 column 3"},
                    Refusal{"{1:2}", "key must be a string at line 1 column 2"},
                    Refusal{R"({"a" 1})", "expected `:` at line 1 column 6"},
                    Refusal{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
                    Refusal{"01", "invalid number at line 1 column 2"},
                    Refusal{"-", "invalid number at line 1 column 2"},
                    Refusal{"1.", "invalid number at line 1 column 3"},
                    Refusal{"1e+", "invalid number at line 1 column 4"},
                    Refusal{"+1", "expected value at line 1 column 1"},
                    Refusal{"\"abc", "EOF while parsing a string at line 1 column 5"},
                    Refusal{"\"a\\x\"", "invalid escape at line 1 column 4"},
                    Refusal{"\"\\u12g4\"", "invalid escape at line 1 column 6"},
                    Refusal{"\"a\x01\"",
                            "control character (\\u0000-\\u001F) found while parsing a string at "
                            "line 1 column 3"}));

// Columns count bytes, and bad UTF-8 is reported at the first byte of the sequence; "a\xC3\x28"
// fails at column 3. A surrogate escape is reported at its backslash, and a high surrogate
// followed by anything but a low-surrogate escape counts as lone.
INSTANTIATE_TEST_SUITE_P(
    Unicode, PackageJsonRefusal,
    ::testing::Values(
        Refusal{"\"a\xC3\x28\"", "invalid unicode code point at line 1 column 3"},
        Refusal{"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},      // overlong
        Refusal{"\"\xE0\x80\xAF\"", "invalid unicode code point at line 1 column 2"},  // overlong
        Refusal{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},  // surrogate
        Refusal{"\"\xF4\x90\x80\x80\"",
                "invalid unicode code point at line 1 column 2"},  // > U+10FFFF
        Refusal{"\"\x80\"", "invalid unicode code point at line 1 column 2"},
        Refusal{"\"\xE2\x82", "invalid unicode code point at line 1 column 2"},
        Refusal{R"("\ud800")", "lone surrogate in hex escape at line 1 column 2"},
        Refusal{R"("x\udc00")", "lone surrogate in hex escape at line 1 column 3"},
        Refusal{R"("\ud800\u0041")", "lone surrogate in hex escape at line 1 column 2"},
        Refusal{R"("\ud800x")", "lone surrogate in hex escape at line 1 column 2"},
        Refusal{R"("\udbff\udbff")", "lone surrogate in hex escape at line 1 column 2"}));

// --- reading: values ---

TEST(PackageJsonRead, NumbersTakeTheFormTheirTextDecides) {
  struct Case {
    const char* text;
    JsonNumber expected;
  };
  // Integer text without a fraction or exponent becomes Unsigned, or Signed when negative. A
  // fraction, an exponent or a value outside both 64-bit ranges gives Float. 1e-400 underflows to
  // 0.0 and is accepted, while 1e400 is refused.
  const Case cases[] = {
      {"1", JsonNumber::from_unsigned(1)},
      {"0", JsonNumber::from_unsigned(0)},
      {"-1", JsonNumber::from_signed(-1)},
      {"1.0", JsonNumber::from_float(1.0)},
      {"1e2", JsonNumber::from_float(100.0)},
      {"1E-7", JsonNumber::from_float(1e-7)},
      {"18446744073709551615",
       JsonNumber::from_unsigned(std::numeric_limits<std::uint64_t>::max())},
      {"18446744073709551616", JsonNumber::from_float(18446744073709551616.0)},
      {"-9223372036854775808", JsonNumber::from_signed(std::numeric_limits<std::int64_t>::min())},
      {"-9223372036854775809", JsonNumber::from_float(-9223372036854775808.0)},
      {"1.7976931348623157e308", JsonNumber::from_float(std::numeric_limits<double>::max())},
      {"4.9e-324", JsonNumber::from_float(std::numeric_limits<double>::denorm_min())},
      {"1e-400", JsonNumber::from_float(0.0)},
  };
  for (const Case& c : cases) {
    PackageJson value = parse(c.text);
    ASSERT_NE(value.if_number(), nullptr) << c.text;
    // The form is compared on its own, apart from the value.
    EXPECT_EQ(value.if_number()->form(), c.expected.form()) << c.text;
    EXPECT_TRUE(*value.if_number() == c.expected) << c.text;
  }
}

TEST(PackageJsonRead, NegativeZeroIsAFloatThatKeepsItsSign) {
  // "-0" would be an unsigned zero as integer text, but it is read as a Float so the sign
  // survives; "-1e-400" underflows to a negative zero.
  for (const char* text : {"-0", "-0.0", "-0e5", "-1e-400"}) {
    PackageJson value = parse(text);
    ASSERT_EQ(value.if_number()->form(), JsonNumber::Form::Float) << text;
    EXPECT_TRUE(std::signbit(value.if_number()->as_float())) << text;
    EXPECT_EQ(text_of(value), "-0.0") << text;
  }
}

TEST(PackageJsonRead, StringsAreDecoded) {
  PackageJson value = parse(R"(["\"\\\/\b\f\n\r\t", "\u0000\u00e9\u20AC", "\ud83d\ude00", "é€😀"])");
  const PackageJson::Array& strings = *value.if_array();
  EXPECT_EQ(*strings[0].if_string(), "\"\\/\b\f\n\r\t");
  // The explicit length of 6 is needed because the expected text starts with a NUL byte, where a
  // plain C-string constructor would stop.
  EXPECT_EQ(*strings[1].if_string(), std::string("\0\xC3\xA9\xE2\x82\xAC", 6));
  EXPECT_EQ(*strings[2].if_string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(*strings[3].if_string(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(PackageJsonRead, WhitespaceAroundTheValueIsAccepted) {
  PackageJson value = parse(" \t\r\n{ \"a\" : [ true , false , null ] } \n\t\r ");
  // Spaces, tabs, CRs and LFs around and between tokens are dropped on writing.
  EXPECT_EQ(text_of(value), R"({"a":[true,false,null]})");
}

// --- writing ---

TEST(PackageJsonWrite, ObjectMembersComeInKeyOrder) {
  PackageJson object = PackageJson::object();
  // Inserted in the order "b" then "a", but written in key order.
  object.insert("b", PackageJson::unsigned_integer(1));
  object.insert("a", PackageJson::array({PackageJson::boolean(true), PackageJson()}));
  EXPECT_EQ(text_of(object), R"({"a":[true,null],"b":1})");
}

TEST(PackageJsonWrite, KeysAreOrderedByBytesNotByCharacters) {
  // By UTF-16 code units U+1F600 would sort before U+FF71, and a signed byte
  // comparison would put every non-ASCII key before "Z".
  PackageJson object = PackageJson::object();
  // Includes the empty key, which sorts first.
  for (const char* key : {"\xF0\x9F\x98\x80", "\xEF\xBD\xB1", "\xC3\xA9", "a", "Z", "aa", ""})
    object.insert(key, PackageJson());
  // The expected order compares keys as unsigned bytes, so 0xC3 < 0xEF < 0xF0 and every multi-byte
  // key follows all the ASCII keys.
  EXPECT_EQ(text_of(object),
            "{\"\":null,\"Z\":null,\"a\":null,\"aa\":null,\"\xC3\xA9\":null,"
            "\"\xEF\xBD\xB1\":null,\"\xF0\x9F\x98\x80\":null}");
}

TEST(PackageJsonWrite, InsertingAnExistingKeyReplacesItsValue) {
  PackageJson object = PackageJson::object();
  object.insert("a", PackageJson::unsigned_integer(1));
  // The second insert under "a" replaces the value, and "a" is still written only once.
  object.insert("a", PackageJson::text("x"));
  EXPECT_EQ(text_of(object), R"({"a":"x"})");
}

TEST(PackageJsonWrite, FloatsUseTheShortestRoundTripTextWithAFractionOrExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // Every finite value gets ".0" or an exponent, so it reads back as a Float. The cases show plain
  // decimals from 1e-5 up to values below 1e16, and exponent form outside that range, e.g. 1e-6
  // and 1e16. Infinities and NaN are written as null.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.3, "0.3"},
      {1e-7, "1e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {1.25e-6, "1.25e-6"},
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1234567890123456.7, "1234567890123456.8"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value);
    PackageJson value = PackageJson::floating(c.value);
    EXPECT_EQ(text_of(value), c.text) << c.value;
    // package_json_text_length must predict the written size exactly.
    EXPECT_EQ(package_json_text_length(value), std::string_view(c.text).size()) << c.value;
    // Non-finite values are written as null and cannot read back as numbers.
    if (!std::isfinite(c.value)) continue;
    PackageJson back = parse(c.text);
    // Bit patterns are compared so that -0.0 and 0.0 count as different here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.if_number()->as_float()),
              std::bit_cast<std::uint64_t>(c.value))
        << c.text;
  }
}

TEST(PackageJsonWrite, IntegersArePlainDecimal) {
  EXPECT_EQ(text_of(PackageJson::unsigned_integer(std::numeric_limits<std::uint64_t>::max())),
            "18446744073709551615");
  EXPECT_EQ(text_of(PackageJson::signed_integer(std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
  PackageJson non_negative = PackageJson::signed_integer(7);
  // A non-negative signed value takes the Unsigned form, the same form the reader gives the text
  // "7".
  EXPECT_EQ(non_negative.if_number()->form(), JsonNumber::Form::Unsigned);
  EXPECT_EQ(text_of(non_negative), "7");
}

TEST(PackageJsonWrite, StringsEscapeOnlyWhatTheyMust) {
  std::string all_low;
  for (int byte = 0; byte < 0x20; ++byte) all_low.push_back(static_cast<char>(byte));
  EXPECT_EQ(text_of(PackageJson::text(all_low)),
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
            "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"");
  // Only the quote and the backslash are escaped; '/', DEL (0x7F) and UTF-8 bytes are copied as
  // they are.
  EXPECT_EQ(text_of(PackageJson::text("a\"b\\c/d\x7F\xC3\xA9")), "\"a\\\"b\\\\c/d\x7F\xC3\xA9\"");
  EXPECT_EQ(text_of(PackageJson::text(std::string(1, '\x01'))), "\"\\u0001\"");
}

TEST(PackageJsonWrite, TextLengthMatchesTheWrittenText) {
  PackageJson value = parse(
      R"({"z":[1,-2,0.5,1e-7,"a\u0001\"",{"q":null,"r":[true,false]}],"a":{},"m":[],"e":"\u00e9"})");
  EXPECT_EQ(package_json_text_length(value), write_package_json(value).size());
}

TEST(PackageJsonWrite, ResourceLabelLengths) {
  // "Paper" plus its two quotes gives 7.
  EXPECT_EQ(resource_label_text_length(ResourceLabelForm::Literal, "Paper"), 7u);
  // The message-key form adds 14 bytes to this 23-byte key.
  EXPECT_EQ(resource_label_text_length(ResourceLabelForm::MessageKey, "resources-category-tone"),
            37u);
  EXPECT_EQ(resource_label_text_length(ResourceLabelForm::Literal, "a\x01"), 9u);
}

TEST(PackageJsonRoundTrip, CanonicalTextsReadAndWriteBackUnchanged) {
  for (const char* text : {
           R"({"a":[true,null],"b":1})",
           R"([-1,0,18446744073709551615,-9223372036854775808,1.5,-0.0,1e-7,1e300])",
           R"({"":{"":[]},"\u0001":"\"\\/","é":"\ud83d\ude00"})",
           R"([[[[{}]]],{"x":{"y":{"z":"w"}}}])",
       }) {
    // Each text is parsed, written, then parsed again; both values must be equal and both writings
    // identical.
    PackageJson value = parse(text);
    PackageJson again = parse(text_of(value));
    EXPECT_TRUE(package_json_eq(value, again)) << text;
    EXPECT_EQ(text_of(again), text_of(value)) << text;
  }
  // Non-canonical input is normalized: whitespace is dropped and members are sorted by key.
  EXPECT_EQ(text_of(parse(R"({"b":2, "a":1})")), R"({"a":1,"b":2})");
  EXPECT_EQ(text_of(parse(R"(["\/\u00e9"])")), "[\"/\xC3\xA9\"]");
}

// --- equality, sorting, decimal text ---

TEST(PackageJsonEquality, FormsKindsAndMembers) {
  // Numbers of different forms never compare equal, even with the same value.
  EXPECT_FALSE(package_json_eq(PackageJson::unsigned_integer(1), PackageJson::floating(1.0)));
  EXPECT_FALSE(package_json_eq(PackageJson::signed_integer(-1), PackageJson::floating(-1.0)));
  // Floats compare as doubles, so 0.0 equals -0.0 and NaN is not equal to itself.
  EXPECT_TRUE(package_json_eq(PackageJson::floating(0.0), PackageJson::floating(-0.0)));
  EXPECT_FALSE(package_json_eq(PackageJson::floating(NAN), PackageJson::floating(NAN)));
  EXPECT_FALSE(package_json_eq(PackageJson(), PackageJson::boolean(false)));
  EXPECT_FALSE(package_json_eq(PackageJson::text(""), PackageJson()));
  // Objects compare by their members regardless of order; arrays compare by order and length.
  EXPECT_TRUE(package_json_eq(parse(R"({"a":1,"b":2})"), parse(R"({"b":2,"a":1})")));
  EXPECT_FALSE(package_json_eq(parse(R"({"a":1,"b":2})"), parse(R"({"a":1,"c":2})")));
  EXPECT_FALSE(package_json_eq(parse(R"({"a":1})"), parse(R"({"a":1,"b":2})")));
  EXPECT_FALSE(package_json_eq(parse("[1,2]"), parse("[2,1]")));
  EXPECT_FALSE(package_json_eq(parse("[1]"), parse("[1,1]")));
  EXPECT_TRUE(package_json_eq(parse(R"([{"a":[null,"x"]}])"), parse(R"([{"a":[null,"x"]}])")));
}

std::string sorted_text(std::string_view list) {
  // The list must parse as an array; it is sorted in place and written back.
  PackageJson value = parse(list);
  sort_entries(*value.if_array());
  return text_of(value);
}

TEST(PackageJsonSort, EntriesWithoutAnIdComeFirstThenIdsInByteOrder) {
  // Entries without an id keep their input order at the front, as 7 and {"x":1} show. A number id,
  // as in {"id":5}, counts as no id. String ids follow in byte order, and equal ids keep their
  // input order.
  EXPECT_EQ(sorted_text(R"([{"id":"b"},7,{"id":"a"},{"x":1}])"),
            R"([7,{"x":1},{"id":"a"},{"id":"b"}])");
  EXPECT_EQ(
      sorted_text(R"([{"id":"a","n":1},{"id":5},{"id":"a","n":2},{"id":"\u00e9"},{"id":"Z"}])"),
      R"([{"id":5},{"id":"Z"},{"id":"a","n":1},{"id":"a","n":2},{"id":"é"}])");
}

TEST(PackageJsonSort, LongListsSortStably) {
  // 40 entries: ids 39 down to 0 (two digits), every fifth one without an id, in order n.
  std::string list = "[";
  std::string expected_no_id;
  for (int n = 0; n < 40; ++n) {
    std::string number = std::to_string(n);
    // Every n divisible by 5 has no id, and the rest get the one-digit id 4 - n/10. For example, n
    // = 12 gives {"id":"3","n":12} and n = 10 gives {"n":10}. That makes 8 entries without an id
    // and 8 for each id from "1" to "4".
    std::string entry =
        n % 5 == 0 ? R"({"n":)" + number + "}"
                   : R"({"id":")" + std::to_string(4 - n / 10) + R"(","n":)" + number + "}";
    list += (n ? "," : "") + entry;
    if (n % 5 == 0) expected_no_id += entry + ",";
  }
  PackageJson value = parse(list + "]");
  sort_entries(*value.if_array());
  const PackageJson::Array& sorted = *value.if_array();
  std::string prefix;
  // The 8 entries without an id must come first, in input order.
  for (int i = 0; i < 8; ++i) prefix += text_of(sorted[i]) + ",";
  EXPECT_EQ(prefix, expected_no_id);
  // Index 8 is the first entry with an id, so pairs start at 8 and 9. Among equal ids, n must
  // rise, which shows the sort kept the input order.
  for (std::size_t i = 9; i < sorted.size(); ++i) {
    const std::string& id_before = *sorted[i - 1].find("id")->if_string();
    const std::string& id = *sorted[i].find("id")->if_string();
    ASSERT_LE(id_before, id);
    if (id_before == id) {
      EXPECT_LT(sorted[i - 1].find("n")->if_number()->as_unsigned(),
                sorted[i].find("n")->if_number()->as_unsigned());
    }
  }
}

TEST(PackageJsonText, SignedDecimal) {
  EXPECT_EQ(signed_decimal_text(0), "0");
  EXPECT_EQ(signed_decimal_text(-1), "-1");
  EXPECT_EQ(signed_decimal_text(16777216), "16777216");
  // The two ends of the 64-bit signed range.
  EXPECT_EQ(signed_decimal_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(signed_decimal_text(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

}  // namespace
}  // namespace quib::package_json_test
