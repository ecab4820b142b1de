/*
 * Tests memory measurement, publication and capture of sealed drawings. measure_drawing_memory
 * walks a drawing into a MemorySnapshot of contents, planes, tiles and package backings with byte
 * totals. memory_inventory_of turns that snapshot into rasters, tiles and retained buffers for
 * measure_tile_stores. publish_drawing charges these figures to the drawing's DocumentMemory
 * unless measuring was switched off. capture_output then takes a published drawing, a caller value
 * and an effect context, and returns a capture whose key and artwork come from the drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layer-core/artwork/effect_object.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "layer-core/drawing_publication/capture.h"
#include "layer-core/drawing_publication/memory_measurement.h"
#include "layer-core/drawing_publication/published_drawing.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/memory/memory_accounting.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/package_resources/memory_package_source.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::publication_test {
namespace {

using testing::ArtworkBuilder;

// Photo content over an RGB 8-bit decoded source of the given size, built with no limit and moved
// into shared ownership.
ContentRef photo_of(std::uint32_t width, std::uint32_t height) {
  DecodedSource source = testing::build_source(width, height, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8),
                                               testing::kNoLimit)
                             .value();
  return new_raster_content(std::make_shared<const DecodedSource>(std::move(source)));
}

// Byte content of the given length filled with 0x41, used for EXIF and XMP blocks whose length is
// all the tests depend on.
ContentRef block_of(std::size_t length) {
  return new_byte_content(std::vector<std::uint8_t>(length, 0x41));
}

// Seals a photo artwork with optional metadata; value() assumes sealing succeeds.
Drawing photo_drawing(const ContentRef& photo, PhotoMetadata metadata = {}) {
  return seal_drawing(testing::photo_artwork(photo, std::move(metadata))).value();
}

TEST(MemoryMeasurement, ArtworkEstimates) {
  // Fixed estimates: 364 for a new 10 by 10 artwork and 533 for an 8 by 8 photo artwork. The same
  // 533 opens the 300 by 300 photo total below.
  EXPECT_EQ(artwork_size_estimate(new_artwork(10, 10).value()), 364u);
  EXPECT_EQ(artwork_size_estimate(testing::photo_artwork(photo_of(8, 8))), 533u);
}

TEST(MemoryMeasurement, ThePhotoDrawingCountsItsPhotoTilesOverheadAndMetadata) {
  PhotoMetadata metadata;
  metadata.exif = block_of(5);
  metadata.xmp = block_of(7);
  const ContentRef photo = photo_of(300, 300);  // 2 x 2 tiles
  const Drawing drawing = photo_drawing(photo, metadata);
  const MemorySnapshot snapshot = measure_drawing_memory(drawing);
  ASSERT_EQ(snapshot.planes.size(), 1u);
  ASSERT_EQ(snapshot.contents.size(), 1u);
  EXPECT_EQ(snapshot.contents[0], photo.content);
  // Four live tiles for the 2 by 2 grid, and no package backings because nothing here came from a
  // package.
  EXPECT_EQ(snapshot.live_content_tiles.size(), 4u);
  EXPECT_TRUE(snapshot.backings.empty());
  // 533, a zero term, 112, four tiles at 192 bytes and the 5 + 7 metadata bytes: 533 + 0 + 112 +
  // 768 + 12 = 1425.
  EXPECT_EQ(snapshot.total_bytes, 533u + 0 + 112 + 4 * 192 + 12);
  // Everything measured is reachable, so live bytes equal total bytes.
  EXPECT_EQ(snapshot.live_bytes, snapshot.total_bytes);
  // The snapshot keeps a weak reference that locks back to this drawing's own memory record.
  EXPECT_EQ(snapshot.memory.lock(), drawing.memory.memory);

  const MemoryInventory inventory = memory_inventory_of(snapshot);
  ASSERT_EQ(inventory.rasters.size(), 1u);
  EXPECT_EQ(inventory.marked_rasters.size(), 1u);
  EXPECT_EQ(inventory.tiles.size(), 4u);
  EXPECT_EQ(inventory.marked_tiles.size(), 4u);
  // The inventory marks every raster and tile, and carries the snapshot's byte figures over
  // unchanged.
  EXPECT_EQ(inventory.object_bytes, snapshot.total_bytes);
  EXPECT_EQ(inventory.marked_object_bytes, snapshot.live_bytes);
}

TEST(MemoryMeasurement, ASharedBaseCountsOnce) {
  const ContentRef photo = photo_of(8, 8);
  Artwork one = testing::photo_artwork(photo);
  // two copies one, then gains a second paint source whose base is the same photo and whose raster
  // is an empty new revision.
  Artwork two = one;
  const PaintSource base = *two.paint_sources.get(0);
  two.paint_sources.insert_object(new_random_identity(),
                                  PaintSource{new_raster_revision(RasterRevision{}), base.domain, nullptr, base.base,
                                              ColorMode::FullColor})
      .value();
  const std::uint64_t single = measure_drawing_memory(seal_drawing(one).value()).total_bytes;
  const MemorySnapshot shared = measure_drawing_memory(seal_drawing(two).value());
  // One shared content but two planes: the base photo is counted once, while each paint source has
  // its own plane.
  EXPECT_EQ(shared.contents.size(), 1u);
  EXPECT_EQ(shared.planes.size(), 2u);
  // The second paint source's own 80 bytes, nothing of the photo again.
  EXPECT_EQ(shared.total_bytes, single + 80);
}

TEST(MemoryMeasurement, ARasterWithoutAPublishedRevisionCountsItsRecordedSize) {
  ArtworkBuilder builder;
  const AuthoredHandle source = builder.add_paint_source();
  Drawing drawing = seal_drawing(builder.artwork()).value();
  // A raster that was never given a published revision and records only the size figure of a new
  // raster.
  auto unpublished = std::make_shared<Raster>();
  unpublished->size_figure = kNewRasterSizeFigure;
  const std::uint64_t published = measure_drawing_memory(drawing).total_bytes;
  drawing.artwork.paint_sources.object_mut(source)->tiles.raster = unpublished;
  // Swapping it in for the source's published raster raises the total by 49152, because with no
  // revision to measure the recorded size figure is charged.
  EXPECT_EQ(measure_drawing_memory(drawing).total_bytes, published + 49152);
}

// An empty drawing holding one preserved resource in each of the given earlier packages.
Drawing drawing_preserving(const std::vector<std::shared_ptr<const PackageBacking>>& backings) {
  // Each backing becomes one raw quib.icc/1 resource with a fresh identity and the backing's full
  // length. Passing a backing twice gives two resources over the same buffer.
  auto preserved = std::make_shared<PreservedContent>();
  for (const auto& backing : backings) {
    auto resource = std::make_shared<PreservedResource>();
    resource->identity = new_random_identity();
    resource->type = "quib.icc/1";
    resource->encoding = "raw";
    resource->backing = backing;
    resource->length = backing->length();
    preserved->resources.emplace(resource->identity, std::move(resource));
  }
  Artwork artwork = ArtworkBuilder().artwork();
  artwork.preserved = std::move(preserved);
  return seal_drawing(std::move(artwork)).value();
}

TEST(MemoryMeasurement, PackageBackingsAreCountedOnceAsRetainedBuffers) {
  auto source = std::make_shared<const test::MemoryPackageSource>(std::vector<std::uint8_t>{});
  // Two backings over one empty in-memory source, differing only in length.
  const auto large = test::backing_over(source, 1'000'000);
  const auto small = test::backing_over(source, 700);
  // large appears twice, yet the snapshot and the inventory each list two backings: a backing is
  // counted once however many resources use it.
  const Drawing drawing = drawing_preserving({large, small, large});

  const MemorySnapshot snapshot = measure_drawing_memory(drawing);
  ASSERT_EQ(snapshot.backings.size(), 2u);
  const MemoryInventory inventory = memory_inventory_of(snapshot);
  ASSERT_EQ(inventory.retained.size(), 2u);
  BufferRecordMap records;
  // Records are found by kind RetainedBuffer and the backing's retained identity; each must carry
  // the full length and be marked.
  measure_tile_stores(inventory, records);
  for (const auto& backing : {large, small}) {
    const BufferRecord* record = records.find({BufferKind::RetainedBuffer, backing->retained_identity()});
    ASSERT_NE(record, nullptr) << backing->length();
    EXPECT_EQ(record->bytes, backing->length());
    EXPECT_TRUE(record->marked);
  }

  // Publication charges the backings' bytes to the drawing's marked owner; a capture holds
  // the same backings and adds nothing to the buffers.
  const std::uint64_t without =
      publish_drawing(drawing_preserving({})).drawing.memory.memory->totals().marked_buffer_bytes;
  const PublishedDrawing published = publish_drawing(drawing_preserving({large, small}));
  const DocumentMemory& memory = *published.drawing.memory.memory;
  // 1000000 + 700 = 1000700: each backing is charged once.
  EXPECT_EQ(memory.totals().marked_buffer_bytes, without + 1'000'700);
  // Capturing with an empty phase list and value 0 must leave the marked buffer total where
  // publication left it.
  auto capture = capture_output(published, 1, CaptureContext{std::make_shared<const std::vector<EffectPhase>>(), 0.0f});
  ASSERT_TRUE(capture);
  EXPECT_EQ(memory.totals().marked_buffer_bytes, without + 1'000'700);
}

TEST(Publication, MeasuresOnceUnlessMeasuringIsOff) {
  const ContentRef photo = photo_of(8, 8);
  const PublishedDrawing measured = publish_drawing(photo_drawing(photo));
  EXPECT_TRUE(measured.drawing.memory.memory->published());
  EXPECT_GT(measured.drawing.memory.memory->totals().marked_plane_bytes, 0u);
  // A drawing's first publication carries marker 0.
  EXPECT_EQ(measured.publication_marker, 0u);

  Drawing quiet = photo_drawing(photo);
  // With measuring off, publication skips measurement and the memory record never reports itself
  // published.
  quiet.memory.memory->switch_measuring_off();
  const PublishedDrawing unmeasured = publish_drawing(std::move(quiet));
  EXPECT_FALSE(unmeasured.drawing.memory.memory->published());
}

// A published drawing with live effects 0 to 3 (not placed in any stack).
PublishedDrawing drawing_with_effects() {
  ArtworkBuilder builder;
  Drawing drawing = seal_drawing(builder.artwork()).value();
  const EffectDefinition* paper = find_catalog_entry(builtin_filter_catalog(), "paper");
  // Four paper effects at 64 by 64 with default values become the live effects that the capture
  // tests name by handle.
  for (int i = 0; i < 4; ++i)
    drawing.artwork.effects
        .insert_object(new_random_identity(), new_effect_object(effect_with_defaults(paper->program), 64, 64))
        .value();
  return publish_drawing(std::move(drawing));
}

EffectPhases phases(std::vector<EffectPhase> pairs) {
  // Wraps phase pairs in the shared immutable vector that a CaptureContext holds.
  return std::make_shared<const std::vector<EffectPhase>>(std::move(pairs));
}

TEST(Capture, TheDriversCaptureCarriesTheDrawingsNumbers) {
  const PublishedDrawing published = publish_drawing(photo_drawing(photo_of(8, 8)));
  // Caller value 1, no phases and value 0.
  auto capture = capture_output(published, 1, CaptureContext{phases({}), 0.0f});
  ASSERT_TRUE(capture);
  const Output& output = *capture->artwork->outputs.get(capture->artwork->default_output);
  EXPECT_TRUE(output.context.effect_phases->empty());
  EXPECT_EQ(output.context.value, 0.0f);
  EXPECT_EQ(capture->drawing_identity, published.drawing.artwork.drawing_identity);
  EXPECT_EQ(capture->owner, published.drawing.owner);
  EXPECT_EQ(capture->caller_value, 1u);
  EXPECT_EQ(capture->artwork_revision, 0u);
  EXPECT_EQ(capture->edit_marker, 0u);
  EXPECT_EQ(capture->publication_marker, 0u);
  ASSERT_TRUE(capture->registration.registration);
  EXPECT_EQ(capture->registration.memory, published.drawing.memory.memory);

  // The key begins with the 16 identity bytes. From index 16 the test rebuilds the expected tail:
  // the owner in little-endian order at 16 to 23, a 1 at index 24, and zeros elsewhere. For owner
  // 5 that would be 5 at index 16 and 0 at 17 to 23.
  const CaptureKey key = capture_key(*capture);
  EXPECT_TRUE(std::equal(capture->drawing_identity.bytes.begin(), capture->drawing_identity.bytes.end(), key.begin()));
  CaptureKey numbers{};
  const std::uint64_t owner = capture->owner;
  for (int i = 0; i < 8; ++i) numbers[16 + i] = static_cast<std::uint8_t>(owner >> (8 * i));
  numbers[24] = 1;
  EXPECT_TRUE(std::equal(key.begin() + 16, key.end(), numbers.begin() + 16));

  const Artwork& captured = *capture->artwork;
  const Artwork& source = published.drawing.artwork;
  // The capture shares slot storage for stacks, paint sources and occurrences, but not for
  // outputs, whose default output now holds the capture's context.
  EXPECT_TRUE(captured.stacks.shares_slots_with(source.stacks));
  EXPECT_TRUE(captured.paint_sources.shares_slots_with(source.paint_sources));
  EXPECT_TRUE(captured.occurrences.shares_slots_with(source.occurrences));
  EXPECT_FALSE(captured.outputs.shares_slots_with(source.outputs));
  EXPECT_EQ(captured.photo_metadata, source.photo_metadata);
}

TEST(Capture, DropsPhasesOfDeadEffectsOnAPrivateCopy) {
  const PublishedDrawing published = drawing_with_effects();
  // Handle 3 is a live effect and 99 is not.
  const EffectPhases given = phases({{3, 0.5f}, {99, 1.0f}});
  auto capture = capture_output(published, 7, CaptureContext{given, 0.25f});
  ASSERT_TRUE(capture);
  const Output& output = *capture->artwork->outputs.get(capture->artwork->default_output);
  // Only the phase of effect 3 survives, in a new vector; the caller's vector still holds both
  // pairs.
  EXPECT_EQ(*output.context.effect_phases, (std::vector<EffectPhase>{{3, 0.5f}}));
  EXPECT_EQ(output.context.value, 0.25f);
  EXPECT_EQ(given->size(), 2u);
}

TEST(Capture, RefusesNonFiniteValuesOfLiveEffects) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const PublishedDrawing published = drawing_with_effects();
  struct Case {
    CaptureContext context;
    bool accepted;
  };
  // A non-finite context value is refused. A NaN phase is refused for live effect 2 but accepted
  // for handle 4, which names no live effect. A finite negative phase is accepted.
  const Case cases[] = {
      {{phases({}), nan}, false},
      {{phases({}), infinity}, false},
      {{phases({{2, nan}}), 0}, false},
      {{phases({{4, nan}}), 0}, true},
      {{phases({{0, -1.5f}}), 0}, true},
  };
  for (const Case& c : cases) {
    auto capture = capture_output(published, 1, c.context);
    EXPECT_EQ(capture.has_value(), c.accepted);
    if (!capture) {
      // Every refusal carries the same error text.
      EXPECT_EQ(drawing_error_text(capture.error()), "Invalid capture context");
    }
  }
}

}  // namespace
}  // namespace quib::publication_test
