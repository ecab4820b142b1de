/*
 * Checks the HEIF/AVIF import end to end. Files are either built in memory with the heif builder
 * or read from committed fixtures, run through import_heif, and the resulting rows are compared
 * with what the YUV conversion makes of the decoder's own planes. Helpers at the top build `av01`,
 * `grid`, Exif and XMP items, and turn a per-pixel function into the exact byte layout the import
 * writes: bytes at 8 bits, little-endian 16-bit words above. Other tests reach single stages
 * directly: write_output_row, read_item_metadata, avif_count_top_level_items and the reader
 * process's reply. Faulty files are checked against the exact error text of the first fault the
 * import meets.
 */
#include "layer-photo/photo/heif/heif_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

#include "layer-photo/photo/heif/avif_item_metadata.h"
#include "layer-photo/photo/heif/avif_rows.h"
#include "layer-photo/photo/heif/avif_top_level_items.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/heif/avif_fixtures.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"
#include "tests/layer-photo/photo/heif/hevc/hevc_item_streams.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/case_row.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"

namespace quib::avif_import_test {
namespace {

namespace heif = test::heif;
using Bytes = std::vector<std::uint8_t>;
using test::ConversionFixture;

// Both budgets are 1 << 28 = 268,435,456 and the largest side is 65536, far above any fixture
// here, so only tests that pass their own limits can run into a budget.
constexpr ImportLimits kAmple{.decoded_budget = 1 << 28, .codec_budget = 1 << 28, .max_dimension = 65536};
// The auxiliary type that marks an item as alpha; alpha_type wraps it in an `auxC` property for
// the alpha item.
constexpr char kAlphaUrn[] = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";

// Runs the whole import over an in-memory copy of the bytes with a cancel flag that nothing sets,
// so any failure comes from the file or the limits.
Result<PhotoImport> import_bytes(const Bytes& file, const ImportLimits& limits = kAmple) {
  const CancelFlag cancel;
  return import_heif({.input = BufferedReader(std::make_unique<MemoryFile>(file)),
                      .arguments = {},
                      .limits = limits,
                      .cancel = cancel});
}

// Looks a fixture up by name in a list built once on first use; being static, the list keeps every
// returned reference valid for the whole run. The name must be one of the fixtures.
const ConversionFixture& conversion_fixture(const std::string& name) {
  static const std::vector<ConversionFixture> fixtures = test::conversion_fixtures();
  return *std::ranges::find(fixtures, name, &ConversionFixture::name);
}

// The committed AV1 stream of a conversion fixture: its sequence header first, so that an
// `av1C` without configuration OBUs takes it.
const Bytes& av1_stream(const std::string& name) { return test::avif_fixture(name + ".obu"); }

// `av1C` declaring `depth` bits, without configuration OBUs.
Bytes av1c_of_depth(std::uint8_t depth) {
  // The flag byte is chosen from the depth alone: 8 and 10 each have their own value and every
  // other depth, such as 12, takes the third.
  const std::uint8_t flags = depth == 8 ? 0x0C : depth == 10 ? 0x4C : 0x6C;
  // Only these four bytes and no configuration OBUs, so the decoder has to take the sequence
  // header from the stream, which av1_stream puts first.
  return heif::box("av1C", {0x81, 0x00, flags, 0x00});
}

// An `av01` item of a conversion fixture's stream.
heif::ItemSpec av1_item(std::uint32_t id, const std::string& fixture, std::vector<heif::PropertySpec> more = {},
                        bool hidden = false) {
  // Extent and `av1C` come from the fixture's own width, height and depth, so a test only has to
  // name the fixture.
  const ConversionFixture& f = conversion_fixture(fixture);
  std::vector<heif::PropertySpec> properties = {{heif::ispe(f.width, f.height)}, {av1c_of_depth(f.depth), true}};
  // The caller's extra properties, such as colour, rotation or crop, are appended after the two
  // the fixture decides.
  properties.insert(properties.end(), more.begin(), more.end());
  return {.id = id, .type = "av01", .payload = av1_stream(fixture), .hidden = hidden, .properties = properties};
}

heif::ItemSpec grid_item(std::uint32_t id, std::uint8_t rows, std::uint8_t columns, std::uint16_t width,
                         std::uint16_t height) {
  // The payload is two zero bytes, then rows and columns each stored minus one (a 2 × 2 grid
  // stores 1 and 1), then the output width and height as big-endian 16-bit values.
  return {.id = id,
          .type = "grid",
          .payload = heif::join({{0, 0, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(columns - 1)},
                                 heif::be16(width),
                                 heif::be16(height)}),
          .properties = {{heif::ispe(width, height)}}};
}

// Used on the second item together with an `auxl` reference to make it the alpha of the first.
heif::PropertySpec alpha_type() { return {heif::auxc(kAlphaUrn)}; }

// The pixels of a decoded source, interleaved rows from the top.
Bytes imported_samples(const Result<PhotoImport>& imported) {
  // Fails the test with the import's error text but still returns an empty vector, so the caller's
  // comparison runs and reports as well.
  EXPECT_TRUE(imported.has_value()) << imported.error();
  if (!imported) return {};
  return test::source_samples(imported->decoded_source);
}

// The expected output of a picture: `pixel(x, y)` gives red, green, blue and alpha at `depth`
// bits, written as bytes at 8 bits and widened to 16 bits otherwise.
Bytes expected_rgba(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                    const std::function<std::array<std::uint32_t, 4>(std::uint32_t, std::uint32_t)>& pixel) {
  // The largest sample at this depth: 255 at 8 bits, 1023 at 10, 4095 at 12.
  const std::uint32_t max = (1u << depth) - 1;
  Bytes bytes;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The four values of each pixel are written in the order pixel returns them, rows from the
      // top and each row from the left.
      for (const std::uint32_t v : pixel(x, y)) {
        if (depth == 8) {
          bytes.push_back(static_cast<std::uint8_t>(v));
        } else {
          // Rounded widening to 16 bits: at 10 bits 512 becomes (512 × 65535 + 511) / 1023 =
          // 32800, written low byte first as 0x20, 0x80, and 1023 becomes 65535.
          const std::uint32_t wide = (v * 65535 + max / 2) / max;
          bytes.push_back(static_cast<std::uint8_t>(wide & 0xFF));
          bytes.push_back(static_cast<std::uint8_t>(wide >> 8));
        }
      }
    }
  }
  return bytes;
}

// What the conversion makes of a fixture's dav1d planes, with `alpha` of each pixel.
struct PlanesPicture {
  // Declared before conversion, so it is built first; the conversion's initialiser reads
  // image.chroma_layout and would read an unbuilt image if the two fields changed places.
  YuvImage image;
  YuvConversion conversion;

