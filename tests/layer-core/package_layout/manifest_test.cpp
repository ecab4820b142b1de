/*
 * Checks three things: the manifest serializer writes its members sorted by key, and adds
 * "metadata" only when a metadata object is given; photo metadata blocks become raw resources plus
 * a reference object keyed by block kind; and a written manifest is read back at exactly
 * kManifestTextLimit bytes but refused one byte over. Identities are made by repeating a single
 * digit 32 times. The matching {"ref":...} text can therefore be typed out by hand in the expected
 * strings.
 */
#include "layer-core/package_layout/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/photo_metadata_resources.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/package_records/package_json_text.h"

namespace quib::manifest_test {
namespace {

using testing::json_text;

// Repeats one digit 32 times and parses the result as an identity. ref below spells out that same
// identity as reference text.
AuthoredIdentity identity(char digit) { return parse_identity(std::string(32, digit)).value(); }

// The text reference_object is expected to write for identity(digit).
std::string ref(char digit) { return R"({"ref":")" + std::string(32, digit) + R"("})"; }

// Fixes every manifest member except metadata, so the two calls in the test differ only there. The
// pack segments have empty content and share identity '6'. Only their descriptors {"id":"r"} and
// {"id":"s"} show up, under "resources".
std::string manifest_text(const PackageJson* metadata) {
  const PackageJson default_output = reference_object(identity('1'));
  const PackageJson root = reference_object(identity('2'));
  const std::vector<PackageJson> objects = {PackageJson::object({{"id", PackageJson::text("a")}}),
                                            PackageJson::object({{"id", PackageJson::text("b")}})};
  const std::vector<PackageJson> outputs = {default_output, reference_object(identity('3'))};
  std::vector<PackSegment> pack;
  for (const char* id : {"r", "s"})
    pack.push_back(PackSegment{bytes_owner(new_byte_content(std::vector<std::uint8_t>{}).content), identity('6'),
                               PackageJson::object({{"id", PackageJson::text(id)}})});
  std::vector<std::uint8_t> out;
  // The aggregate's field order does not set the output order: the serializer sorts by key, as the
  // expected text shows.
  serialize_manifest(PackageManifest{default_output, identity('4'), metadata, objects, outputs, pack, root}, out);
  return std::string(out.begin(), out.end());
}

TEST(Manifest, MembersAreWrittenInKeyOrderAndMetadataOnlyWhenPresent) {
  // head holds every key that sorts before "metadata" and tail every key after it. The metadata
  // member, when present, therefore lands between "format" and "objects".
  const std::string head = R"({"default_output":)" + ref('1') + R"(,"document":")" + std::string(32, '4') +
                           R"(","format":"quib.canvas",)";
  const std::string tail = R"("objects":[{"id":"a"},{"id":"b"}],"outputs":[)" + ref('1') + "," + ref('3') +
                           R"(],"resources":[{"id":"r"},{"id":"s"}],"root":)" + ref('2') + R"(,"version":1})";
  EXPECT_EQ(manifest_text(nullptr), head + tail);
  const PackageJson metadata = PackageJson::object({{"exif", reference_object(identity('5'))}});
  EXPECT_EQ(manifest_text(&metadata), head + R"("metadata":{"exif":)" + ref('5') + "}," + tail);
}

// Each call makes fresh content with its own identity, so the blocks below are told apart by
// identity even if their bytes match.
ContentRef block(std::vector<std::uint8_t> bytes) { return new_byte_content(std::move(bytes)); }

// Each present block is a resource under its own identity and a reference under its kind.
TEST(Manifest, PhotoMetadataRecordTable) {
  const ContentRef exif = block({'E', 'x'});
  const ContentRef xmp = block({'<', 'x', '/', '>'});
  const ContentRef iptc = block({0x1C, 0x02});
  const ContentRef empty = block({});
  struct Case {
    const char* name;
    PhotoMetadata metadata;
    std::string expected;
    std::vector<std::string> kinds;
  };
  // expected holds one of three things: the written record's JSON, "nothing" when no record is
  // written, or the error text. With all three blocks the JSON keys are sorted (exif, iptc, xmp),
  // but kinds follows the exif, xmp, iptc order of the lookup loop below. One empty block fails
  // the whole record, even beside good blocks.
  const std::vector<Case> cases = {
      {"none", {}, "nothing", {}},
      {"exif and iptc",
       {exif, std::nullopt, iptc},
       R"({"exif":{"ref":")" + exif.identity.hex() + R"("},"iptc":{"ref":")" + iptc.identity.hex() + R"("}})",
       {R"({"kind":"exif"})", R"({"kind":"iptc"})"}},
      {"all three",
       {exif, xmp, iptc},
       R"({"exif":{"ref":")" + exif.identity.hex() + R"("},"iptc":{"ref":")" + iptc.identity.hex() +
           R"("},"xmp":{"ref":")" + xmp.identity.hex() + R"("}})",
       {R"({"kind":"exif"})", R"({"kind":"xmp"})", R"({"kind":"iptc"})"}},
      {"empty xmp beside good blocks", {exif, empty, iptc}, "Photo metadata blocks must not be empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ArtworkBuilder builder;
    builder.artwork().photo_metadata = std::make_shared<const PhotoMetadata>(c.metadata);
    // A fresh inventory per case, so resources registered by one case never count toward the next
    // case's size check.
    PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
    Result<std::optional<PackageJson>> written = write_photo_metadata_record(builder.artwork(), inventory);
    EXPECT_EQ(!written ? written.error() : *written ? json_text(**written) : "nothing", c.expected);
    // A failed write is expected to leave nothing worth checking in the inventory, so the resource
    // checks are skipped.
    if (!written) continue;
    std::vector<std::string> kinds;
    for (const ContentRef* present : {&exif, &xmp, &iptc}) {
      auto resource = inventory.resources.find(present->identity);
      if (resource == inventory.resources.end()) continue;
      EXPECT_EQ(resource->second.type, "quib.photo-metadata/1");
      EXPECT_EQ(resource->second.encoding, "raw");
      kinds.push_back(json_text(resource->second.data));
    }
    EXPECT_EQ(kinds, c.kinds);
    // Together with the lookups this proves no resource was registered beyond the present blocks.
    EXPECT_EQ(inventory.resources.size(), c.kinds.size());
  }
}

// Pads a minimal valid manifest with trailing spaces. The JSON stays valid, so only the total
// length decides the outcome. length must be at least the minimal text's size, because resize
// would otherwise cut it.
std::vector<std::uint8_t> padded_manifest(std::uint64_t length) {
  const std::string minimal = R"({"default_output":)" + ref('1') + R"(,"document":")" + std::string(32, '4') +
                              R"(","format":"quib.canvas","objects":[],"outputs":[],"resources":[],"root":)" +
                              ref('2') + R"(,"version":1})";
  std::vector<std::uint8_t> text(minimal.begin(), minimal.end());
  text.resize(length, ' ');
  return text;
}

TEST(ManifestAt64MiB, AWrittenManifestOfExactly64MiBIsReadBackAndOneByteMoreIsRefused) {
  EXPECT_TRUE(check_written_manifest(padded_manifest(kManifestTextLimit)));
  // An oversized written manifest is reported with the same message as the package limit check.
  EXPECT_EQ(check_written_manifest(padded_manifest(kManifestTextLimit + 1)).error(),
            "Artwork metadata exceeds package limit");
}

}  // namespace
}  // namespace quib::manifest_test
