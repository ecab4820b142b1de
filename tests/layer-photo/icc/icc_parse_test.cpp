#include "layer-photo/icc/icc_parse.h"

#include <gtest/gtest.h>

#include "layer-photo/icc/icc_acceptance.h"
#include "tests/layer-photo/icc/icc_pipeline_bytes.h"
#include "tests/layer-photo/icc/icc_test_files.h"
#include "tests/support/case_row.h"
#include "tests/support/hostile_header.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::icc_parse_test {
namespace {

using testing::be_bytes;
using testing::Bytes;
using testing::content_of;
using testing::fixture_profile;
using testing::joined;
using testing::store_u32_be;
using testing::tag_offset;
using testing::text;

constexpr char kEnginePrefix[] = "ICC color transform failed: ";

// A header-only buffer of n bytes that passes the size and signature tests.
std::vector<std::uint8_t> signed_buffer(std::size_t size, std::uint32_t declared) {
  std::vector<std::uint8_t> bytes(size, 0);
  store_u32_be(bytes, 0, declared);
  bytes[36] = 'a', bytes[37] = 'c', bytes[38] = 's', bytes[39] = 'p';
  return bytes;
}

std::string parse_error(std::vector<std::uint8_t> bytes) {
  auto profile = parse_icc_profile(content_of(std::move(bytes)));
  return profile ? std::string("accepted") : profile.error();
}

TEST(CheckIccHeader, RefusesSizesAndHeaders) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  std::vector<std::uint8_t> unsigned_header = signed_buffer(200, 200);
  unsigned_header[39] = 'q';
  const std::vector<Case> cases = {
      {signed_buffer(131, 131), "ICC profile size is unsupported"},
      {signed_buffer(0x1000001, 0x1000001), "ICC profile size is unsupported"},
      {signed_buffer(200, 131), "ICC profile header is corrupt"},
      {signed_buffer(200, 201), "ICC profile header is corrupt"},
      {unsigned_header, "ICC profile header is corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    auto result = check_icc_header(c.bytes);
    ASSERT_FALSE(result.has_value()) << c.expected;
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_EQ(check_icc_header(signed_buffer(132, 132)), 132u);
  EXPECT_EQ(check_icc_header(signed_buffer(300, 200)), 200u);
}

TEST(ParseIccProfile, SixteenMebibyteBufferPassesHeaderButNotTheEngine) {
  std::vector<std::uint8_t> bytes = fixture_profile("gray_gamma22");
  const std::uint32_t declared = testing::load_be32(bytes, 0);
  EXPECT_EQ(check_icc_header(signed_buffer(0x1000000, 0x1000000)), 0x1000000u);
  bytes.resize(0x1000000);  // the declared size stays that of the real profile
  EXPECT_EQ(testing::load_be32(bytes, 0), declared);
  EXPECT_TRUE(parse_error(bytes).starts_with(kEnginePrefix));
  bytes.resize(0xFFFFFF);
  EXPECT_EQ(parse_error(bytes), "accepted");
}

TEST(ParseIccProfile, RefusesBrokenTagTables) {
  const std::vector<std::uint8_t> gray = fixture_profile("gray_gamma22");
  ASSERT_FALSE(gray.empty());
  const std::uint32_t size = testing::load_be32(gray, 0);
  const std::uint32_t count = testing::load_be32(gray, 128);
  // Entry i is at 132 + 12 i: signature, offset, size.
  auto with = [&](std::size_t offset, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = gray;
    store_u32_be(bytes, offset, value);
    return bytes;
  };
  EXPECT_EQ(parse_error(with(128, (size - 132) / 12 + 1)), "ICC tag table is corrupt");
  EXPECT_EQ(parse_error(with(128, 0xFFFFFFFF)), "ICC tag table is corrupt");
  EXPECT_EQ(parse_error(with(136, 132 + 12 * count - 4)), "ICC tag data is incomplete");
  EXPECT_EQ(parse_error(with(140, 7)), "ICC tag data is incomplete");
  // The last tag (kTRC) made to end one byte past the declared size, then exactly at it.
  const std::size_t last = 132 + 12 * std::size_t{count - 1};
  const std::uint32_t last_offset = testing::load_be32(gray, last + 4);
  EXPECT_EQ(parse_error(with(last + 8, size - last_offset + 1)), "ICC tag data is incomplete");
  EXPECT_EQ(parse_error(with(last + 8, size - last_offset)), "accepted");
}

TEST(ParseIccProfile, TruncatedAndMisdeclaredProfiles) {
  QUIB_COLORD_PROFILE_OR_SKIP(srgb, "sRGB");
  std::vector<std::uint8_t> truncated(srgb.begin(), srgb.begin() + 1000);
  EXPECT_EQ(parse_error(truncated), "ICC profile header is corrupt");
  std::vector<std::uint8_t> header_only(srgb.begin(), srgb.begin() + 100);
  EXPECT_EQ(parse_error(header_only), "ICC profile size is unsupported");
  std::vector<std::uint8_t> declared_short = srgb;
  store_u32_be(declared_short, 0, 1000);
  EXPECT_EQ(parse_error(declared_short), "ICC tag data is incomplete");
  std::vector<std::uint8_t> trailing = srgb;
  trailing.resize(srgb.size() + 64, 0xAB);
  EXPECT_EQ(parse_error(trailing), "accepted");
}

TEST(ParseIccProfile, EngineLimitsOnCurvesAndTables) {
  // A gray profile whose gray curve holds n entries, appended as a new last tag.
  auto gray_with_curve = [](std::uint32_t entries) {
    std::vector<std::uint8_t> bytes = fixture_profile("gray_gamma22");
    const auto curve = tag_offset(bytes, "kTRC");
    const std::uint32_t count = testing::load_be32(bytes, 128);
    const std::size_t entry = 132 + 12 * std::size_t{count - 1};
    EXPECT_TRUE(curve.has_value());
    const std::uint32_t offset = static_cast<std::uint32_t>(bytes.size());
    std::vector<std::uint8_t> tag = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};
    store_u32_be(tag, 8, entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
      const auto value = static_cast<std::uint16_t>(i * 65535ull / (entries - 1));
      tag.push_back(static_cast<std::uint8_t>(value >> 8));
      tag.push_back(static_cast<std::uint8_t>(value));
    }
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    store_u32_be(bytes, entry + 4, offset);
    store_u32_be(bytes, entry + 8, static_cast<std::uint32_t>(tag.size()));
    store_u32_be(bytes, 0, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
  };
  EXPECT_EQ(parse_error(gray_with_curve(40000)), "accepted");
  EXPECT_EQ(parse_error(gray_with_curve(40001)),
            std::string(kEnginePrefix) + "Curve Lut is too large");

  // The CMYK profile's A2B0 grid widened from 2 to 64 points: 64^4 × 3 entries.
  std::vector<std::uint8_t> cmyk = fixture_profile("cmyk_lut");
  const auto table = tag_offset(cmyk, "A2B0");
  ASSERT_TRUE(table.has_value());
  cmyk.at(*table + 10) = 64;
  EXPECT_EQ(parse_error(cmyk), std::string(kEnginePrefix) + "Invalid ICC profile");
}

// A parametric curve of function 0 (one parameter); functions from 5 on are not ones.
Bytes para(std::uint32_t function = 0) {
  return joined({text("para"), Bytes(4), be_bytes(function, 2), Bytes(2), be_bytes(0x10000, 4)});
}

// The 12 bytes before the entries of a sampled curve of `entries` entries: no more is read
// of a curve too long for the engine.
Bytes curve_head(std::uint32_t entries) { return joined({text("curv"), Bytes(4), be_bytes(entries, 4)}); }

// An 'mAB ' header with its B, M and A curve runs at the given offsets (0: none) and no
// matrix or grid; the B and M runs hold `outputs` elements, the A run `inputs`.
Bytes lut_ab(std::uint8_t inputs, std::uint8_t outputs, std::uint32_t b, std::uint32_t m, std::uint32_t a) {
  return joined({text("mAB "), Bytes(4), {inputs, outputs, 0, 0}, be_bytes(b, 4), Bytes(4), be_bytes(m, 4),
                 Bytes(4), be_bytes(a, 4)});
}

// A tag entry added to the gray profile: its data lies at `start` in the appended bytes.
struct ExtraTag {
  std::string signature;
  std::uint32_t start;
  std::uint32_t size;
};

// The gray fixture profile with `data` appended and the extra tags added to its table.
Bytes gray_with_tags(const Bytes& data, const std::vector<ExtraTag>& tags) {
  const Bytes base = fixture_profile("gray_gamma22");
  const std::uint32_t count = testing::load_be32(base, 128);
  const std::size_t table_end = 132 + 12 * std::size_t{count};
  const auto shift = static_cast<std::uint32_t>(12 * tags.size());
  Bytes bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(table_end));
  for (std::size_t offset = 136; offset < table_end; offset += 12)
    store_u32_be(bytes, offset, testing::load_be32(base, offset) + shift);
  const auto appended = static_cast<std::uint32_t>(base.size()) + shift;
  for (const ExtraTag& tag : tags) {
    bytes.insert(bytes.end(), tag.signature.begin(), tag.signature.end());
    Bytes place = joined({be_bytes(appended + tag.start, 4), be_bytes(tag.size, 4)});
    bytes.insert(bytes.end(), place.begin(), place.end());
  }
  bytes.insert(bytes.end(), base.begin() + static_cast<std::ptrdiff_t>(table_end), base.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  store_u32_be(bytes, 128, count + static_cast<std::uint32_t>(tags.size()));
  store_u32_be(bytes, 0, static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

// A lookup table's curve runs end at their element count, at the end of their tag or at an
// element that is no curve; a curve of more than 40000 entries inside them is refused. Runs
// that share their elements are checked each with its own start, count and end.
TEST(ParseIccProfile, EngineLimitsOnCurveRunsOfLookupTables) {
  const std::string too_large = std::string(kEnginePrefix) + "Curve Lut is too large";
  // Two parametric curves, then a curve of 40001 entries: its count ends at byte 76.
  const Bytes two_then_long = joined({lut_ab(1, 3, 32, 0, 0), para(), para(), curve_head(40001)});
  const Bytes stopped = joined({lut_ab(1, 3, 32, 0, 0), para(), para(5), curve_head(40001)});
  // The B run of the first table starts at the first of the shared curves, that of the
  // second table, 32 bytes further, at the second.
  const Bytes shared = joined({lut_ab(1, 2, 64, 0, 0), lut_ab(1, 2, 48, 0, 0), para(), para(), curve_head(40001)});
  Bytes long_run = lut_ab(1, 255, 32, 0, 0);
  for (int i = 0; i < 254; ++i) long_run = joined({long_run, para()});
  const Bytes past_the_run = joined({long_run, para(), curve_head(40001)});
  long_run = joined({long_run, curve_head(40001)});
  struct Case {
    const char* name;
    Bytes data;
    std::vector<ExtraTag> tags;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"third of three", two_then_long, {{"A2B0", 0, 76}}, too_large},
      {"third of two", joined({lut_ab(1, 2, 32, 0, 0), para(), para(), curve_head(40001)}), {{"A2B0", 0, 76}},
       "accepted"},
      {"count cut by the tag's end", two_then_long, {{"A2B0", 0, 75}}, "accepted"},
      {"in the A run", joined({lut_ab(3, 1, 0, 0, 32), para(), para(), curve_head(40001)}), {{"A2B0", 0, 76}},
       too_large},
      {"in the M run", joined({lut_ab(1, 3, 0, 32, 0), para(), para(), curve_head(40001)}), {{"A2B0", 0, 76}},
       too_large},
      {"after no curve", stopped, {{"A2B0", 0, 76}}, "accepted"},
      {"cut in one tag, whole in the next", two_then_long, {{"A2B0", 0, 75}, {"A2B1", 0, 76}}, too_large},
      {"third from the first start, second from the next", shared, {{"A2B0", 0, 108}, {"A2B1", 32, 76}},
       too_large},
      {"third from the first start only", shared, {{"A2B0", 0, 108}}, "accepted"},
      {"255th of 255", long_run, {{"A2B0", 0, static_cast<std::uint32_t>(long_run.size())}}, too_large},
      {"256th of 255", past_the_run, {{"A2B0", 0, static_cast<std::uint32_t>(past_the_run.size())}}, "accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error(gray_with_tags(c.data, c.tags)), c.expected);
  }
}

// Tables of many tags may point at one lookup table: each entry is checked in table order,
// and the first one refused gives the text.
TEST(ParseIccProfile, ChecksManyTagsThatShareOneLookupTable) {
  Bytes data = lut_ab(1, 255, 32, 32, 0);
  for (int i = 0; i < 255; ++i) data = joined({data, para()});
  const auto shared_size = static_cast<std::uint32_t>(data.size());
  const auto long_curve = static_cast<std::uint32_t>(data.size());
  data = joined({data, lut_ab(1, 1, 32, 0, 0), curve_head(40001)});
  std::vector<ExtraTag> tags;
  for (int i = 0; i < 5000; ++i) tags.push_back({"A2B0", 0, shared_size});
  EXPECT_TRUE(parse_error(gray_with_tags(data, tags)).starts_with(std::string(kEnginePrefix) + "Too many tags"));
  tags.push_back({"long", long_curve, 44});
  EXPECT_EQ(parse_error(gray_with_tags(data, tags)), std::string(kEnginePrefix) + "Curve Lut is too large");
}

// A photo whose profile's 100000 tags all point at a table of three runs of 255 curves is
// refused with the engine's text, its runs walked once rather than once a tag.
TEST(ParseIccProfile, ReaderRefusesAProfileOfManyTagsSharingOneTable) {
  const std::string name = "png_icc_100000_tags.png";
  test::expect_refused_within_peak({name, test::read_file(test::hostile_file_path(name)), test::kAmpleReaderArguments,
                                    std::string(kEnginePrefix) + "Too many tags (100000)"});
}

TEST(ParseIccProfile, RefusesProfilesThatAreNotImageSpaces) {
  const std::string not_image = "This ICC profile is not an image color space";
  const std::string unsupported = "Only RGB, grayscale and CMYK ICC sources are supported";
  EXPECT_EQ(parse_error(fixture_profile("rgb_device_link")), not_image);
  EXPECT_EQ(parse_error(fixture_profile("lab_abstract")), not_image);
  EXPECT_EQ(parse_error(fixture_profile("lab_color_space")), unsupported);
  QUIB_COLORD_PROFILE_OR_SKIP(named_colors, "x11-colors");
  EXPECT_EQ(parse_error(named_colors), not_image);
}

TEST(ParseIccProfile, WorkingSpaceSourceGivesItsNamedProfile) {
  auto profile = parse_icc_profile(WorkingSpace::AdobeRgb);
  ASSERT_TRUE(profile.has_value()) << profile.error();
  EXPECT_TRUE(profile->is_matrix_shaper());
  EXPECT_EQ(accept_embedded_icc(WorkingSpace::ProPhoto), ColorClass::Rgb);
}

struct AcceptanceCase {
  std::string name;
  bool from_colord;
  std::optional<ColorClass> color_class;
  std::string error;
};

class AcceptEmbeddedIcc : public ::testing::TestWithParam<AcceptanceCase> {};

TEST_P(AcceptEmbeddedIcc, AcceptsOrRefusesAsExpected) {
  const AcceptanceCase& c = GetParam();
  std::vector<std::uint8_t> bytes;
  if (c.from_colord) {
    QUIB_COLORD_PROFILE_OR_SKIP(colord, c.name);
    bytes = std::move(colord);
  } else {
    bytes = fixture_profile(c.name);
  }
  auto accepted = accept_embedded_icc(content_of(std::move(bytes)));
  if (c.color_class) {
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(*accepted, *c.color_class);
  } else {
    ASSERT_FALSE(accepted.has_value());
    EXPECT_EQ(accepted.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, AcceptEmbeddedIcc,
    ::testing::Values(
        AcceptanceCase{"AdobeRGB1998", true, ColorClass::Rgb, ""},
        AcceptanceCase{"ProPhotoRGB", true, ColorClass::Rgb, ""},
        AcceptanceCase{"sRGB", true, ColorClass::Rgb, ""},
        AcceptanceCase{"Rec709", true, ColorClass::Rgb, ""},
        AcceptanceCase{"WideGamutRGB", true, ColorClass::Rgb, ""},
        AcceptanceCase{"Bluish", true, ColorClass::Rgb, ""},
        AcceptanceCase{"Crayons", true, std::nullopt,
                       "This ICC profile is not an image color space"},
        AcceptanceCase{"gray_gamma22", false, ColorClass::Gray, ""},
        AcceptanceCase{"cmyk_lut", false, ColorClass::Cmyk, ""},
        AcceptanceCase{"rgb_lut", false, ColorClass::Rgb, ""},
        AcceptanceCase{"rgb_float_pipeline", false, ColorClass::Rgb, ""}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

TEST(AcceptEmbeddedIcc, EngineFailureCarriesTheEngineDescriptionAndPrintsNothing) {
  std::vector<std::uint8_t> cmyk = fixture_profile("cmyk_lut");
  const auto table = tag_offset(cmyk, "A2B0");
  ASSERT_TRUE(table.has_value());
  cmyk.at(*table) = 'x';  // an unknown tag type
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  auto accepted = accept_embedded_icc(content_of(cmyk));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(accepted.has_value());
  EXPECT_TRUE(accepted.error().starts_with(kEnginePrefix)) << accepted.error();
  EXPECT_GT(accepted.error().size(), std::string(kEnginePrefix).size());
}

// The engine's descriptions quote the signatures it does not know, which are the profile's
// own bytes: a refusal stays one line of printable text.
TEST(AcceptEmbeddedIcc, SignaturesTheEngineQuotesStayOneLineOfText) {
  const Bytes unknown_element = testing::pipeline_tag(3, 3, {joined({Bytes{'\n', '\r', 0xFF, 0}, Bytes(4)})}, {0});
  const Bytes unknown_segment = testing::pipeline_tag(
      3, 3, {testing::curve_set_element(3, testing::segmented_curve({}, {joined({Bytes{0x80, '\n', 'a', 0x7F}, Bytes(4)})}))},
      {0});
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {unknown_element, "Unknown MPE type '" + std::string(3, '?') + "' found."},
      {unknown_segment, "Unknown curve element type '" + std::string(2, '?') + "a?' found."},
  };
  for (const auto& [pipeline, description] : cases) {
    SCOPED_TRACE(description);
    auto accepted = accept_embedded_icc(content_of(testing::pipeline_profile(pipeline)));
    ASSERT_FALSE(accepted.has_value());
    EXPECT_EQ(accepted.error(), kEnginePrefix + description);
  }
}

}  // namespace
}  // namespace quib::icc_parse_test