  // The planes are the fixture's committed decoder output. The conversion fixes the first two code
  // points at 1 and 13, takes matrix and range from the fixture, and expects that combination to
  // be accepted.
  explicit PlanesPicture(const std::string& name)
      : image(test::planes_image(conversion_fixture(name))),
        conversion(yuv_matrix_coefficients(
                       {1, 13, conversion_fixture(name).matrix, conversion_fixture(name).full_range},
                       image.chroma_layout)
                       .value()) {}

  // Converts one pixel at the image's own depth, so an 8-bit fixture gives 0–255 and a 10-bit one
  // 0–1023 before expected_rgba widens them.
  RgbSamples rgb(std::uint32_t x, std::uint32_t y) const {
    return yuv_sample_to_rgb_same_depth(conversion, image, x, y);
  }
};

// Every conversion fixture imports to the conversion of dav1d's own planes of its item, as
// RGBA with opaque alpha, 10 and 12 bits widened to 16.
TEST(ImportAvif, StillsMatchTheConversionOfTheDecodersPlanes) {
  // Each fixture is checked on its own; SCOPED_TRACE names it in any failure.
  for (const ConversionFixture& fixture : test::conversion_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const Result<PhotoImport> imported = import_bytes(test::avif_fixture(fixture.name + ".avif"));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    const DecodedSource& source = imported->decoded_source;
    EXPECT_EQ(source.description.layout, ChannelLayout::Rgba);
    // 8-bit fixtures stay bytes; every deeper fixture is widened to U16.
    EXPECT_EQ(source.description.sample_format, fixture.depth == 8 ? SampleFormat::U8 : SampleFormat::U16);
    EXPECT_FALSE(imported->more_frames);
    EXPECT_FALSE(imported->more_images);
    const PlanesPicture planes(fixture.name);
    // Opaque alpha is the largest sample at the fixture's depth, which expected_rgba widens to
    // 65535 above 8 bits.
    const std::uint32_t max = (1u << fixture.depth) - 1;
    EXPECT_EQ(imported_samples(imported),
              expected_rgba(fixture.width, fixture.height, fixture.depth, [&](std::uint32_t x, std::uint32_t y) {
                const RgbSamples rgb = planes.rgb(x, y);
                return std::array<std::uint32_t, 4>{rgb[0], rgb[1], rgb[2], max};
              }));
  }
}

