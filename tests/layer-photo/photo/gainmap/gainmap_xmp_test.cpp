/*
 * Tests parse_gainmap_xmp on hand-built XMP packets. It checks the defaults the parser fills in,
 * how it gathers a property's words from attributes and nested elements, and how it matches the
 * gain-map namespace. It also checks which packets give metadata, which give none, and which give
 * a named error. The number-list reader parse_gainmap_number_list and the boolean reader xmp_bool
 * are tested on their own. Most packets come from hdrgm_packet, built from attribute and element
 * text, and parse turns each string into bytes before parsing it.
 */
#include "layer-photo/photo/gainmap/gainmap_xmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "layer-photo/photo/gainmap/gainmap_xmp_values.h"
#include "tests/layer-photo/photo/jpeg/jpeg_bytes.h"

namespace quib::gainmap_xmp_test {
namespace {

using test::hdrgm_packet;
using test::text_bytes;

using Channels = std::array<float, 3>;

// Every test goes through here, so a parse failure shows up as the Result's error text.
Result<std::optional<GainMapMetadata>> parse(const std::string& packet) {
  return parse_gainmap_xmp(text_bytes(packet));
}

// On failure the EXPECTs report it and a default GainMapMetadata comes back, so the caller's own
// checks still run instead of touching an empty Result.
GainMapMetadata parsed_metadata(const std::string& packet) {
  Result<std::optional<GainMapMetadata>> parsed = parse(packet);
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_TRUE(parsed.has_value() && parsed->has_value());
  // An error turns into nullopt at the outer value_or, and nullopt turns into the default metadata
  // at the inner one.
  return parsed.value_or(std::nullopt).value_or(GainMapMetadata{});
}

// A single value in GainMapMin or GainMapMax stands for all three channels, and every property
// left unset takes its default.
TEST(ParseGainMapXmp, FillsDefaultsAroundTheGivenAttributes) {
  GainMapMetadata m = parsed_metadata(hdrgm_packet(R"(hdrgm:Version="1.0" hdrgm:GainMapMin="0" hdrgm:GainMapMax="2")"));
  EXPECT_EQ(m.gain_map_min, (Channels{0, 0, 0}));
  EXPECT_EQ(m.gain_map_max, (Channels{2, 2, 2}));
  EXPECT_EQ(m.gamma, (Channels{1, 1, 1}));
  EXPECT_EQ(m.base_offset, (Channels{1.0f / 64, 1.0f / 64, 1.0f / 64}));
  EXPECT_EQ(m.alternate_offset, (Channels{1.0f / 64, 1.0f / 64, 1.0f / 64}));
  EXPECT_EQ(m.base_hdr_headroom, 0.0f);
  EXPECT_EQ(m.alternate_hdr_headroom, 1.0f);
  EXPECT_TRUE(m.use_base_color_space);
}

TEST(ParseGainMapXmp, CollectsTheWordsOfAnElementAtAnyDepth) {
  // The list items are split by line feeds, a CR LF and a comment, and "3e0" reads as 3.
  std::string max = "<hdrgm:GainMapMax>\n <rdf:Seq>\n  <rdf:li>1</rdf:li>\r\n  <rdf:li>2.5\n</rdf:li>"
                    "<rdf:li><!-- c -->3e0</rdf:li>\n </rdf:Seq>\n</hdrgm:GainMapMax>"
                    "<hdrgm:Gamma>1.5<!-- split -->2</hdrgm:Gamma>";
  // The gamma element holds two text nodes: "1.5" and "2" are two words, refused as a count
  // of two; joined they would be one.
  EXPECT_EQ(parse(hdrgm_packet(R"(hdrgm:Version="1.0")", max)).error(), kInvalidJpegGainMapMetadata);
  // Cutting the string just before the gamma element leaves only the GainMapMax sequence, which
  // then parses.
  max.resize(max.find("<hdrgm:Gamma>"));
  GainMapMetadata m = parsed_metadata(hdrgm_packet(R"(hdrgm:Version="1.0")", max));
  EXPECT_EQ(m.gain_map_max, (Channels{1, 2.5f, 3}));
}

TEST(ParseGainMapXmp, ResolvesTheNamespaceByItsUriNotItsPrefix) {
  // The prefix g is bound to the gain-map URI, so g:Version and g:GainMapMax count. hdrgm is bound
  // to another URI here, so its GainMapMin is ignored and the minimum stays 0. The unprefixed
  // Other element sits in the gain-map namespace and holds a non-number, yet the packet still
  // parses.
  std::string packet =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
      R"(<rdf:Description xmlns:g="http://ns.adobe.com/hdr-gain-map/1.0/" g:Version="1.0" g:GainMapMax="3">)"
      R"(<Other xmlns="http://ns.adobe.com/hdr-gain-map/1.0/">x</Other>)"
      R"(<hdrgm:GainMapMin xmlns:hdrgm="urn:other">5</hdrgm:GainMapMin>)"
      R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";
  GainMapMetadata m = parsed_metadata(packet);
  EXPECT_EQ(m.gain_map_max, (Channels{3, 3, 3}));
  EXPECT_EQ(m.gain_map_min, (Channels{0, 0, 0}));
}

TEST(ParseGainMapXmp, AnswersEachPacketAsSpecified) {
  struct Case {
    std::string name;
    std::string packet;
    // Empty for metadata, "none" for no metadata, else the error text.
    std::string outcome;
  };
  const std::string invalid = kInvalidJpegGainMapMetadata;
  // Builds a packet from hdrgm attribute text and optional element text.
  auto with = [](std::string_view attributes, std::string_view elements = {}) {
    return hdrgm_packet(attributes, elements);
  };
  // Nests depth empty e elements inside the description, to probe the nesting limit.
  auto nested = [](std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += "<e>";
      close += "</e>";
    }
    return open + close;
  };
  // The version must read exactly 1.0 once white space is trimmed, and the trimmed set includes
  // the no-break space. BaseRenditionIsHDR reads false only for the word False, so any other value
  // marks an HDR base and is refused. Range faults, such as an infinite or over-large maximum,
  // give kInvalidGainMapMetadata rather than the XMP syntax error.
  std::vector<Case> cases = {
      {"no version", with(R"(hdrgm:GainMapMax="2")"), "none"},
      {"not xmp at all", "<a><b/></a>", "none"},
      {"version with white space", with("", "<hdrgm:Version>\n 1.0\u00A0\n</hdrgm:Version>"), ""},
      {"version 1", with(R"(hdrgm:Version="1")"), kUnsupportedXmpGainMapVersion},
      {"version 1.00", with(R"(hdrgm:Version="1.00")"), kUnsupportedXmpGainMapVersion},
      {"base rendition False", with(R"(hdrgm:Version="1.0" hdrgm:BaseRenditionIsHDR=" False ")"), ""},
      {"base rendition false", with(R"(hdrgm:Version="1.0" hdrgm:BaseRenditionIsHDR="false")"),
       kHdrBaseJpegGainMap},
      {"base rendition empty", with(R"(hdrgm:Version="1.0" hdrgm:BaseRenditionIsHDR="")"), kHdrBaseJpegGainMap},
      {"attribute and element of one name", with(R"(hdrgm:Version="1.0" hdrgm:GainMapMax="2")",
                                                 "<hdrgm:GainMapMax>3</hdrgm:GainMapMax>"),
       invalid},
      {"a property inside a property", with(R"(hdrgm:Version="1.0")",
                                            "<hdrgm:GainMapMax><hdrgm:Gamma>2</hdrgm:Gamma></hdrgm:GainMapMax>"),
       invalid},
      {"two values", with(R"(hdrgm:Version="1.0" hdrgm:GainMapMin="0 1")"), invalid},
      {"no value", with(R"(hdrgm:Version="1.0" hdrgm:GainMapMin=" ")"), invalid},
      {"a word that is no number", with(R"(hdrgm:Version="1.0" hdrgm:Gamma="1,5")"), invalid},
      {"equal capacities", with(R"(hdrgm:Version="1.0" hdrgm:HDRCapacityMax="3 3 3")"), ""},
      {"unequal capacities", with(R"(hdrgm:Version="1.0" hdrgm:HDRCapacityMax="3 4 5")"), invalid},
      {"not-a-number capacity", with(R"(hdrgm:Version="1.0" hdrgm:HDRCapacityMax="nan")"), invalid},
      {"infinite max", with(R"(hdrgm:Version="1.0" hdrgm:GainMapMax="Infinity")"), kInvalidGainMapMetadata},
      {"max beyond 64", with(R"(hdrgm:Version="1.0" hdrgm:GainMapMax="1e3")"), kInvalidGainMapMetadata},
      {"a reference in an attribute", with(R"(hdrgm:Version="1.0" hdrgm:Note="a &amp; b")"), ""},
      {"a reference in text", with(R"(hdrgm:Version="1.0")", "<hdrgm:Note>a &amp; b</hdrgm:Note>"), invalid},
      {"a character reference outside any property", with(R"(hdrgm:Version="1.0")", "<x>&#65;</x>"), invalid},
      {"cdata", with(R"(hdrgm:Version="1.0")", "<x><![CDATA[1]]></x>"), invalid},
      {"a line feed before the declaration", "\n<?xml version=\"1.0\"?>" + with(R"(hdrgm:Version="1.0")"), ""},
      {"an instruction after a property's text",
       with(R"(hdrgm:Version="1.0")", "<hdrgm:GainMapMax>2<?x?></hdrgm:GainMapMax>"), ""},
      {"an instruction between two words",
       with(R"(hdrgm:Version="1.0")", "<hdrgm:GainMapMax>1<?x?>2</hdrgm:GainMapMax>"), invalid},
      {"a document type", "<!DOCTYPE x><x/>", invalid},
      {"malformed xml", with(R"(hdrgm:Version="1.0")", "<x>"), invalid},
      // The description is the third element deep: 29 more make 32 nested elements, 30 make 33.
      {"32 nested elements", with(R"(hdrgm:Version="1.0")", nested(29)), ""},
      {"33 nested elements", with(R"(hdrgm:Version="1.0")", nested(30)), invalid},
  };
  // ASSERT stops a case whose Result differs in kind and prints its error. Only after that are the
  // inner optional or the error text compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<GainMapMetadata>> parsed = parse(c.packet);
    if (c.outcome.empty()) {
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      EXPECT_TRUE(parsed->has_value());
    } else if (c.outcome == "none") {
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      EXPECT_FALSE(parsed->has_value());
    } else {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), c.outcome);
    }
  }
}

