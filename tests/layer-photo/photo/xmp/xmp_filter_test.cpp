/*
 * Drives filter_xmp_packet through import_filtered, which turns each outcome into the kept bytes,
 * "absent" when nothing survives, or "error: " plus the message. The tests show that the output
 * holds each kept rdf:Description found directly under rdf:RDF. Each one carries the namespace
 * declarations it inherits, loses the properties the filter drops, and is left out if it ends up
 * empty; whitespace, instructions and wrappers around the descriptions are removed. Tables group
 * three kinds of packet: those that keep nothing, those refused as malformed XML, and those whose
 * instructions and stray text must not change the result; check_xmp_packet must give the filter's
 * verdict on all of them. The last test pins xmp_property_kept's decision by namespace, local
 * name, location stripping and mode.
 */
#include "layer-photo/photo/xmp/xmp_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "layer-photo/photo/xmp/xmp_property_kept.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::xmp_filter_test {
namespace {

// The rdf namespace declaration as a single attribute. It is spliced into the packets and into the
// expected output, where the filter copies it onto each kept description.
constexpr std::string_view kRdfDeclaration =
    R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")";

// Copies the text's bytes unchanged, so an escape such as a byte order mark or a byte that is not
// UTF-8 reaches the filter exactly as written.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The filter's output as text; "absent" when nothing was kept.
std::string import_filtered(std::string_view packet, bool strip_location = false) {
  // filter_xmp_packet returns an error, an empty optional when no description keeps a property, or
  // the kept bytes. The three branches below map these to distinct strings so that one EXPECT_EQ
  // covers every outcome.
  auto result = filter_xmp_packet(bytes_of(packet), strip_location, XmpFilterMode::Import);
  if (!result) return "error: " + result.error();
  if (!*result) return "absent";
  return std::string((*result)->begin(), (*result)->end());
}

// The ancestors' declarations are written right after the element name, rdf:RDF's before
// xmpmeta's, followed by the description's own attributes in source order. tiff:Orientation is
// dropped and dc:format kept, while the wrapper, xmpmeta and rdf:RDF tags disappear; the
// self-closing form is preserved.
TEST(XmpFilter, RewritesADescriptionWithItsAncestorsDeclarations) {
  std::string packet = std::string(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )") + std::string(kRdfDeclaration) +
      R"(><rdf:Description rdf:about="" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" )"
      R"(xmlns:dc="http://purl.org/dc/elements/1.1/" tiff:Orientation="6" dc:format="image/png"/>)"
      R"(</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
  EXPECT_EQ(import_filtered(packet),
            std::string("<rdf:Description ") + std::string(kRdfDeclaration) +
                R"( xmlns:x="adobe:ns:meta/" rdf:about="" xmlns:tiff="http://ns.adobe.com/tiff/1.0/")"
                R"( xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format="image/png"/>)");
}

// Declarations are inherited innermost first, and an inner or own declaration hides an outer one
// with the same prefix: rdf:RDF's dc hides xmpmeta's urn:outer, and the description's own x hides
// xmpmeta's. Own values are written again in double quotes, so &amp; stays &amp; and the
// single-quoted a"b becomes a&quot;b.
TEST(XmpFilter, InheritsInnermostDeclarationsFirstAndReescapesOwnValues) {
  std::string packet =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" xmlns:dc="urn:outer"><rdf:RDF )" +
      std::string(kRdfDeclaration) +
      R"( xmlns:dc="http://purl.org/dc/elements/1.1/"><rdf:Description rdf:about="a&amp;b" )"
      R"(xmlns:x="urn:own" dc:format='a"b' xml:lang="en"/></rdf:RDF></x:xmpmeta>)";
  EXPECT_EQ(import_filtered(packet),
            std::string("<rdf:Description ") + std::string(kRdfDeclaration) +
                R"( xmlns:dc="http://purl.org/dc/elements/1.1/" rdf:about="a&amp;b")"
                R"( xmlns:x="urn:own" dc:format="a&quot;b" xml:lang="en"/>)");
}