TEST(WriteOutputRow, UnpremultipliesWidensAndChecksThePrecision) {
  // One input pixel at the format's depth, the output format, and either the expected bytes or the
  // expected error text (null when writing must succeed).
  struct Case {
    RgbSamples in;
    OutputRowFormat format;
    Bytes out;
    const char* error;
  };
  // Unpremultiplying divides by alpha with rounding: 64 at alpha 128 gives (64 × 255 + 64) / 128 =
  // 128, 128 gives 255 and 100 gives 199; alpha 0 gives black. Gray output holds gray and alpha
  // only. The last two cases fail because alpha 256 does not fit 8 bits and 1024 does not fit 10.
  const std::vector<Case> cases = {
      {{10, 20, 30, 255}, {.bit_depth = 8}, {10, 20, 30, 255}, nullptr},
      {{10, 20, 30, 255}, {.gray = true, .bit_depth = 8}, {10, 255}, nullptr},
      {{10, 20, 30, 0}, {.bit_depth = 8, .premultiplied = true}, {0, 0, 0, 0}, nullptr},
      {{64, 128, 100, 128}, {.bit_depth = 8, .premultiplied = true}, {128, 255, 199, 128}, nullptr},
      // 1023 → 65535, 512 → 32800, 0 → 0; 300 premultiplied by 512 → 599 → 38373.
      {{1023, 512, 0, 1023}, {.bit_depth = 10}, {0xFF, 0xFF, 0x20, 0x80, 0, 0, 0xFF, 0xFF}, nullptr},
      {{300, 0, 0, 512}, {.gray = true, .bit_depth = 10, .premultiplied = true}, {0xE5, 0x95, 0x20, 0x80}, nullptr},
      {{4095, 0, 0, 2048}, {.gray = true, .bit_depth = 12}, {0xFF, 0xFF, 0x08, 0x80}, nullptr},
      {{0, 0, 0, 256}, {.bit_depth = 8}, {}, kAvifSampleExceedsPrecision},
      {{0, 0, 0, 1024}, {.bit_depth = 10, .premultiplied = true}, {}, kAvifSampleExceedsPrecision},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    std::vector<RgbSamples> pixels = {c.in};
    // Eight bytes hold one RGBA pixel at 16 bits. After writing, the buffer is cut to the expected
    // length, so bytes past it are not checked.
    Bytes out(8, 0);
    const Status written = write_output_row(pixels, c.format, out);
    if (c.error != nullptr) {
      // A failing case checks only the error text, not what may have been written into out.
      EXPECT_EQ(written.error(), c.error);
    } else {
      ASSERT_TRUE(written.has_value()) << written.error();
      out.resize(c.out.size());
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(ImportAvif, AttachesAlphaAndUndoesPremultiplication) {
  const std::string color = "bt470bg_444_8_limited";
  const std::string alpha = "mono_400_8_full";
  const PlanesPicture planes(color);
  // The alpha values are the luma samples of this monochrome fixture's planes.
  const YuvImage alpha_planes = test::planes_image(conversion_fixture(alpha));
  for (const bool premultiplied : {false, true}) {
    SCOPED_TRACE(premultiplied ? "premultiplied" : "straight");
    // `auxl` points from alpha item 2 to colour item 1; `prem` points the other way, from colour
    // to alpha, and is added only in the premultiplied pass.
    std::vector<heif::ReferenceSpec> references = {{"auxl", 2, {1}}};
    if (premultiplied) references.push_back({"prem", 1, {2}});
    const Bytes file = heif::heif_file(
        {.items = {av1_item(1, color), av1_item(2, alpha, {alpha_type()}, true)}, .references = references});
    const ConversionFixture& f = conversion_fixture(color);
    EXPECT_EQ(imported_samples(import_bytes(file)),
              expected_rgba(f.width, f.height, 8, [&](std::uint32_t x, std::uint32_t y) {
                const RgbSamples rgb = planes.rgb(x, y);
                // Alpha at a pixel is the luma sample of the monochrome planes at the same place.
                const std::uint32_t a = alpha_planes.row(y)[x].y;
                std::array<std::uint32_t, 4> pixel{rgb[0], rgb[1], rgb[2], a};
                for (std::size_t c = 0; premultiplied && c < 3; ++c) {
                  // Expected unpremultiplying with rounding: alpha 128 turns a stored 64 into (64
                  // × 255 + 64) / 128 = 128. The min caps results above 255, and alpha 0 gives 0
                  // rather than dividing.
                  pixel[c] = a == 0 ? 0 : std::min(255u, (pixel[c] * 255 + a / 2) / a);
                }
                return pixel;
              }));
  }
}

// A plain AV1 item is converted a band of rows at a time from the decoder's planes: a crop
// from an odd row of a picture several bands tall shows what the whole planes convert to.
TEST(ImportAvif, CropsATallPictureAsItsWholePlanesConvert) {
  const std::string name = "bt601_420_8_tall";  // 20 × 141, 4:2:0
  // 14 × 101 from column 4 and row 17.
  const heif::PropertySpec crop = {heif::clap({.width_n = 14, .height_n = 101, .horizontal_offset_n = 1,
                                               .vertical_offset_n = -3}),
                                   true};
  const PlanesPicture planes(name);
  EXPECT_EQ(imported_samples(import_bytes(heif::heif_file({.items = {av1_item(1, name, {crop})}}))),
            expected_rgba(14, 101, 8, [&](std::uint32_t x, std::uint32_t y) {
              // Each expected pixel is the whole-picture conversion at the shifted position, so
              // any seam between converted bands inside the crop would show as a difference.
              const RgbSamples rgb = planes.rgb(4 + x, 17 + y);
              return std::array<std::uint32_t, 4>{rgb[0], rgb[1], rgb[2], 255};
            }));
}

// What one of aomenc's 48 × 32 frames imports to, from dav1d's planes of it (`<name>.yuv`):
// aomenc writes no colour description, so BT.601 weights and limited range.
Bytes expected_aomenc_frame(const std::string& name) {
  // Only name, size and layout are given, fixed at 48 × 32 and 4:2:0 for both aomenc fixtures.
  const YuvImage image =
      test::planes_image({.name = name, .width = 48, .height = 32, .layout = ChromaLayout::Yuv420});
  // Limited range, with every code point given as 2, matching a stream that carries no colour
  // description.
  const YuvConversion conversion = yuv_matrix_coefficients({2, 2, 2, false}, image.chroma_layout).value();
  return expected_rgba(48, 32, 8, [&](std::uint32_t x, std::uint32_t y) {
    const RgbSamples rgb = yuv_sample_to_rgb_same_depth(conversion, image, x, y);
    return std::array<std::uint32_t, 4>{rgb[0], rgb[1], rgb[2], 255};
  });
}

// aomenc's two frames as one item's payload: the decoder's last picture is the image.
TEST(ImportAvif, ShowsTheLastPictureOfAPayload) {
  // The payload holds both frames; the expected picture comes from the planes kept for the
  // two-frame stream as a whole.
  const Bytes file = heif::heif_file({.items = {{.id = 1,
                                                 .type = "av01",
                                                 .payload = test::avif_fixture("two_frames.obu"),
                                                 .properties = {{heif::ispe(48, 32)}, {av1c_of_depth(8), true}}}}});
  EXPECT_EQ(imported_samples(import_bytes(file)), expected_aomenc_frame("two_frames"));
}

// The same two frames as the samples of an image sequence: the first frame, more to come, and
// no metadata.
TEST(ImportAvif, ShowsTheFirstFrameOfASequence) {
  // The `.avif` stores the same frames as a sequence; the expectation uses a separate set of
  // planes kept for its first frame.
  const Result<PhotoImport> imported = import_bytes(test::avif_fixture("two_frames.avif"));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_TRUE(imported->more_frames);
  EXPECT_FALSE(imported->more_images);
  EXPECT_FALSE(imported->photo_metadata.exif.has_value());
  EXPECT_FALSE(imported->photo_metadata.xmp.has_value());
  EXPECT_EQ(imported_samples(imported), expected_aomenc_frame("two_frames_first"));
}

// avifdec's RGBA of avifenc's premultiplied file: alpha exact, the colour within avifdec's
// rounding where alpha is full (elsewhere the two divide rounded values differently).
TEST(ImportAvif, PremultipliedAlphaMatchesTheIndependentDecoder) {
  const Bytes samples = imported_samples(import_bytes(test::avif_fixture("premultiplied.avif")));
  const test::PngPicture reference = test::avif_fixture_png("premultiplied.png");
  ASSERT_EQ(reference.channels, 4u);
  ASSERT_EQ(samples.size(), reference.samples.size());
  int largest = 0;
  double total = 0;
  std::size_t compared = 0;
  // Walks 4-byte RGBA pixels. Alpha must match everywhere; colour is compared only where the
  // reference alpha is 255.
  for (std::size_t at = 0; at < samples.size(); at += 4) {
    EXPECT_EQ(samples[at + 3], reference.samples[at + 3]) << "pixel " << at / 4;
    if (reference.samples[at + 3] != 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const int difference = std::abs(int(samples[at + c]) - int(reference.samples[at + c]));
      largest = std::max(largest, difference);
      total += difference;
      ++compared;
    }
  }
  // Stops a file with no opaque pixel from passing with nothing compared.
  ASSERT_GT(compared, 0u);
  // At most 3 on the worst channel and 0.5 on average over every compared channel.
  EXPECT_LE(largest, 3);
  EXPECT_LE(total / static_cast<double>(compared), 0.5);
}

// heif-convert crops, rotates and mirrors these 4:4:4 files itself; the import shows the same
// pixels.
TEST(ImportAvif, TransformationsMatchTheIndependentDecoder) {
  for (const std::string name : {"transformed", "mirrored"}) {
    SCOPED_TRACE(name);
    // The reference PNG is read before the import is checked, so a missing reference fails with
    // its own message.
    const Result<PhotoImport> imported = import_bytes(test::avif_fixture(name + ".avif"));
    const test::PngPicture reference = test::avif_fixture_png(name + ".png");
    ASSERT_EQ(reference.channels, 3u);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    // Sizes are compared before samples, so a wrong orientation shows up as a size failure first.
    EXPECT_EQ(imported->decoded_source.width, reference.width);
    EXPECT_EQ(imported->decoded_source.height, reference.height);
    const Bytes samples = imported_samples(imported);
    Bytes rgb;
    // Drops every fourth byte, the alpha, to match the reference's three channels.
    for (std::size_t at = 0; at < samples.size(); at += 4) rgb.insert(rgb.end(), &samples[at], &samples[at + 3]);
    EXPECT_EQ(rgb, reference.samples);
  }
}

// Each part of a grid shows its tile, cut at the right and bottom edges; a tile item listed
// again shows the same picture wherever it stands.
TEST(ImportAvif, AssemblesGridsFromTheirTiles) {
  const std::string first = "bt470bg_444_8_limited";  // 33 × 25
  const std::string second = "identity_444_8_full";   // 33 × 25
  // The tiles have no colour box: both take the grid's code points, those of the first.
  const YuvConversion conversion = yuv_matrix_coefficients({1, 13, 5, false}, ChromaLayout::Yuv444).value();
  const YuvImage first_planes = test::planes_image(conversion_fixture(first));
  const YuvImage second_planes = test::planes_image(conversion_fixture(second));
  struct Case {
    std::string name;
    std::uint8_t rows;
    std::uint8_t columns;
    std::uint16_t width;
    std::uint16_t height;
    std::vector<std::uint32_t> tiles;
  };
  // In a 60 × 40 grid of 33 × 25 tiles, the second column keeps 27 of 33 columns and the second
  // row 15 of 25 rows; in the 3 × 2 case at 60 × 60, the third row keeps 10.
  const std::vector<Case> cases = {
      {"one tile item four times", 2, 2, 60, 40, {2, 2, 2, 2}},
      {"an item cut at the right edge, then at the bottom", 2, 2, 60, 40, {2, 3, 3, 2}},
      {"an item cut, then whole", 3, 2, 60, 60, {2, 3, 3, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heif::ItemSpec grid = grid_item(1, c.rows, c.columns, c.width, c.height);
    grid.properties.push_back({heif::colr_nclx(1, 13, 5, 0)});
    const Bytes file = heif::heif_file(
        {.items = {grid, av1_item(2, first, {}, true), av1_item(3, second, {}, true)}, .references = {{"dimg", 1, c.tiles}}});
    const Bytes expected = expected_rgba(c.width, c.height, 8, [&](std::uint32_t x, std::uint32_t y) {
      // Picks the tile by row y / 25 and column x / 33: at x = 40, y = 30 it reads c.tiles[1 ×
      // columns + 1] and samples it at (7, 5).
      const YuvImage& planes = c.tiles[y / 25 * c.columns + x / 33] == 2 ? first_planes : second_planes;
      const RgbSamples rgb = yuv_sample_to_rgb_same_depth(conversion, planes, x % 33, y % 25);
      return std::array<std::uint32_t, 4>{rgb[0], rgb[1], rgb[2], 255};
    });
    EXPECT_EQ(imported_samples(import_bytes(file)), expected);
  }
}

// heif-enc's files: a 102 × 78 HEVC tile in a grid cut to 101 × 77, without a colour box, so
// the stream's own code points decide. The planes beside each are ffmpeg's, checked against
// the stream's MD5 picture hash by the fixture script.
TEST(ImportAvif, HeifHevcFilesMatchTheConversionOfTheHashCheckedPlanes) {
  // Each table row holds name, width, height, depth, range ("full" or not), matrix and chroma
  // sample position, in that order.
  for (const auto& row : test::avif_fixture_table("heif_expected.tsv")) {
    SCOPED_TRACE(row[0]);
    const ConversionFixture tile{row[0], static_cast<std::uint32_t>(std::stoul(row[1])),
                                 static_cast<std::uint32_t>(std::stoul(row[2])), ChromaLayout::Yuv420,
                                 static_cast<std::uint8_t>(std::stoul(row[3])), row[4] == "full",
                                 static_cast<std::uint16_t>(std::stoul(row[5]))};
    YuvImage planes = test::planes_image(tile);
    // The sample position decides how 4:2:0 chroma is interpolated, so it is taken from the table
    // rather than left at the planes' default.
    planes.chroma_sample_position = static_cast<ChromaSamplePosition>(std::stoul(row[6]));
    const YuvConversion conversion =
        yuv_matrix_coefficients({2, 2, tile.matrix, tile.full_range}, ChromaLayout::Yuv420).value();
    const Result<PhotoImport> imported = import_bytes(test::avif_fixture(tile.name + ".heic"));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->decoded_source.description.sample_format, tile.depth == 8 ? SampleFormat::U8 : SampleFormat::U16);
    const std::uint32_t max = (1u << tile.depth) - 1;
    // Only the grid's 101 × 77 part of each tile appears in the output.
    EXPECT_EQ(imported_samples(imported), expected_rgba(101, 77, tile.depth, [&](std::uint32_t x, std::uint32_t y) {
                const RgbSamples rgb = yuv_sample_to_rgb_same_depth(conversion, planes, x, y);
                return std::array<std::uint32_t, 4>{rgb[0], rgb[1], rgb[2], max};
              }));
  }
}

// The HEVC decoder takes 4:2:0 pictures only; heif-enc codes gray pictures and alpha planes 4:0:0.
TEST(ImportAvif, RefusesHeifHevcGrayAndAlpha) {
  for (const char* file : {"heif_gray.heic", "thumbnail.heic"}) {
    SCOPED_TRACE(file);
    const Result<PhotoImport> imported = import_bytes(test::avif_fixture(file));
    // A success is turned into "imported", so it fails against the expected text, like any other
    // error.
    EXPECT_EQ(imported ? "imported" : imported.error(), "unsupported: only 4:2:0 (chroma_format_idc=1) supported");
  }
}

// A grid of two 512 × 512 HEVC tiles shows the tile twice, but for the columns beside the seam,
// where the chroma of the other tile joins the interpolation.
TEST(ImportAvif, HeifHevcGridTilesDecodeOneByOne) {
  // One 512 × 512 HEVC stream serves as the single image and, hidden, as both tiles of the grid.
  const test::HevcItemStream tile = test::hevc_item_stream(test::hevc_fixture("item_512x512"));
  const auto hevc_item = [&](std::uint32_t id, bool hidden) {
    return heif::ItemSpec{.id = id, .type = "hvc1", .payload = tile.payload, .hidden = hidden,
                          .properties = {{heif::ispe(512, 512)}, {heif::box("hvcC", tile.hvcc), true}}};
  };
  const Bytes single = imported_samples(import_bytes(heif::heif_file({.major_brand = "heic",
                                                                      .compatible_brands = {"mif1", "heic"},
                                                                      .items = {hevc_item(1, false)}})));
  const Bytes grid = imported_samples(import_bytes(heif::heif_file({.major_brand = "heic",
                                                                    .compatible_brands = {"mif1", "heic"},
                                                                    .items = {grid_item(1, 1, 2, 1024, 512), hevc_item(2, true)},
                                                                    .references = {{"dimg", 1, {2, 2}}}})));
  // 4 bytes a pixel: this stream imports as 8-bit RGBA.
  ASSERT_EQ(single.size(), 512u * 512 * 4);
  ASSERT_EQ(grid.size(), 2 * single.size());
  std::set<std::size_t> differing_columns;
  for (std::size_t y = 0; y < 512; ++y) {
    for (std::size_t x = 0; x < 1024; ++x) {
      // Single rows take 512 × 4 = 2048 bytes and grid rows 1024 × 4 = 4096; grid column x maps to
      // single column x % 512.
      const auto pixel = single.begin() + static_cast<std::ptrdiff_t>(y * 2048 + (x % 512) * 4);
      if (!std::equal(pixel, pixel + 4, grid.begin() + static_cast<std::ptrdiff_t>(y * 4096 + x * 4)))
        differing_columns.insert(x);
    }
  }
  // includes(superset, subset): every differing column must be 511 or 512, the two beside the
  // seam. No difference at all also passes.
  EXPECT_TRUE(std::ranges::includes(std::set<std::size_t>{511, 512}, differing_columns));
}

TEST(ImportAvif, IdentityDerivationShowsItsInput) {
  const std::string tile = "bt470bg_444_8_limited";
  const Bytes direct = heif::heif_file({.items = {av1_item(1, tile)}});
  // The `iden` item has only an extent and takes its picture through `dimg` from hidden item 2;
  // both files must give identical samples.
  const Bytes derived = heif::heif_file({.items = {{.id = 1, .type = "iden", .properties = {{heif::ispe(33, 25)}}},
                                                   av1_item(2, tile, {}, true)},
                                         .references = {{"dimg", 1, {2}}}});
  EXPECT_EQ(imported_samples(import_bytes(derived)), imported_samples(import_bytes(direct)));
}

// Files that fail, each at its first fault in the import's order.
TEST(ImportAvif, RefusesFaultyFilesWithTheirTexts) {
  // 33 × 25 at 4:2:0, both sides odd, so a second tile placed beside or below starts at an odd
  // luma position.
  const std::string odd420 = "bt2020_420_10_limited";  // 33 × 25, 4:2:0, 10 bits
  const std::string tile = "bt470bg_444_8_limited";
  // A grid whose `dimg` names item 2 for every one of its rows × columns cells.
  const auto grid_file = [&](std::uint8_t rows, std::uint8_t columns, std::uint16_t w, std::uint16_t h,
                             const std::string& tile_name) {
    return heif::heif_file({.items = {grid_item(1, rows, columns, w, h), av1_item(2, tile_name, {}, true)},
                            .references = {{"dimg", 1, std::vector<std::uint32_t>(rows * columns, 2)}}});
  };
  // name labels the trace; error is the exact text the import must return, the case's bytes being
  // whole so that it also fixes which check comes first.
  struct Case {
    std::string name;
    Bytes file;
    std::string error;
  };
  // Grid cases in numbers: 2 × 33 = 66 columns cannot fill 67; a 1 × 2 grid 33 wide puts its
  // second column at 33, past the edge; 66 or 50 with odd tiles places a tile at an odd position;
  // 3 references against 2 × 2 = 4 cells fail the count; a grid naming itself is a cycle; and a 25
  // × 33 grid over a quarter-turned tile meets a tile transformation.
  const std::vector<Case> cases = {
      {"heif brand with a movie",
       heif::heif_file({.major_brand = "heic", .compatible_brands = {"mif1", "heic"}, .items = {av1_item(1, tile)},
                        .more_top_level = {heif::box("moov", {})}}),
       kHeifSequencesUnsupported},
      {"no spatial extent",
       heif::heif_file({.items = {{.id = 1, .payload = av1_stream(tile), .properties = {{av1c_of_depth(8)}}}}}),
       "Missing AVIF spatial extent"},
      {"PQ transfer", heif::heif_file({.items = {av1_item(1, tile, {{heif::colr_nclx(9, 16, 9, 0x80)}})}}),
       "HDR HEIF/AVIF needs an explicit SDR conversion before import"},
      {"HLG transfer", heif::heif_file({.items = {av1_item(1, tile, {{heif::colr_nclx(9, 18, 9, 0x80)}})}}),
       "HDR HEIF/AVIF needs an explicit SDR conversion before import"},
      {"declared precision", heif::heif_file({.items = {{.id = 1, .payload = av1_stream(odd420),
                                                          .properties = {{heif::ispe(33, 25)}, {av1c_of_depth(8)}}}}}),
       "AVIF precision disagrees with its AV1 data"},
      {"alpha not monochrome",
       heif::heif_file({.items = {av1_item(1, tile), av1_item(2, tile, {alpha_type()}, true)},
                        .references = {{"auxl", 2, {1}}}}),
       "AVIF alpha must be monochrome"},
      {"alpha transformation",
       heif::heif_file({.items = {av1_item(1, tile, {{heif::irot(1), true}}), av1_item(2, "mono_400_8_full", {alpha_type()}, true)},
                        .references = {{"auxl", 2, {1}}}}),
       "AVIF color and alpha transformations disagree"},
      {"alpha precision",
       heif::heif_file({.items = {av1_item(1, tile), av1_item(2, "mono_400_10_limited", {alpha_type()}, true)},
                        .references = {{"auxl", 2, {1}}}}),
       "AVIF color and alpha geometry or precision disagree"},
      {"grid overhang past a column", grid_file(2, 2, 67, 40, tile), "AVIF grid tiles do not cover its extent"},
      {"grid second column outside", grid_file(1, 2, 33, 25, tile), "AVIF grid tiles do not cover its extent"},
      {"odd 4:2:0 tiles side by side", grid_file(1, 2, 66, 25, odd420), "AVIF grid tile chroma alignment mismatch"},
      {"odd 4:2:0 tiles stacked", grid_file(2, 1, 33, 50, odd420), "AVIF grid tile chroma alignment mismatch"},
      {"grid tile count", heif::heif_file({.items = {grid_item(1, 2, 2, 60, 40), av1_item(2, tile, {}, true)},
                                           .references = {{"dimg", 1, {2, 2, 2}}}}),
       "AVIF grid tile count mismatch"},
      {"grid of itself", heif::heif_file({.items = {grid_item(1, 1, 1, 60, 40)}, .references = {{"dimg", 1, {1}}}}),
       "Cyclic or excessively nested AVIF derivation"},
      {"grid tile rotated", heif::heif_file({.items = {grid_item(1, 1, 1, 25, 33), av1_item(2, tile, {{heif::irot(1), true}}, true)},
                                             .references = {{"dimg", 1, {2}}}}),
       "Unsupported AVIF grid tile transformation"},
      {"identity of two", heif::heif_file({.items = {{.id = 1, .type = "iden", .properties = {{heif::ispe(33, 25)}}},
                                                     av1_item(2, tile, {}, true)},
                                           .references = {{"dimg", 1, {2, 2}}}}),
       "Invalid AVIF identity derivation"},
      {"tone map met as an item",
       heif::heif_file({.items = {{.id = 1, .type = "iden", .properties = {{heif::ispe(33, 25)}}},
                                  {.id = 2, .type = "tmap", .payload = {0}, .hidden = true, .properties = {{heif::ispe(33, 25)}}}},
                        .references = {{"dimg", 1, {2}}}}),
       "AVIF tone-map integration is not yet available"},
      {"unknown item type", heif::heif_file({.items = {{.id = 1, .type = "jpeg", .properties = {{heif::ispe(33, 25)}}}}}),
       "Unsupported AVIF image item type"},
      {"HEVC", heif::heif_file({.items = {{.id = 1, .type = "hvc1", .payload = {1, 2, 3}, .properties = {{heif::ispe(33, 25)}, {heif::hvcc()}}}}}),
       "Invalid HEIF HEVC NAL header"},
      {"HEVC alpha without auxiliary",
       heif::heif_file({.items = {{.id = 1, .type = "hvc1", .payload = {1, 2, 3}, .properties = {{heif::ispe(33, 25)}, {heif::hvcc()}, {heif::pixi({8, 8, 8, 8})}}}}}),
       "HEIF declares alpha without an auxiliary image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<PhotoImport> imported = import_bytes(c.file);
    // A successful import becomes "imported", so it fails against every expected error.
    EXPECT_EQ(imported ? "imported" : imported.error(), c.error);
  }
}

// Step by step the budget sets aside the file, the metadata and 2,056 bytes a shown column;
// with nothing left for decoding, a coded item fails on its data and a grid on its image.
TEST(ImportAvif, SetsTheBudgetAsideBeforeDecoding) {
  const std::string tile = "bt470bg_444_8_limited";
  struct Case {
    std::string name;
    Bytes file;
    // The error expected when exactly nothing of the budget is left for decoding.
    std::string error_at_zero;
  };
  const std::vector<Case> cases = {
      {"coded", heif::heif_file({.items = {av1_item(1, tile)}}), "AVIF item exceeds the codec budget"},
      {"grid", heif::heif_file({.items = {grid_item(1, 1, 1, 33, 25), av1_item(2, tile, {}, true)},
                                .references = {{"dimg", 1, {2}}}}),
       "AVIF image exceeds the codec budget"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What parsing alone charges for the metadata, measured under the ample budget so that this
    // measurement is not cut short.
    const std::uint64_t metadata =
        parse_heif_top_level(c.file, kAmple.codec_budget, CancelFlag()).value().metadata_charged;
    ImportLimits limits = kAmple;
    // File, metadata and 33 × 2056 = 67,848 bytes for the 33 shown columns; the sum leaves exactly
    // nothing for decoding.
    limits.codec_budget = c.file.size() + metadata + 33 * 2056;
    // With nothing left, each case fails at its later stage: the coded item on its data, the grid
    // on its image.
    EXPECT_EQ(import_bytes(c.file, limits).error(), c.error_at_zero);
    // One byte less and the set-aside itself no longer fits, giving the general budget error
    // instead.
    limits.codec_budget -= 1;
    EXPECT_EQ(import_bytes(c.file, limits).error(), kAvifOverCodecBudget);
  }
}

// The images an import makes may hold 16 times its picture's pixels: a 1 x 1 grid cropping a
// 33 x 25 tile to 11 x 5 makes 55 + 825 = 16 x 55 pixels; cropped to 9 x 6, 54 + 825 > 16 x 54.
TEST(ImportAvif, DecodesAtMostSixteenTimesItsPicturesPixels) {
  // A 1 × 1 grid with an output smaller than its 33 × 25 tile, so the grid crops the tile.
  const auto crop = [](std::uint16_t width, std::uint16_t height) {
    return heif::heif_file({.items = {grid_item(1, 1, 1, width, height), av1_item(2, "bt470bg_444_8_limited", {}, true)},
                            .references = {{"dimg", 1, {2}}}});
  };
  // 11 × 5 = 55, and 55 + 825 = 880 = 16 × 55: exactly at the bound, so it is allowed.
  const Result<PhotoImport> at_the_bound = import_bytes(crop(11, 5));
  ASSERT_TRUE(at_the_bound.has_value()) << at_the_bound.error();
  EXPECT_EQ(at_the_bound->decoded_source.width, 11u);
  // 9 × 6 = 54, and 54 + 825 = 879 exceeds 16 × 54 = 864.
  EXPECT_EQ(import_bytes(crop(9, 6)).error(), kHeifItemsDecodeTooManyPixels);
}

TEST(ImportAvif, ReadsMetadataAndTransformations) {
  struct Case {
    std::string file;
    std::uint32_t width;
    std::uint32_t height;
    bool exif;
    bool xmp;
  };
  // Expected sizes are after transformations; only exif_xmp.avif carries metadata, and none of the
  // files holds a second image.
  const std::vector<Case> cases = {
      {"exif_xmp.avif", 48, 64, true, true},
      {"transformed.avif", 30, 40, false, false},
      {"mirrored.avif", 64, 48, false, false},
      {"grid_alpha.avif", 128, 128, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result<PhotoImport> imported = import_bytes(test::avif_fixture(c.file));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->decoded_source.width, c.width);
    EXPECT_EQ(imported->decoded_source.height, c.height);
    EXPECT_EQ(imported->photo_metadata.exif.has_value(), c.exif);
    EXPECT_EQ(imported->photo_metadata.xmp.has_value(), c.xmp);
    EXPECT_FALSE(imported->more_images);
  }
}

// An Exif item: the offset to the TIFF header (0), then a big-endian TIFF whose IFD0 holds
// only XResolution, YResolution and ResolutionUnit (inches).
Bytes exif_item_payload(std::uint32_t x_resolution, std::uint32_t y_resolution) {
  // A 12-byte IFD entry: tag, type, a count of 1 and the value or offset, all big-endian.
  const auto entry = [](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    return heif::join({heif::be16(tag), heif::be16(type), heif::be32(1), heif::be32(value)});
  };
  // After the 4-byte offset comes the 8-byte TIFF header with IFD0 at 8, then the count 3, three
  // entries, a zero next-IFD link and the two rationals. Offsets count from the TIFF header: 8 + 2
  // + 3 × 12 + 4 = 50 puts X at 50 and Y at 58, each over 1. The ResolutionUnit SHORT is
  // left-justified in its 4-byte field, hence 0x00020000.
  return heif::join({heif::be32(0), {'M', 'M', 0, 42}, heif::be32(8), heif::be16(3), entry(282, 5, 50),
                     entry(283, 5, 58), entry(296, 3, 0x00020000), heif::be32(0), heif::be32(x_resolution),
                     heif::be32(1), heif::be32(y_resolution), heif::be32(1)});
}

// The last Exif item describing the image decides the resolution; an odd rotation exchanges
// its axes.
TEST(ImportAvif, TakesTheResolutionOfTheLastExifItem) {
  const std::string tile = "bt470bg_444_8_limited";
  struct Case {
    std::string name;
    std::vector<heif::PropertySpec> transformation;
    std::uint32_t x;
    std::uint32_t y;
  };
  // Item 3's 300 × 72 wins upright; a quarter turn exchanges the axes to 72 × 300.
  const std::vector<Case> cases = {
      {"upright", {}, 300, 72},
      {"quarter turn", {{heif::irot(1), true}}, 72, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = heif::heif_file(
        {.items = {av1_item(1, tile, c.transformation), {.id = 2, .type = "Exif", .payload = exif_item_payload(10, 20)},
                   {.id = 3, .type = "Exif", .payload = exif_item_payload(300, 72)}},
         .references = {{"cdsc", 2, {1}}, {"cdsc", 3, {1}}}});
    const Result<PhotoImport> imported = import_bytes(file);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    const ImageResolution& resolution = imported->decoded_source.resolution;
    EXPECT_EQ(resolution.unit, ResolutionUnit::PerInch);
    EXPECT_EQ(resolution.x_numerator, c.x);
    EXPECT_EQ(resolution.y_numerator, c.y);
    // Resolution tags are not among the entries an Exif block keeps: the resolution lives on
    // the source, and an Exif of nothing else leaves no block.
    EXPECT_FALSE(imported->photo_metadata.exif.has_value());
  }
}

// An Exif item whose IFD0 holds one Make entry, its text stored after the directory.
Bytes exif_item_with_make(const std::string& make) {
  const Bytes text = heif::c_string(make);
  // Counted from the TIFF header: 8 header bytes, 2 for the count, one 12-byte entry and 4 for the
  // next-IFD link make 26.
  constexpr std::uint32_t kTextOffset = 8 + 2 + 12 + 4;
  // Tag 271 (Make) of ASCII type 2, whose count is the whole c_string, including the NUL that
  // exif_make later drops.
  return heif::join({heif::be32(0), {'M', 'M', 0, 42}, heif::be32(8), heif::be16(1), heif::be16(271), heif::be16(2),
                     heif::be32(static_cast<std::uint32_t>(text.size())), heif::be32(kTextOffset), heif::be32(0),
                     text});
}

// An Exif item that the orientation reader accepts and the Exif reader refuses: an IFD0 of
// 1025 empty entries, one more than a directory may hold.
Bytes exif_item_with_too_many_entries() {
  constexpr std::uint16_t kEntries = 1025;
  // 1025 entries of 12 zero bytes plus a 4-byte zero next-IFD link.
  return heif::join({heif::be32(0), {'M', 'M', 0, 42}, heif::be32(8), heif::be16(kEntries),
                     Bytes(std::size_t{kEntries} * 12 + 4, 0)});
}

heif::ItemSpec exif_item(std::uint32_t id, Bytes payload) {
  return {.id = id, .type = "Exif", .payload = std::move(payload)};
}

heif::ItemSpec xmp_item(std::uint32_t id, std::size_t length, std::uint8_t fill) {
  // An XMP item is a `mime` item of this content type; length and fill keep the payloads apart,
  // e.g. 40 × 'a' against 30 × 'b'.
  return {.id = id, .type = "mime", .payload = Bytes(length, fill), .content_type = "application/rdf+xml"};
}

// The Make text of a parsed Exif block, without its NUL.
std::optional<std::string> exif_make(const std::optional<ExifData>& exif) {
  // An empty optional means no block. A block without Make, or with an empty Make, gives an empty
  // string, so the two cases stay distinct.
  if (!exif) return std::nullopt;
  auto make = std::ranges::find(exif->ifd0, std::uint16_t{271}, &ExifEntry::tag);
  if (make == exif->ifd0.end() || make->value.empty()) return std::string();
  // Drops the last byte, the NUL that exif_item_with_make stores.
  return std::string(make->value.begin(), make->value.end() - 1);
}

// The descriptions of the image in reference order: the last Exif item decides the block
// (an unparseable one leaves none) and one over the limit ends the import; the first XMP
// item read within its limit is the XMP block. An item may be named more than once.
TEST(ReadItemMetadata, WalksTheImagesDescriptionsInTheirOrder) {
  const std::string tile = "bt470bg_444_8_limited";
  const Bytes first = exif_item_with_make("First camera");
  struct Case {
    std::string name;
    std::vector<heif::ItemSpec> descriptions;
    std::uint64_t byte_limit;
    std::optional<std::string> make;
    std::optional<Bytes> xmp;
    // Empty means the read must succeed.
    std::string error = {};
    // The descriptions the references name, in order; each once when empty.
    std::vector<std::uint32_t> named = {};
    // What the reads of item data may take in all.
    std::uint64_t item_bytes = std::numeric_limits<std::uint64_t>::max();
  };
  const Bytes unparseable = exif_item_with_too_many_entries();
  // Traces: named {2, 3, 3, 2} ends on 2, giving First camera; {3, 2, 3} ends on the unparseable
  // 3, leaving no block. For XMP, {2, 2, 3, 2} skips the 41-byte item 2 each time against the
  // 40-byte limit and takes 3; {3, 2, 3} takes 3, the first named. An item_bytes allowance of 40
  // lets 40 bytes through, but a 41-byte read past it is an error, not a skip.
  const std::vector<Case> cases = {
      {"last Exif wins", {exif_item(2, first), exif_item(3, exif_item_with_make("Second camera"))}, 1 << 20,
       "Second camera", std::nullopt},
      {"unparseable last Exif", {exif_item(2, first), exif_item(3, exif_item_with_too_many_entries())}, 1 << 20,
       std::nullopt, std::nullopt},
      {"Exif at the limit", {exif_item(2, first)}, first.size(), "First camera", std::nullopt},
      {"Exif one byte over the limit", {exif_item(2, first)}, first.size() - 1, std::nullopt, std::nullopt,
       kAvifItemOverBudget},
      {"first XMP wins", {xmp_item(2, 40, 'a'), xmp_item(3, 30, 'b')}, 1 << 20, std::nullopt, Bytes(40, 'a')},
      {"XMP over the limit gives way", {xmp_item(2, 41, 'a'), xmp_item(3, 40, 'b')}, 40, std::nullopt,
       Bytes(40, 'b')},
      {"no XMP within the limit", {xmp_item(2, 41, 'a')}, 40, std::nullopt, std::nullopt},
      {"Exif named again after another", {exif_item(2, first), exif_item(3, exif_item_with_make("Second camera"))},
       1 << 20, "First camera", std::nullopt, {}, {2, 3, 3, 2}},
      {"Exif named again last in a row", {exif_item(2, first), exif_item(3, exif_item_with_make("Second camera"))},
       1 << 20, "Second camera", std::nullopt, {}, {2, 3, 2, 3}},
      {"unparseable Exif named again last", {exif_item(2, first), exif_item(3, unparseable)}, 1 << 20,
       std::nullopt, std::nullopt, {}, {3, 2, 3}},
      {"parseable Exif named again last", {exif_item(2, first), exif_item(3, unparseable)}, 1 << 20,
       "First camera", std::nullopt, {}, {2, 3, 2}},
      {"XMP over the limit named again gives way", {xmp_item(2, 41, 'a'), xmp_item(3, 40, 'b')}, 40, std::nullopt,
       Bytes(40, 'b'), {}, {2, 2, 3, 2}},
      {"first XMP named again", {xmp_item(2, 40, 'a'), xmp_item(3, 30, 'b')}, 1 << 20, std::nullopt,
       Bytes(30, 'b'), {}, {3, 2, 3}},
      {"XMP within the item allowance", {xmp_item(2, 40, 'a')}, 1 << 20, std::nullopt, Bytes(40, 'a'), {}, {}, 40},
      {"XMP beyond the item allowance ends the walk", {xmp_item(2, 41, 'a'), xmp_item(3, 40, 'b')}, 1 << 20,
       std::nullopt, std::nullopt, kHeifItemsShareTooManyBytes, {}, 40},
      {"Exif beyond the item allowance", {exif_item(2, first)}, 1 << 20, std::nullopt, std::nullopt,
       kHeifItemsShareTooManyBytes, {}, first.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heif::HeifFileSpec spec{.items = {av1_item(1, tile)}};
    for (const heif::ItemSpec& description : c.descriptions) {
      spec.items.push_back(description);
      // With no explicit order, each description gets one `cdsc` to item 1, in listing order.
      if (c.named.empty()) spec.references.push_back({"cdsc", description.id, {1}});
    }
    // An explicit order adds references in that order, repeats included, on top of none from the
    // loop above.
    for (const std::uint32_t id : c.named) spec.references.push_back({"cdsc", id, {1}});
    const Bytes file = heif::heif_file(spec);
    // Parsed without importing, then given a fresh allowance so the case controls what item reads
    // may take. The container holds only a pointer, so the allowances must outlive the read.
    HeifContainer container = parse_heif_top_level(file, kAmple.codec_budget, CancelFlag()).value();
    ItemAllowances allowances;
    allowances.item_bytes.grant(c.item_bytes);
    container.allowances = &allowances;
    // Item 1 is the described image; byte_limit caps each description, separately from the shared
    // item_bytes allowance.
    const Result<AvifItemMetadata> metadata = read_item_metadata(container, 1, c.byte_limit);
    if (!c.error.empty()) {
      EXPECT_EQ(metadata.error(), c.error);
      continue;
    }
    ASSERT_TRUE(metadata.has_value()) << metadata.error();
    EXPECT_EQ(exif_make(metadata->exif), c.make);
    EXPECT_EQ(metadata->xmp, c.xmp);
  }
}

TEST(AvifCountTopLevelItems, CountsImagesThatStandOnTheirOwn) {
  // Builds an ItemInfo from a four-character type; the text must hold at least four characters.
  const auto info = [](std::uint32_t id, const char* type, bool hidden = false) {
    ItemInfo item;
    item.item_id = id;
    item.item_type = {static_cast<std::uint8_t>(type[0]), static_cast<std::uint8_t>(type[1]),
                      static_cast<std::uint8_t>(type[2]), static_cast<std::uint8_t>(type[3])};
    item.hidden = hidden;
    return item;
  };
  const auto reference = [](const char* type, std::uint32_t from, std::vector<std::uint32_t> to) {
    ItemReference r;
    r.reference_type = {static_cast<std::uint8_t>(type[0]), static_cast<std::uint8_t>(type[1]),
                        static_cast<std::uint8_t>(type[2]), static_cast<std::uint8_t>(type[3])};
    r.from_id = from;
    r.to_ids = std::move(to);
    return r;
  };
  struct Case {
    std::string name;
    std::vector<ItemInfo> infos;
    std::vector<ItemReference> references;
    std::uint64_t count;
  };
  // `auxl` from 2 to 1 removes the alpha item 2, `dimg` removes grid tiles 2 and 3, and `thmb`
  // removes thumbnail 2. In the last case item 2 is both an alpha and a tile, while 3 stands at
  // the other end of both links, so the expected count is 2.
  const std::vector<Case> cases = {
      {"two images", {info(1, "av01"), info(2, "av01")}, {}, 2},
      {"hidden second", {info(1, "av01"), info(2, "av01", true)}, {}, 1},
      {"alpha of the first", {info(1, "av01"), info(2, "av01")}, {reference("auxl", 2, {1})}, 1},
      {"grid and its tiles", {info(1, "grid"), info(2, "av01"), info(3, "av01")}, {reference("dimg", 1, {2, 3})}, 1},
      {"thumbnail", {info(1, "hvc1"), info(2, "hvc1")}, {reference("thmb", 2, {1})}, 1},
      {"hidden primary and a second", {info(1, "av01", true), info(2, "av01")}, {}, 1},
      {"metadata and unknown types", {info(1, "av01"), info(2, "Exif"), info(3, "mime"), info(4, "tmap")}, {}, 1},
      {"the other ends of auxl and dimg", {info(1, "av01"), info(2, "av01"), info(3, "av01")},
       {reference("auxl", 2, {3}), reference("dimg", 3, {2})}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(avif_count_top_level_items(c.infos, 1, c.references), c.count);
  }
  // With item 2 as the primary, the thumbnail is itself the primary image and the count is 2.
  EXPECT_EQ(avif_count_top_level_items({{info(1, "av01"), info(2, "av01")}}, 2, {{reference("thmb", 2, {1})}}), 2u);
}

// The reader's reply: the package, after a status byte that says whether more images or more
// frames were left out.
TEST(AvifReader, AnswersWithThePackageAfterTheStatusByte) {
  const std::string tile = "bt470bg_444_8_limited";
  struct Case {
    std::string name;
    Bytes file;
    std::uint8_t status;
  };
  // Status 0 means nothing was left out, 1 more frames of a sequence, 2 more images; a thumbnail
  // does not count as another image.
  const std::vector<Case> cases = {
      {"still", test::avif_fixture("bt601_420_8_full.avif"), 0},
      {"grid with alpha", test::avif_fixture("grid_alpha.avif"), 0},
      {"sequence with alpha", test::avif_fixture("sequence_alpha.avif"), 1},
      {"sequence of aomenc's frames", test::avif_fixture("two_frames.avif"), 1},
      {"two images", heif::heif_file({.items = {av1_item(1, tile), av1_item(2, tile)}}), 2},
      {"image and its thumbnail",
       heif::heif_file({.items = {av1_item(1, tile), av1_item(2, tile)}, .references = {{"thmb", 2, {1}}}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the reader on a temporary copy of the file with ample arguments and checks the package
    // and status byte of its reply.
    test::expect_package_reply(test::run_reader(test::kAmpleReaderArguments, {.file = test::write_temp_file(c.file)}),
                               c.status);
  }
}

TEST(ImportAvif, FlagsTwoIndependentImages) {
  const std::string tile = "bt470bg_444_8_limited";
  // Two visible `av01` items with no references: more_images is set and more_frames is not.
  const Result<PhotoImport> imported = import_bytes(heif::heif_file({.items = {av1_item(1, tile), av1_item(2, tile)}}));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_TRUE(imported->more_images);
  EXPECT_FALSE(imported->more_frames);
}

}  // namespace
}  // namespace quib::avif_import_test
