/*
 * Tests encode_artwork_records, which turns an artwork's compositions, stacks, paint sources,
 * occurrences, outputs and images into JSON records. It also fills an inventory of resources such
 * as tiles, ICC profiles and metadata blocks. Expected records are written with {NAME}
 * placeholders, which expand replaces with the artwork's generated identities. walk_texts turns
 * each record into text, so the tests can compare whole records, their order and their members.
 */
#include "layer-core/record_encoding/artwork_record_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "layer-core/raster/raster_tile.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/package_records/package_json_text.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::artwork_record_walk_test {
namespace {

using testing::json_text;

// Replaces every {NAME} of the text by the named identity's 32 hex digits.
std::string expand(std::string text, const std::map<std::string, AuthoredIdentity>& names) {
  // Each name is replaced everywhere. The search starts again from the beginning after each
  // replacement, and this ends because the inserted hex digits contain no braces.
  for (const auto& [name, identity] : names) {
    const std::string placeholder = "{" + name + "}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
      text.replace(at, placeholder.size(), identity.hex());
  }
  return text;
}

// The identities of a photo artwork's objects, named as the expected texts name them.
std::map<std::string, AuthoredIdentity> photo_names(const Artwork& artwork, const ContentRef& photo) {
  // Takes the first slot of each collection.
  std::map<std::string, AuthoredIdentity> names = {{"COMPOSITION", artwork.compositions.slots()[0].identity},
                                                   {"STACK", artwork.stacks.slots()[0].identity},
                                                   {"PAINT", artwork.paint_sources.slots()[0].identity},
                                                   {"OCCURRENCE", artwork.occurrences.slots()[0].identity},
                                                   {"OUTPUT", artwork.outputs.slots()[0].identity},
                                                   {"IMAGE", photo.identity}};
  for (const auto& [position, tile] : photo.content->photo()->tiles)
    names["TILE" + std::to_string(position.column) + std::to_string(position.row)] = tile->uuid;
  return names;
}

ContentRef photo_of(std::uint32_t width, std::uint32_t height, ColorDescription description,
                    ImageResolution resolution = {}) {
  // The resolution is set after building because build_source takes none.
  DecodedSource source = testing::build_source(width, height, description, testing::kNoLimit).value();
  source.resolution = resolution;
  return testing::photo_content(std::move(source));
}

std::vector<std::string> walk_texts(const Artwork& artwork, PackageInventory* filled = nullptr) {
  CancelFlag cancel;
  // A new flag is not set, so the walk runs to the end; value() expects success.
  ArtworkRecords walked =
      encode_artwork_records(artwork, cancel, new_package_inventory(false, RecordContext::Package)).value();
  std::vector<std::string> texts;
  for (const PackageJson& record : walked.records) texts.push_back(json_text(record));
  // The inventory is moved out only when the caller asks for it.
  if (filled) *filled = std::move(walked.inventory);
  return texts;
}

// Expected texts shared by every photo artwork; members appear in key order.
const char kPhotoOccurrence[] =
    R"({"data":{"content":{"paint":{"ref":"{PAINT}"}},"name":"Photo"},"id":"{OCCURRENCE}","type":"quib.occurrence/3"})";
const char kPhotoStack[] = R"({"data":{"entries":[{"ref":"{OCCURRENCE}"}]},"id":"{STACK}","type":"quib.stack/1"})";
const char kPhotoOutput[] =
    R"({"data":{"source":{"object":{"ref":"{COMPOSITION}"},"port":"color"}},"id":"{OUTPUT}","type":"quib.output/2"})";

std::string photo_paint_source(std::uint32_t width, std::uint32_t height) {
  // The paint source's domain is the image's size, so only the width and height vary.
  return R"({"data":{"base":{"image":{"ref":"{IMAGE}"}},"color_mode":"full_color","domain":{"size":[)" +
         std::to_string(width) + "," + std::to_string(height) + R"(]}},"id":"{PAINT}","type":"quib.paint-source/2"})";
}

TEST(ArtworkRecordWalk, EightBitPhotoWithoutProfile) {
  ColorDescription description = testing::description_of(ChannelLayout::Rgb, SampleFormat::U8);
  // With profile_assumed and no embedded profile, the image names the built-in sRGB profile and
  // marks it as assumed.
  description.profile_assumed = true;
  const ContentRef photo = photo_of(16, 16, description);
  const Artwork artwork = testing::photo_artwork(photo);
  const auto names = photo_names(artwork, photo);
  // Records come in this order: composition, stack, paint source, occurrence, output, image. This
  // 8-bit sRGB composition has no color member, unlike the 16-bit Display P3 one below.
  std::vector<std::string> expected = {
      R"({"data":{"blend":"perceptual","result":{"object":{"ref":"{STACK}"},"port":"color"},"size":[16,16]},)"
      R"("id":"{COMPOSITION}","type":"quib.composition/2"})",
      kPhotoStack,
      photo_paint_source(16, 16),
      kPhotoOccurrence,
      kPhotoOutput,
      R"({"data":{"extent":[16,16],"interpretation":{"channels":"rgb","depth":"u8","profile":{"builtin":"srgb"},)"
      R"("profile_assumed":true},"tiles":[{"coordinate":[0,0],"resource":{"ref":"{TILE00}"}}]},)"
      R"("id":"{IMAGE}","type":"quib.image/1"})"};
  for (std::string& text : expected) text = expand(text, names);
  PackageInventory inventory;
  EXPECT_EQ(walk_texts(artwork, &inventory), expected);
  // The single 16 × 16 tile is the only resource, typed as a raster tile.
  ASSERT_EQ(inventory.resources.size(), 1u);
  EXPECT_EQ(inventory.resources.begin()->second.type, "quib.raster-tile/1");
}

TEST(ArtworkRecordWalk, SixteenBitDisplayP3WithResolution) {
  ColorDescription description = testing::description_of(ChannelLayout::Rgba, SampleFormat::U16);
  description.working_space = WorkingSpace::DisplayP3;
  // The numbers are the horizontal and then vertical numerator and denominator; the record keeps
  // 600/2 as given rather than reducing it.
  const ContentRef photo =
      photo_of(20, 10, description, ImageResolution{300, 1, 600, 2, ResolutionUnit::PerCentimetre});
  const Artwork artwork = testing::photo_artwork(photo);
  const auto names = photo_names(artwork, photo);
  // The same resolution member appears in both the composition and the image record.
  const std::string resolution = R"("resolution":{"density":[[300,1],[600,2]],"unit":"centimetre"})";
  const std::vector<std::string> texts = walk_texts(artwork);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], expand(R"({"data":{"blend":"perceptual","color":{"depth":"u16","space":"display_p3"},)" + resolution +
                                 R"(,"result":{"object":{"ref":"{STACK}"},"port":"color"},"size":[20,10]},)"
                                 R"("id":"{COMPOSITION}","type":"quib.composition/2"})",
                             names));
  EXPECT_EQ(texts[5], expand(R"({"data":{"extent":[20,10],"interpretation":{"channels":"rgba","depth":"u16",)"
                             R"("profile":{"builtin":"display_p3"}},)" + resolution +
                                 R"(,"tiles":[{"coordinate":[0,0],"resource":{"ref":"{TILE00}"}}]},)"
                                 R"("id":"{IMAGE}","type":"quib.image/1"})",
                             names));
}

