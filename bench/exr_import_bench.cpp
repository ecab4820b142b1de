// Importing a 12-megapixel RGBA FLOAT ZIP OpenEXR from memory against a bare decode with the
// OpenEXR core library plus the tile path over the same rows.
//
// Each iteration decodes every block with the core library alone (block by block into one
// buffer in the importer's line layout), pushes the picture's rows through a SourceBuilder,
// and imports the file (pre-scan, header checks, blocks in file order, pixel conversion,
// tiles). The iteration time is the import's wall time; the counters give the three parts'
// wall and thread CPU times and the ratios import / (bare + tiles), measured in the same run.

#include <benchmark/benchmark.h>
#include <openexr.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/import_timing.h"
#include "layer-photo/photo/exr/exr_io.h"
#include "tests/support/memory_file.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kHeight = 3000;
constexpr int kChannels = 4;
// The core library lists channels by name: A, B, G, R.
constexpr const char* kChannelNames[kChannels] = {"A", "B", "G", "R"};
constexpr std::size_t kLineBytes = std::size_t{kWidth} * kChannels * sizeof(float);

void check(exr_result_t result, const char* what) {
  if (result != EXR_ERR_SUCCESS)
    throw std::runtime_error(std::string(what) + ": " + exr_get_default_error_message(result));
}

// The picture as decoded lines: per line, each channel in name order as kWidth floats.
// Smooth gradients with noise, fully opaque.
std::vector<float> photo_lines() {
  std::vector<float> lines(std::size_t{kWidth} * kHeight * kChannels);
  std::mt19937 noise(7);
  std::normal_distribution<float> grain(0.0f, 0.01f);
  for (std::int32_t y = 0; y < kHeight; ++y)
    for (int c = 0; c < kChannels; ++c)
      for (std::int32_t x = 0; x < kWidth; ++x) {
        float level = c == 0 ? 1.0f : 1.0f + 0.6f * std::sin(x * 0.002f * c) + 0.3f * std::cos(y * 0.003f * (c + 1));
        lines[(static_cast<std::size_t>(y) * kChannels + c) * kWidth + x] = c == 0 ? level : level + grain(noise);
      }
  return lines;
}

struct MemoryStream {
  std::vector<std::uint8_t> bytes;
};

std::int64_t write_to_memory(exr_const_context_t, void* user_data, const void* buffer, std::uint64_t size,
                             std::uint64_t offset, exr_stream_error_func_ptr_t) {
  auto& stream = *static_cast<MemoryStream*>(user_data);
  if (stream.bytes.size() < offset + size) stream.bytes.resize(offset + size);
  std::memcpy(stream.bytes.data() + offset, buffer, size);
  return static_cast<std::int64_t>(size);
}

std::int64_t read_from_memory(exr_const_context_t, void* user_data, void* buffer, std::uint64_t size,
                              std::uint64_t offset, exr_stream_error_func_ptr_t) {
  auto& bytes = *static_cast<const std::vector<std::uint8_t>*>(user_data);
  if (offset >= bytes.size()) return 0;
  std::uint64_t count = std::min<std::uint64_t>(size, bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, count);
  return static_cast<std::int64_t>(count);
}

std::int64_t size_of_memory(exr_const_context_t, void* user_data) {
  return static_cast<std::int64_t>(static_cast<const std::vector<std::uint8_t>*>(user_data)->size());
}

std::vector<std::uint8_t> encode_photo(const std::vector<float>& lines) {
  MemoryStream stream;
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.user_data = &stream;
  init.write_fn = write_to_memory;
  exr_context_t context = nullptr;
  check(exr_start_write(&context, "bench", EXR_WRITE_FILE_DIRECTLY, &init), "start write");
  int part = 0;
  check(exr_add_part(context, "", EXR_STORAGE_SCANLINE, &part), "add part");
  check(exr_initialize_required_attr_simple(context, part, kWidth, kHeight, EXR_COMPRESSION_ZIP), "attributes");
  for (const char* name : kChannelNames)
    check(exr_add_channel(context, part, name, EXR_PIXEL_FLOAT, EXR_PERCEPTUALLY_LINEAR, 1, 1), "channel");
  check(exr_write_header(context), "header");
  std::int32_t chunks = 0, lines_per_chunk = 0;
  check(exr_get_chunk_count(context, part, &chunks), "chunk count");
  check(exr_get_scanlines_per_chunk(context, part, &lines_per_chunk), "lines per chunk");
  exr_encode_pipeline_t encoder = {};
  for (std::int32_t chunk = 0; chunk < chunks; ++chunk) {
    exr_chunk_info_t info;
    check(exr_write_scanline_chunk_info(context, part, chunk * lines_per_chunk, &info), "chunk info");
    check(chunk == 0 ? exr_encoding_initialize(context, part, &info, &encoder)
                     : exr_encoding_update(context, part, &info, &encoder),
          "encoder");
    const float* first_line = lines.data() + static_cast<std::size_t>(info.start_y) * kWidth * kChannels;
    for (int c = 0; c < encoder.channel_count; ++c) {
      encoder.channels[c].encode_from_ptr = reinterpret_cast<const std::uint8_t*>(first_line + c * kWidth);
      encoder.channels[c].user_pixel_stride = sizeof(float);
      encoder.channels[c].user_line_stride = static_cast<std::int32_t>(kLineBytes);
    }
    if (chunk == 0) check(exr_encoding_choose_default_routines(context, part, &encoder), "encode routines");
    check(exr_encoding_run(context, part, &encoder), "encode");
  }
  exr_encoding_destroy(context, &encoder);
  check(exr_finish(&context), "finish");
  return stream.bytes;
}