// Kept property elements are copied byte for byte, including references, a comment, CDATA and a
// nested tiff:Orientation; only a description's direct children are judged. DocumentID, History
// and the whitespace between children go. The second description keeps nothing and vanishes
// despite its rdf:about, and the one under x:other is ignored because it is not a child of
// rdf:RDF.
TEST(XmpFilter, KeepsPropertyElementsWithTheirContentsUnfiltered) {
  std::string description_open =
      std::string("<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"") +
      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
      " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">";
  std::string kept_tool = "<xmp:CreatorTool>Quib &amp; Co&#160;</xmp:CreatorTool>";
  std::string kept_subject = R"(<dc:subject>
    <rdf:Bag><!-- keep --><rdf:li>harbour</rdf:li><rdf:li><![CDATA[a<b]]></rdf:li>
     <rdf:li rdf:parseType="Resource"><tiff:Orientation>6</tiff:Orientation></rdf:li></rdf:Bag>
   </dc:subject>)";
  std::string packet = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF " +
      std::string(kRdfDeclaration) + ">\n  " + description_open + R"(
   <xmpMM:DocumentID>xmp.did:1</xmpMM:DocumentID>
   <xmpMM:History><rdf:Seq><rdf:li>saved</rdf:li></rdf:Seq></xmpMM:History>
   )" + kept_tool + "\n   " + kept_subject + R"(
  </rdf:Description>
  <rdf:Description rdf:about="" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="1"><tiff:XResolution>72</tiff:XResolution></rdf:Description>
  <x:other><rdf:Description><dc:title>ignored</dc:title></rdf:Description></x:other>
 </rdf:RDF>
</x:xmpmeta>)";
  // The expected start tag: the inherited declarations come right after the element name, then the
  // original attributes. Every declaration stays, even xmpMM, whose properties were all dropped.
  std::string rewritten_open =
      "<rdf:Description " + std::string(kRdfDeclaration) + " xmlns:x=\"adobe:ns:meta/\" " +
      description_open.substr(std::string_view("<rdf:Description ").size());
  EXPECT_EQ(import_filtered(packet),
            rewritten_open + kept_tool + kept_subject + "</rdf:Description>");
}

// The default namespace applies to element names but not to unprefixed attributes. The Orientation
// attribute has no namespace and stays, while the Orientation element falls in the tiff namespace
// and is dropped. q:thing, whose prefix the packet never declares, is still kept.
TEST(XmpFilter, JudgesElementsInTheDefaultNamespaceAndUnprefixedAttributesInNone) {
  std::string packet = "<rdf:RDF " + std::string(kRdfDeclaration) +
      R"(><rdf:Description xmlns="http://ns.adobe.com/tiff/1.0/" Orientation="6">)"
      R"(<Orientation>6</Orientation><q:thing>1</q:thing></rdf:Description></rdf:RDF>)";
  EXPECT_EQ(import_filtered(packet),
            "<rdf:Description " + std::string(kRdfDeclaration) +
                R"( xmlns="http://ns.adobe.com/tiff/1.0/" Orientation="6"><q:thing>1</q:thing>)"
                "</rdf:Description>");
}

// With stripping, both the GPS coordinate and the city go, and the emptied description goes with
// them. Without stripping, the description comes back with only the inherited rdf declaration
// added.
TEST(XmpFilter, StripsLocationOnlyWhenAsked) {
  std::string packet = "<rdf:RDF " + std::string(kRdfDeclaration) +
      R"(><rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/")"
      R"( xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" exif:GPSLatitude="48,30.0N")"
      R"( photoshop:City="Brest"/></rdf:RDF>)";
  EXPECT_EQ(import_filtered(packet, true), "absent");
  EXPECT_EQ(import_filtered(packet, false),
            "<rdf:Description " + std::string(kRdfDeclaration) +
                R"( xmlns:exif="http://ns.adobe.com/exif/1.0/")"
                R"( xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" exif:GPSLatitude="48,30.0N")"
                R"( photoshop:City="Brest"/>)");
}

// The fixture yields two descriptions in import mode, each with its inherited declarations, and
// only dc:creator in rights mode. A mode cast from 2 keeps nothing yet is no error, so value()
// succeeds and holds an empty optional.
TEST(XmpFilter, FiltersAPhotoPacket) {
  std::vector<std::uint8_t> packet = test::read_file(test::fixture_path("metadata/photo.xmp"));
  std::string inherited = std::string(kRdfDeclaration) + " xmlns:x=\"adobe:ns:meta/\" rdf:about=\"\"";
  std::string expected =
      "<rdf:Description " + inherited + " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
      "<dc:creator>\n   <rdf:Seq>\n    <rdf:li>A. Person</rdf:li>\n   </rdf:Seq>\n  </dc:creator>" +
      "<dc:title>\n   <rdf:Alt>\n    <rdf:li xml:lang='x-default'>Harbour</rdf:li>\n" +
      "   </rdf:Alt>\n  </dc:title></rdf:Description>" +
      "<rdf:Description " + inherited + " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">" +
      "<xmp:CreatorTool>Quib Shot 2</xmp:CreatorTool></rdf:Description>";
  auto kept = filter_xmp_packet(packet, false, XmpFilterMode::Import).value();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(std::string(kept->begin(), kept->end()), expected);

  auto rights = filter_xmp_packet(packet, false, XmpFilterMode::Rights).value();
  ASSERT_TRUE(rights.has_value());
  EXPECT_EQ(std::string(rights->begin(), rights->end()),
            "<rdf:Description " + inherited + " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
                "<dc:creator>\n   <rdf:Seq>\n    <rdf:li>A. Person</rdf:li>\n   </rdf:Seq>\n" +
                "  </dc:creator></rdf:Description>");
  EXPECT_EQ(filter_xmp_packet(packet, false, static_cast<XmpFilterMode>(2)).value(), std::nullopt);
}