TEST(ArtworkRecordWalk, EmbeddedProfileIsOneResource) {
  ColorDescription description = testing::description_of(ChannelLayout::Rgb, SampleFormat::U8);
  // Any non-empty byte block serves as the profile here; the image refers to it by identity.
  description.icc_profile = new_byte_content(std::vector<std::uint8_t>(132, 7));
  const ContentRef photo = photo_of(8, 8, description);
  const Artwork artwork = testing::photo_artwork(photo);
  auto names = photo_names(artwork, photo);
  names["ICC"] = description.icc_profile->identity;
  PackageInventory inventory;
  const std::vector<std::string> texts = walk_texts(artwork, &inventory);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[5], expand(R"({"data":{"extent":[8,8],"interpretation":{"channels":"rgb","depth":"u8",)"
                             R"("profile":{"resource":{"ref":"{ICC}"}}},)"
                             R"("tiles":[{"coordinate":[0,0],"resource":{"ref":"{TILE00}"}}]},)"
                             R"("id":"{IMAGE}","type":"quib.image/1"})",
                             names));
  // at() throws if the profile is missing from the inventory; the profile's resource is raw bytes
  // with an empty data object.
  const ImmutableResource& profile = inventory.resources.at(description.icc_profile->identity);
  EXPECT_EQ(profile.type, "quib.icc/1");
  EXPECT_EQ(profile.encoding, "raw");
  EXPECT_EQ(json_text(profile.data), "{}");
}

