// Importing a 6000 × 4000 photo-like AVIF (4:2:0, 8 and 10 bits) from memory, against a bare
// libdav1d decode of the same item with the same settings and the tile path of the same rows.
// The inputs are made by `tools/make_avif_fixtures.py --bench` into build/bench-inputs/.

#include <benchmark/benchmark.h>
#include <dav1d/dav1d.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/import_timing.h"
#include "layer-photo/photo/heif/heif_io.h"
#include "layer-photo/photo/heif/avif_rows.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/items/item_decoding.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_row_conversion.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixture's size; import_rows walks exactly these rows and columns without checking the
// decoded image, so the file made for the bench must match them.
constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

// The depth picks the fixture: 10 reads avif_photo_10.avif from build/bench-inputs under the
// source directory.
Bytes read_input(int depth) {
  const std::filesystem::path path =
      std::filesystem::path(QUIB_SOURCE_DIR) / "build" / "bench-inputs" / ("avif_photo_" + std::to_string(depth) + ".avif");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + " is missing: run tools/make_avif_fixtures.py --bench");
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The primary item's configuration OBUs and payload, as the import hands them to the decoder.
Bytes coded_item(const Bytes& file) {
  const HeifContainer container = parse_heif_top_level(file, ~std::uint64_t{0}, CancelFlag()).value();
  const ItemProperties properties = item_properties(container, *container.primary_item).value();
  // The av1C record's first four bytes are its fixed header; what follows is the configuration
  // OBUs that go ahead of the payload.
  const auto config = properties.av1_config->subspan(4);
  const ItemData payload = read_item_data(container, *container.primary_item, ~std::uint64_t{0}).value();
  // Configuration first, then the payload, so the decoder meets the sequence header before the
  // frame data.
  Bytes coded(config.begin(), config.end());
  coded.insert(coded.end(), payload.bytes().begin(), payload.bytes().end());
  return coded;
}

// As `dav1d --threads 1`: one thread, frame delay 1, strict compliance, the last picture kept.
void bare_decode(const Bytes& coded) {
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  settings.n_threads = 1;
  settings.max_frame_delay = 1;
  settings.all_layers = 0;
  // 6000 × 4000 = 24,000,000 pixels; a frame larger than the fixture is refused.
  settings.frame_size_limit = kWidth * kHeight;
  settings.strict_std_compliance = 1;
  settings.logger.callback = nullptr;
  Dav1dContext* context = nullptr;
  if (dav1d_open(&context, &settings) != 0) throw std::runtime_error("dav1d_open failed");
  Dav1dData data{};
  std::uint8_t* bytes = dav1d_data_create(&data, coded.size());
  std::copy(coded.begin(), coded.end(), bytes);
  Dav1dPicture picture{};
  // Bytes are sent while any remain, and each picture the decoder returns replaces the kept one.
  for (;;) {
    if (data.sz != 0) dav1d_send_data(context, &data);
    Dav1dPicture fetched{};
    const int result = dav1d_get_picture(context, &fetched);
    if (result == 0) {
      // The previously kept picture is released before the new one is kept, so only the last
      // picture is held when the loop ends.
      dav1d_picture_unref(&picture);
      picture = fetched;
      continue;
    }
    // EAGAIN with bytes left means the decoder wants the rest sent; with none left, or on any
    // other result, decoding is over.
    if (result != DAV1D_ERR(EAGAIN) || data.sz == 0) break;
  }
  // Using the kept picture's first plane keeps the decode from being optimised away.
  benchmark::DoNotOptimize(picture.data[0]);
  dav1d_picture_unref(&picture);
  // Releases any bytes the decoder did not take.
  dav1d_data_unref(&data);
  dav1d_close(&context);
}

// The import's rows, made once: the item decoded, converted and packed as the import does.
std::vector<Bytes> import_rows(const Bytes& file) {
  // This runs once before timing, so the tile benchmark pushes the same rows the import would make
  // without paying for the decode.
  const HeifContainer container = parse_heif_top_level(file, ~std::uint64_t{0}, CancelFlag()).value();
  DerivationChain chain;
  const YuvImage image =
      decode_item(container, *container.primary_item, std::nullopt, false, chain, ~std::uint64_t{0}, CancelFlag()).value();
  const YuvConversion conversion = yuv_matrix_coefficients(image.code_points, image.chroma_layout).value();
  const OutputRowFormat format{.bit_depth = image.bit_depth};
  std::vector<RgbSamples> pixels(kWidth);
  std::vector<Bytes> rows;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    yuv_row_to_rgb(conversion, image, y, 0, image.bit_depth, pixels);
    // Alpha comes from the decoded image itself and goes into the fourth channel of each pixel.
    for (std::uint32_t x = 0; x < kWidth; ++x) pixels[x][3] = image.row(y)[x].alpha;
    // Each packed row is 6000 × 4 bytes at 8 bits (24,000) and twice that at 10 bits (48,000), one
    // or two bytes per sample.
    rows.emplace_back(std::size_t{kWidth} * 4 * (image.bit_depth == 8 ? 1 : 2));
    if (!write_output_row(pixels, format, rows.back())) throw std::runtime_error("packing a row failed");
  }
  return rows;
}

// The tile path alone: the import's rows through a SourceBuilder.
void push_rows(const std::vector<Bytes>& rows, int depth) {
  ColorDescription description;
  description.layout = ChannelLayout::Rgba;
  // Ten-bit rows were packed as two-byte samples, so any depth other than 8 is described as U16.
  description.sample_format = depth == 8 ? SampleFormat::U8 : SampleFormat::U16;
  // 2^34 is passed as the builder's limit, well above the 192,000,000 bytes of 16-bit RGBA rows.
  SourceBuilder builder = new_source_builder(kWidth, kHeight, description, 1ull << 34).value();
  for (const Bytes& row : rows) {
    if (!push_source_row(builder, row)) throw std::runtime_error("pushing a row failed");
  }
  // Using the tile count keeps the finished source from being optimised away.
  benchmark::DoNotOptimize(finish_source(std::move(builder))->tiles.size());
}

void BM_ImportAvifPhoto(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const Bytes file = read_input(depth);
  // The coded item and the rows are made outside the loop, so only the three calls inside it are
  // timed.
  const Bytes coded = coded_item(file);
  const std::vector<Bytes> rows = import_rows(file);
  bench::Elapsed bare, tiles, import;
  for (auto _ : state) {
    bare += bench::time_call([&] { bare_decode(coded); });
    tiles += bench::time_call([&] { push_rows(rows, depth); });
    // Only the import's wall time is the iteration time; the bare decode and tile times are summed
    // for the report.
    const bench::Elapsed this_import = bench::time_import(import_heif, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  bench::report_against_bare_and_tiles(state, bare, tiles, import, file.size());
}

// The arguments are the fixture depths; three manually timed iterations each, in milliseconds.
BENCHMARK(BM_ImportAvifPhoto)->Arg(8)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quib