// Concatenates the given number of copies; zero times gives the empty string.
std::string repeated(std::string_view text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

// Nests depth elements named a inside one another, so nested(64) reaches 64 open elements at its
// innermost point.
std::string nested(std::size_t depth) { return repeated("<a>", depth) + repeated("</a>", depth); }

// A named packet; the name is streamed into each failure message to tell table rows apart.
struct Case {
  const char* name;
  std::string packet;
};

// Packets that parse but yield no description. They include a description with no rdf:RDF around
// it, a byte order mark before the declaration, character references, and 64 levels of nesting,
// which is accepted while 65 levels are refused below.
std::vector<Case> packets_keeping_nothing() {
  return {
      {"empty", ""},
      {"text and several top-level elements", "text<a/>more<b>x</b>"},
      {"declaration after a byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>"},
      {"declaration after elements", "<a/><?xml version=\"1.0\"?>"},
      {"character reference", "<a>&#160;&#x1F600;</a>"},
      {"64 open elements", nested(64)},
      {"no rdf:RDF", "<rdf:Description " + std::string(kRdfDeclaration) + " a=\"1\"/>"},
  };
}

TEST(XmpFilter, AcceptsWhatTheReaderReadsWithoutKeepingAnything) {
  for (const Case& c : packets_keeping_nothing()) EXPECT_EQ(import_filtered(c.packet), "absent") << c.name;
}

// Each row breaks a rule the filter enforces: a document type anywhere, an undefined entity or
// code point zero, a bare ampersand, a repeated attribute, unclosed or mismatched tags, more than
// 64 open elements, invalid UTF-8 in text, or a malformed processing instruction. The last row
// counts rdf:RDF, rdf:Description and dc:title as three levels, so 62 more make 65; this shows the
// limit also holds inside properties that are copied verbatim.
std::vector<Case> packets_not_well_formed() {
  return {
      {"document type", "<!DOCTYPE a><a/>"},
      {"document type after the declaration", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
      {"undefined entity", "<a>&nbsp;</a>"},
      {"reference to no character", "<a>&#0;</a>"},
      {"bare ampersand", "<a>fish & chips</a>"},
      {"repeated attribute", "<a b=\"1\" b=\"2\"/>"},
      {"unclosed element", "<a><b></b>"},
      {"mismatched end tag", "<a></b>"},
      {"end tag without start", "</a>"},
      {"65 open elements", nested(65)},
      {"not UTF-8", "<a>\xC3\x28</a>"},
      {"document type after a line feed and the declaration", "\n<?xml version=\"1.0\"?><!DOCTYPE a><a/>"},
      {"document type between elements", "<a/><?x?><!DOCTYPE a><b/>"},
      {"instruction in an attribute value", "<a b=\"<?x?>\"/>"},
      {"reference cut by an instruction", "<a>&am<?x?>p;</a>"},
      {"instruction without a name", "<a><?" "?></a>"},
      {"instruction beginning with white space", "<a><? x?></a>"},
      {"unclosed instruction", "<a/><?x"},
      {"unclosed element after an instruction", "<?xml version=\"1.0\"?>\n<a><?x?>"},
      {"CDATA section left open in a kept property",
       "<rdf:RDF " + std::string(kRdfDeclaration) +
           "><rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><![CDATA[left open"},
      {"65 open elements down a kept property",
       "<rdf:RDF " + std::string(kRdfDeclaration) + "><rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
           "<dc:title>" + nested(62) + "</dc:title></rdf:Description></rdf:RDF>"},
  };
}

// Every refusal carries the same message. The doctype fixture checks the same verdict on bytes
// read from a file.
TEST(XmpFilter, RefusesWhatIsNotWellFormedXml) {
  for (const Case& c : packets_not_well_formed())
    EXPECT_EQ(import_filtered(c.packet), "error: Invalid XMP metadata") << c.name;
  std::vector<std::uint8_t> doctype = test::read_file(test::fixture_path("metadata/doctype.xmp"));
  EXPECT_EQ(filter_xmp_packet(doctype, false, XmpFilterMode::Import).error(), "Invalid XMP metadata");
}

// A packet whose one description keeps dc:format, with text around the elements and inside
// the property.
std::string format_packet(std::string_view before, std::string_view inside, std::string_view after) {
  // before lands ahead of xmpmeta, inside right after the dc:format start tag, and after past the
  // final end tag.
  return std::string(before) + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF " + std::string(kRdfDeclaration) +
         "><rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         "<dc:format>" + std::string(inside) + "image/png</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>" +
         std::string(after);
}

// Each row adds instructions, declarations or text that the filter must skip. An instruction
// inside a kept property is removed, unlike the comment the earlier test sees copied. Bytes that
// are not UTF-8 are accepted inside instructions, whereas in element text they are refused. The
// last two rows check that very long runs before the elements are still skipped.
std::vector<Case> packets_with_instructions_and_text() {
  constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  constexpr std::string_view kWrapperEnd = "<?xpacket end=\"w\"?>";
  return {
      {"line feed before the declaration", format_packet("\n" + std::string(kDeclaration), "", "")},
      {"text before the declaration", format_packet("text " + std::string(kDeclaration) + "\n", "", "")},
      {"declaration after the elements", format_packet("", "", "\n" + std::string(kDeclaration))},
      {"instruction between elements", format_packet("<a/><?quib x?>\n<b>text</b>", "", kWrapperEnd)},
      {"instruction inside a kept property", format_packet("", "<?quib x?>", "")},
      {"declaration inside a kept property", format_packet("", kDeclaration, "")},
      {"instructions named xml in any case, holding bytes that are not UTF-8",
       format_packet("<?XML?>", "<?Xml \xFF?>", "<?xml?>")},
      {"two top-level elements", format_packet("<quib>1</quib>", "", "<quib>2</quib>")},
      {"70000 line feeds before the declaration",
       format_packet(std::string(70000, '\n') + std::string(kDeclaration), "", "")},
      {"10000 instructions before the elements", format_packet(repeated("<?quib?>", 10000), "", "")},
  };
}

// Processing instructions, the XML declaration and the packet wrapper among them, are skipped
// wherever they stand, as is text around the elements: each packet gives the bytes the same
// packet gives without them.
TEST(XmpFilter, SkipsInstructionsAndTopLevelTextWhereverTheyStand) {
  std::string expected = import_filtered(format_packet("", "", ""));
  // Guards against a baseline of "absent" or an error, which would let broken rows match it
  // trivially.
  ASSERT_TRUE(expected.starts_with("<rdf:Description ")) << expected;
  for (const Case& c : packets_with_instructions_and_text()) EXPECT_EQ(import_filtered(c.packet), expected) << c.name;
}

// Reduces any Result to "accepted" or its error text, so check_xmp_packet and filter_xmp_packet
// can be compared whatever their success types.
template <typename T>
std::string verdict(const Result<T>& result) {
  return result ? "accepted" : "error: " + result.error();
}

// The verdict alone, without the rewritten descriptions, is the filter's on every packet above
// in every mode.
TEST(XmpFilter, CheckGivesTheVerdictOfTheFilter) {
  // Gathers every table above plus the two fixture files, accepted and refused packets alike.
  std::vector<Case> cases = packets_keeping_nothing();
  for (auto more : {packets_not_well_formed, packets_with_instructions_and_text})
    std::ranges::move(more(), std::back_inserter(cases));
  for (const char* fixture : {"metadata/photo.xmp", "metadata/doctype.xmp"}) {
    std::vector<std::uint8_t> bytes = test::read_file(test::fixture_path(fixture));
    cases.push_back({fixture, std::string(bytes.begin(), bytes.end())});
  }
  struct Settings {
    bool strip_location;
    std::uint8_t mode;
  };
  for (const Case& c : cases) {
    // Four settings: the mode cast from 0 with and without location stripping, and the modes cast
    // from 1 and 2 without stripping.
    for (Settings settings : {Settings{false, 0}, Settings{true, 0}, Settings{false, 1}, Settings{false, 2}}) {
      auto mode = static_cast<XmpFilterMode>(settings.mode);
      std::vector<std::uint8_t> packet = bytes_of(c.packet);
      // Both functions get the same fresh byte copy and the same settings.
      EXPECT_EQ(verdict(check_xmp_packet(packet, settings.strip_location, mode)),
                verdict(filter_xmp_packet(packet, settings.strip_location, mode)))
          << c.name << " strip " << settings.strip_location << " mode " << int(settings.mode);
    }
  }
}

// A fuzzed PNG whose XMP packet ends inside a CDATA section of a kept property: the packet is
// dropped as malformed and the import goes on to the damaged chunk after it.
TEST(XmpFilter, ReadsNoByteBeyondAPacketFoundByTheFuzzer) {
  // The reader runs as a separate process on the fuzzed file. Exit code 1, empty standard output
  // and only the chunk-type message on standard error show that the failure is reported for the
  // later chunk, not for the packet.
  test::ProcessResult reader = test::run_reader(
      test::kAmpleReaderArguments, {.file = test::fixture_path("regressions/png_xmp_cdata_left_open.png")});
  EXPECT_EQ(reader.exit_code, 1);
  EXPECT_TRUE(reader.out.empty());
  EXPECT_EQ(reader.err, "I[EE][EE][EE]: invalid chunk type\n");
}

TEST(XmpPropertyKept, DecidesByNamespaceAndLocalName) {
  constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
  constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
  constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";
  constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
  constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
  constexpr std::string_view kIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
  constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
  struct Case {
    std::string_view namespace_name;
    std::string_view local;
    bool strip_location;
    std::uint8_t mode;
    bool kept;
  };
  std::vector<Case> cases{
      {"http://ns.adobe.com/xap/1.0/mm/", "DocumentID", false, 0, false},
      {"http://ns.adobe.com/xmp/note/", "HasExtendedXMP", false, 0, false},
      {"http://ns.adobe.com/camera-raw-settings/1.0/", "Exposure2012", false, 0, false},
      {"http://ns.adobe.com/hdr-gain-map/1.0/", "Version", false, 0, false},
      {"http://ns.apple.com/HDRGainMap/1.0/", "HDRGainMapVersion", false, 0, false},
      {"http://ns.google.com/photos/1.0/container/", "Directory", false, 0, false},
      {"http://ns.google.com/photos/1.0/container/item/", "Mime", false, 0, false},
      {"http://ns.google.com/photos/1.0/camera/", "MotionPhoto", false, 0, false},
      {"http://ns.google.com/photos/1.0/depthmap/", "Format", false, 0, false},
      {"http://ns.google.com/photos/1.0/image/", "Mime", false, 0, false},
      {kXmp, "Thumbnails", false, 0, false},
      {kXmp, "CreatorTool", false, 0, true},
      {kExif, "PixelXDimension", false, 0, false},
      {kExif, "NativeDigest", false, 0, false},
      {kTiff, "Orientation", false, 0, false},
      {kTiff, "ResolutionUnit", false, 0, false},
      {kTiff, "Make", false, 0, true},
      {kTiff, "orientation", false, 0, true},
      {kPhotoshop, "DocumentAncestors", false, 0, false},
      {kPhotoshop, "ICCProfile", false, 0, false},
      {kPhotoshop, "City", false, 0, true},
      {kPhotoshop, "City", true, 0, false},
      {kPhotoshop, "Country", true, 0, false},
      {kExif, "GPSLatitude", false, 0, true},
      {kExif, "GPSLatitude", true, 0, false},
      {kExif, "GPS", true, 0, false},
      {kExif, "GP", true, 0, true},
      {kTiff, "GPSLatitude", true, 0, true},
      {kIptcCore, "CountryCode", true, 0, false},
      {kIptcExt, "LocationShown", true, 0, false},
      {kIptcExt, "LocationShown", false, 0, true},
      {"", "Orientation", false, 0, true},
      {"urn:unknown", "Anything", true, 0, true},
      {kDc, "creator", false, 1, true},
      {kDc, "Creator", false, 1, false},
      {kDc, "title", false, 1, false},
      {kTiff, "Copyright", false, 1, true},
      {"http://ns.adobe.com/xap/1.0/rights/", "UsageTerms", false, 1, true},
      {"http://ns.useplus.org/ldf/xmp/1.0/", "Licensor", false, 1, true},
      {kPhotoshop, "Credit", true, 1, true},
      {kIptcCore, "CreatorContactInfo", false, 1, true},
      {kPhotoshop, "City", false, 1, false},
      {kDc, "creator", false, 2, false},
      {"", "Orientation", false, 7, false},
  };
  for (const Case& c : cases) {
    auto mode = static_cast<XmpFilterMode>(c.mode);
    EXPECT_EQ(xmp_property_kept(c.namespace_name, c.local, c.strip_location, mode), c.kept)
        << c.namespace_name << " " << c.local << " strip " << c.strip_location << " mode "
        << int(c.mode);
  }
}

}  // namespace
}  // namespace quib::xmp_filter_test