TEST(ArtworkRecordWalk, MetadataBlocksAreResourcesNotRecords) {
  PhotoMetadata metadata;
  metadata.exif = new_byte_content(std::vector<std::uint8_t>{'E', 'x', 'i', 'f'});
  metadata.xmp = new_byte_content(std::vector<std::uint8_t>{'<', 'x', '/', '>'});
  const ContentRef photo = photo_of(8, 8, testing::description_of(ChannelLayout::Gray, SampleFormat::U8));
  const Artwork artwork = testing::photo_artwork(photo, metadata);
  PackageInventory inventory;
  // Metadata adds resources but no records, so the count stays at six.
  EXPECT_EQ(walk_texts(artwork, &inventory).size(), 6u);
  for (const auto& [block, kind] : {std::pair{&metadata.exif, "exif"}, std::pair{&metadata.xmp, "xmp"}}) {
    const ImmutableResource& resource = inventory.resources.at((*block)->identity);
    EXPECT_EQ(resource.type, "quib.photo-metadata/1");
    EXPECT_EQ(resource.encoding, "raw");
    // Each block's resource data names its kind.
    EXPECT_EQ(json_text(resource.data), std::string(R"({"kind":")") + kind + R"("})");
  }
}

TEST(ArtworkRecordWalk, ImageTilesAreListedRowByRow) {
  // 600 × 300 gives three columns and two rows of 256-pixel tiles.
  const ContentRef photo = photo_of(600, 300, testing::description_of(ChannelLayout::Gray, SampleFormat::U8));
  const Artwork artwork = testing::photo_artwork(photo);
  const std::vector<std::string> texts = walk_texts(artwork);
  ASSERT_EQ(texts.size(), 6u);
  std::string tiles = R"("tiles":[)";
  // Coordinates are written column first; the test checks that row 0's three tiles are listed
  // before row 1's.
  for (const char* tile : {"0,0", "1,0", "2,0", "0,1", "1,1", "2,1"}) {
    const std::string name = std::string("{TILE") + tile[0] + tile[2] + "}";
    tiles += std::string(R"({"coordinate":[)") + tile + R"(],"resource":{"ref":")" + name + R"("}},)";
  }
  // Turns the comma after the last tile into the closing bracket.
  tiles.back() = ']';
  // The list is checked as a substring, so the rest of the image record does not matter.
  EXPECT_NE(texts[5].find(expand(tiles, photo_names(artwork, photo))), std::string::npos) << texts[5];
}

TEST(ArtworkRecordWalk, NewArtworkIsThreeRecords) {
  // A new 1920 × 1080 artwork has a composition, an empty stack and an output, but no paint
  // source, occurrence or image.
  testing::ArtworkBuilder builder(1920, 1080);
  const Artwork& artwork = builder.artwork();
  const std::map<std::string, AuthoredIdentity> names = {{"COMPOSITION", artwork.compositions.slots()[0].identity},
                                                         {"STACK", artwork.stacks.slots()[0].identity},
                                                         {"OUTPUT", artwork.outputs.slots()[0].identity}};
  // The empty stack's data is an empty object, and the composition has no blend member.
  EXPECT_EQ(walk_texts(artwork),
            (std::vector<std::string>{
                expand(R"({"data":{"result":{"object":{"ref":"{STACK}"},"port":"color"},"size":[1920,1080]},)"
                       R"("id":"{COMPOSITION}","type":"quib.composition/2"})",
                       names),
                expand(R"({"data":{},"id":"{STACK}","type":"quib.stack/1"})", names), expand(kPhotoOutput, names)}));
}

TEST(ArtworkRecordWalk, SetFlagEndsTheWalkAfterTheRecords) {
  testing::ArtworkBuilder builder;
  CancelFlag cancel;
  // The flag is set before the walk starts, so encoding returns the cancellation error instead of
  // records.
  cancel.set();
  EXPECT_EQ(encode_artwork_records(builder.artwork(), cancel, new_package_inventory(false, RecordContext::Package))
                .error(),
            "Package operation cancelled");
}

TEST(ArtworkRecordWalk, EmptySlotsAreSkipped) {
  testing::ArtworkBuilder builder;
  builder.add_stack();
  // Empties the stack just added; the walk still gives three records, so an emptied slot produces
  // no record.
  builder.artwork().stacks.take_object(1);
  EXPECT_EQ(walk_texts(builder.artwork()).size(), 3u);
}

}  // namespace
}  // namespace quib::artwork_record_walk_test