TEST(ParseGainMapNumberList, ReadsDecimalWordsBetweenUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::vector<float> numbers;
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Words split on Unicode white space, including no-break, em, ideographic and line-separator
  // spaces. Values out of range saturate. 1e39, and 1 followed by 44 zeros times 1e-5, both become
  // infinity, and 1e-59 becomes 0. 16777217 is 2^24 + 1, which rounds to the float 16777216.
  std::vector<Case> cases = {
      {"1", {1}},
      {"+1.5 -2 .25 3. 1e2 1E-1 2.5e+1", {1.5f, -2, 0.25f, 3, 100, 0.1f, 25}},
      {"\t1\n2\r3\u00A04\u20035\u30006\u2028", {1, 2, 3, 4, 5, 6}},
      {"inf -INFINITY", {kInf, -kInf}},
      {"1e39 -1e39 1e-50 -0", {kInf, -kInf, 0, -0.0f}},
      {"1" + std::string(44, '0') + "e-5 0.00000000000000000000000000001e-30", {kInf, 0}},
      {"16777217", {16777216}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::vector<float>> numbers = parse_gainmap_number_list(c.text);
    ASSERT_TRUE(numbers.has_value()) << numbers.error();
    ASSERT_EQ(numbers->size(), c.numbers.size());
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      EXPECT_EQ((*numbers)[i], c.numbers[i]);
      // EXPECT_EQ treats 0 and −0 as equal, so the sign is checked separately to show that −0
      // keeps its sign.
      EXPECT_EQ(std::signbit((*numbers)[i]), std::signbit(c.numbers[i]));
    }
  }
  // NaN never compares equal to itself, so it is checked with isnan rather than in the table.
  Result<std::vector<float>> nan = parse_gainmap_number_list("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan((*nan)[0]));
  // Commas, bare signs or points, exponents without digits, hex, a second point and partial words
  // are each refused with the JPEG gain-map error.
  for (std::string refused : {"1,5", "e5", ".", "1e", "1e+", "--1", "+-1", "0x10", "1.2.3", "infinit", "nan1", "\u00851x"})
    EXPECT_EQ(parse_gainmap_number_list(refused).error(), kInvalidJpegGainMapMetadata) << refused;
}

// Only the word False, with or without surrounding white space, reads false. Every other text
// reads true, including the empty string and lowercase false.
TEST(XmpBool, IsFalseOnlyForFalse) {
  EXPECT_FALSE(xmp_bool("False"));
  EXPECT_FALSE(xmp_bool("\u3000 False\n"));
  for (std::string_view text : {"false", "FALSE", "", "0", "True", "no"}) EXPECT_TRUE(xmp_bool(text)) << text;
}

}  // namespace
}  // namespace quib::gainmap_xmp_test