// The core library alone: every block decoded into one reused buffer in the line layout.
void bare_decode(const std::vector<std::uint8_t>& file) {
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.user_data = const_cast<std::vector<std::uint8_t>*>(&file);
  init.read_fn = read_from_memory;
  init.size_fn = size_of_memory;
  exr_context_t context = nullptr;
  check(exr_start_read(&context, "bench", &init), "start read");
  std::int32_t chunks = 0, lines_per_chunk = 0;
  check(exr_get_chunk_count(context, 0, &chunks), "chunk count");
  check(exr_get_scanlines_per_chunk(context, 0, &lines_per_chunk), "lines per chunk");
  std::vector<std::uint8_t> block(kLineBytes * static_cast<std::size_t>(lines_per_chunk));
  exr_decode_pipeline_t decoder = {};
  for (std::int32_t chunk = 0; chunk < chunks; ++chunk) {
    exr_chunk_info_t info;
    check(exr_read_scanline_chunk_info(context, 0, chunk * lines_per_chunk, &info), "chunk info");
    check(chunk == 0 ? exr_decoding_initialize(context, 0, &info, &decoder)
                     : exr_decoding_update(context, 0, &info, &decoder),
          "decoder");
    for (int c = 0; c < decoder.channel_count; ++c) {
      decoder.channels[c].decode_to_ptr = block.data() + static_cast<std::size_t>(c) * kWidth * sizeof(float);
      decoder.channels[c].user_pixel_stride = sizeof(float);
      decoder.channels[c].user_line_stride = static_cast<std::int32_t>(kLineBytes);
      decoder.channels[c].user_bytes_per_element = sizeof(float);
      decoder.channels[c].user_data_type = EXR_PIXEL_FLOAT;
    }
    if (chunk == 0) check(exr_decoding_choose_default_routines(context, 0, &decoder), "decode routines");
    check(exr_decoding_run(context, 0, &decoder), "decode");
  }
  benchmark::DoNotOptimize(block.data());
  exr_decoding_destroy(context, &decoder);
  exr_finish(&context);
}

// The tile path alone: the rows of an RGBA float picture through a SourceBuilder.
void push_rows(const std::vector<float>& rows) {
  ColorDescription description;
  description.layout = ChannelLayout::Rgba;
  description.sample_format = SampleFormat::F32;
  SourceBuilder builder = new_source_builder(kWidth, kHeight, description, 1ull << 34).value();
  auto bytes = std::as_bytes(std::span(rows));
  std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (std::int32_t y = 0; y < kHeight; ++y)
    if (!push_source_row(builder, all.subspan(static_cast<std::size_t>(y) * kLineBytes, kLineBytes)))
      throw std::runtime_error("pushing a row failed");
  benchmark::DoNotOptimize(finish_source(std::move(builder))->tiles.size());
}

// The pixels as the tile path gets them: R, G, B, A per pixel.
std::vector<float> interleaved(const std::vector<float>& lines) {
  std::vector<float> rows(lines.size());
  for (std::size_t y = 0; y < static_cast<std::size_t>(kHeight); ++y)
    for (std::size_t x = 0; x < static_cast<std::size_t>(kWidth); ++x)
      for (int c = 0; c < kChannels; ++c) {
        // R, G, B, A from the name order A, B, G, R.
        int from = c == 3 ? 0 : 3 - c;
        rows[(y * kWidth + x) * kChannels + c] = lines[(y * kChannels + from) * kWidth + x];
      }
  return rows;
}

void BM_ImportRgbaFloatZip(benchmark::State& state) {
  static const std::vector<float> lines = photo_lines();
  static const std::vector<std::uint8_t> file = encode_photo(lines);
  static const std::vector<float> rows = interleaved(lines);
  bench::Elapsed bare, tiles, import;
  for (auto _ : state) {
    bare += bench::time_call([&] { bare_decode(file); });
    tiles += bench::time_call([&] { push_rows(rows); });
    bench::Elapsed this_import = bench::time_import(import_exr, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  bench::report_against_bare_and_tiles(state, bare, tiles, import, file.size());
}

BENCHMARK(BM_ImportRgbaFloatZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quib
