/*
 * Wraps the PNG library's read path so that every allocation goes through a budgeted
 * CodecAllocator, input comes from a BufferedReader, and library errors come back as Status texts.
 * open creates the library structs with one heap State as the error, memory, I/O and
 * chunk-callback pointer. It then configures them and reads every chunk before the image data,
 * while take_chunk collects the ancillary chunks raw into PngHeaderInfo. Callers then call
 * start_output once, then read_row for each row or read_frame once, then finish. Every library
 * call runs inside guarded, where on_error's longjmp lands and becomes the text that record_error
 * chose.
 */
#include "layer-photo/photo/png/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "layer-photo/photo/codec_allocator.h"
#include "layer-photo/photo/png/png_inflate.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

constexpr char kDecoderBudgetExceeded[] = "The PNG decoder exceeds the codec budget";
constexpr char kDecoderFailed[] = "PNG decoding failed";

// The ancillary chunks taken raw, before the first image data.
bool is_chunk(const png_byte* name, const char (&expected)[5]) {
  // Compares the four type bytes only; neither side needs a terminating zero.
  return std::memcmp(name, expected, 4) == 0;
}

// Bit 0x20 of the first type byte is the PNG ancillary bit; a clear bit marks a critical chunk.
bool is_critical(const png_byte* name) { return (name[0] & 0x20) == 0; }

// cICP: colour primaries, transfer characteristics, matrix coefficients and a full-range
// flag of 0 or 1.
std::optional<PngCicp> read_cicp(ByteReader chunk) {
  std::optional<std::span<const std::uint8_t>> fields = value_if_ok(chunk.take(4));
  // A full-range flag above 1 rejects the whole chunk, so collect leaves cicp empty and a later
  // cICP chunk can still fill it.
  if (!fields || (*fields)[3] > 1) return std::nullopt;
  return PngCicp{(*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3] == 1};
}

// cHRM: white x, y, red x, y, green x, y, blue x, y.
Result<std::array<std::uint32_t, 8>> read_chromaticities(ByteReader chunk) {
  std::array<std::uint32_t, 8> values;
  // Each value is big-endian; a short chunk makes TRY return the reader's error, but collect only
  // passes chunks of exactly 32 bytes.
  for (std::uint32_t& value : values) value = TRY(chunk.u32_be());
  return values;
}

Result<PngPhysicalSize> read_physical_size(ByteReader chunk) {
  std::uint32_t x_per_unit = TRY(chunk.u32_be());
  std::uint32_t y_per_unit = TRY(chunk.u32_be());
  // Two big-endian counts and then the unit byte make up the 9 bytes that collect requires.
  return PngPhysicalSize{x_per_unit, y_per_unit, TRY(chunk.u8())};
}

}  // namespace

// Held by unique_ptr so its address never changes: the library keeps a raw pointer to it for every
// callback, and moving the PngDecoder must not invalidate that pointer.
struct PngDecoder::State {
  BufferedReader input;
  CodecAllocator memory;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Ancillary chunks are collected while the header part is read; later ones are ignored.
  bool collecting = true;
  bool output_started = false;
  // The raw iCCP data, kept only until open has inflated it.
  std::optional<std::vector<std::uint8_t>> iccp_chunk;
  PngHeaderInfo header;
  // Set by read_input; the library itself only ever sees the text "input" for this failure.
  std::string io_error;
  std::string error;

  State(BufferedReader reader, std::uint64_t limit) : input(std::move(reader)), memory(limit) {}
  ~State() {
    // The info struct is passed only when it was created; no end-info struct is ever made.
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }

  // Reads exactly the bytes the library asks for; false with the I/O text on failure.
  bool read_input(std::span<std::uint8_t> dest) {
    Status read = input.read_exact(dest);
    if (read) return true;
    io_error = read.error();
    return false;
  }

  void record_error(const char* message) {
    // Precedence: an I/O failure first, then a refused allocation (which the library reports in
    // its own words), then the library's message, or the generic text when that message is null or
    // empty.
    if (!io_error.empty()) {
      error = io_error;
    } else if (memory.refused()) {
      error = kDecoderBudgetExceeded;
    } else {
      error = message && *message ? message : kDecoderFailed;
    }
  }

  // 1: the chunk is handled (kept or ignored); 0: an unknown critical chunk, which the
  // library refuses.
  int take_chunk(const png_byte* name, std::span<const std::uint8_t> data) {
    if (is_critical(name)) return 0;
    // After read_header clears collecting, chunks after the image data are accepted but discarded.
    if (collecting) collect(name, data);
    return 1;
  }

  void collect(const png_byte* name, std::span<const std::uint8_t> data) {
    // Each kind keeps only its first instance of the right length, with two exceptions: every iTXt
    // chunk is kept, and sRGB is a flag set by any 1-byte chunk. acTL counts at any length.
    if (is_chunk(name, "iCCP")) {
      if (!iccp_chunk) iccp_chunk.emplace(data.begin(), data.end());
    } else if (is_chunk(name, "cICP")) {
      if (!header.cicp && data.size() == 4) header.cicp = read_cicp(ByteReader(data));
    } else if (is_chunk(name, "sRGB")) {
      header.srgb = header.srgb || data.size() == 1;
    } else if (is_chunk(name, "gAMA")) {
      if (!header.gamma && data.size() == 4) header.gamma = value_if_ok(ByteReader(data).u32_be());
    } else if (is_chunk(name, "cHRM")) {
      if (!header.chromaticities && data.size() == 32)
        header.chromaticities = value_if_ok(read_chromaticities(ByteReader(data)));
    } else if (is_chunk(name, "eXIf")) {
      if (!header.exif) header.exif.emplace(data.begin(), data.end());
    } else if (is_chunk(name, "iTXt")) {
      header.international_texts.emplace_back(data.begin(), data.end());
    } else if (is_chunk(name, "pHYs")) {
      if (!header.physical_size && data.size() == 9)
        header.physical_size = value_if_ok(read_physical_size(ByteReader(data)));
    } else if (is_chunk(name, "acTL")) {
      header.animation_control = true;
    }
  }
};

namespace {

using State = PngDecoder::State;

State& state_of_error(png_structp png) { return *static_cast<State*>(png_get_error_ptr(png)); }

void on_error(png_structp png, png_const_charp message) {
  state_of_error(png).record_error(message);
  // Jumps to the setjmp in guarded; this callback must never return to the library.
  png_longjmp(png, 1);
}

// The library's warnings are its own business; nothing of them reaches the user.
void on_warning(png_structp, png_const_charp) {}

// Every allocation and free the library makes goes through the State's CodecAllocator, where the
// budget is counted.
png_voidp on_allocate(png_structp png, png_alloc_size_t size) {
  return static_cast<State*>(png_get_mem_ptr(png))->memory.allocate(size);
}

void on_free(png_structp png, png_voidp pointer) { static_cast<State*>(png_get_mem_ptr(png))->memory.release(pointer); }

void on_read(png_structp png, png_bytep data, std::size_t length) {
  // png_error calls on_error, and record_error then picks the stored io_error over "input".
  if (!static_cast<State*>(png_get_io_ptr(png))->read_input({data, length})) png_error(png, "input");
}

int on_chunk(png_structp png, png_unknown_chunkp chunk) {
  return static_cast<State*>(png_get_user_chunk_ptr(png))->take_chunk(chunk->name, {chunk->data, chunk->size});
}

// Runs library calls that may raise an error; the error comes back as the recorded text.
// The calls must hold no object with a destructor, since an error unwinds them by longjmp.
template <typename Calls>
Status guarded(State& state, Calls&& calls) {
  // setjmp returns nonzero only when on_error jumps back, and by then state.error is already set.
  // This is why every caller passes lambdas that capture only pointers and flags by value.
  if (setjmp(png_jmpbuf(state.png))) return fail(state.error);
  calls();
  return {};
}

// An iCCP chunk: a keyword of 1 to 79 bytes, a zero byte, compression method 0 and the
// zlib stream of the profile.
std::optional<std::vector<std::uint8_t>> inflate_icc_profile(std::span<const std::uint8_t> chunk,
                                                             std::uint64_t memory_limit) {
  ByteReader fields(chunk);
  std::optional<std::span<const std::uint8_t>> keyword = value_if_ok(fields.take_until_zero());
  if (!keyword || keyword->empty() || keyword->size() > 79) return std::nullopt;
  if (value_if_ok(fields.u8()) != 0) return std::nullopt;
  // A missing compression byte gives nullopt, which is not 0, so a chunk cut off after the keyword
  // is refused as well.
  return inflate_chunk_stream(fields.take_rest(), std::min(memory_limit, kMaxSourceProfileBytes));
}

Status configure(State& state) {
  png_structp png = state.png;
  return guarded(state, [png, &state] {
    png_set_read_fn(png, &state, on_read);
    png_set_read_user_chunk_fn(png, &state, on_chunk);
    // Every chunk but the core ones comes to the callback raw.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, -1);
    // The library's own dimension limits are raised to the PNG maximum; import_png checks the
    // dimensions itself before start_output.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // 0 lifts the library's chunk count and chunk size caps; prescan_png bounds the total chunk
    // bytes and CodecAllocator bounds every allocation.
    png_set_chunk_cache_max(png, 0);
    png_set_chunk_malloc_max(png, 0);
    // A CRC error in either a critical or an ancillary chunk aborts with an error instead of a
    // warning.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  });
}

Status read_header(State& state) {
  png_structp png = state.png;
  png_infop info = state.info;
  // Reads up to the first IDAT, calling on_chunk for each ancillary chunk on the way.
  TRY(guarded(state, [png, info] { png_read_info(png, info); }));
  state.collecting = false;
  PngHeaderInfo& header = state.header;
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.color_type = png_get_color_type(png, info);
  header.bit_depth = png_get_bit_depth(png, info);
  header.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  return {};
}

}  // namespace

Result<PngDecoder> PngDecoder::open(BufferedReader input, std::uint64_t memory_limit) {
  auto state = std::make_unique<State>(std::move(input), memory_limit);
  state->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, state.get(), on_error, on_warning,
                                        state.get(), on_allocate, on_free);
  // A null struct means creation failed; the allocator's refused flag tells a budget refusal apart
  // from any other failure.
  if (!state->png) return fail(state->memory.refused() ? kDecoderBudgetExceeded : kDecoderFailed);
  state->info = png_create_info_struct(state->png);
  if (!state->info) return fail(state->memory.refused() ? kDecoderBudgetExceeded : kDecoderFailed);
  TRY(configure(*state));
  TRY(read_header(*state));
  if (state->iccp_chunk)
    state->header.icc_profile = inflate_icc_profile(*state->iccp_chunk, memory_limit);
  // Frees the raw chunk bytes, which are no longer needed once the profile is inflated.
  state->iccp_chunk.reset();
  return PngDecoder(std::move(state));
}

PngDecoder::PngDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngDecoder::PngDecoder(PngDecoder&&) noexcept = default;
PngDecoder& PngDecoder::operator=(PngDecoder&&) noexcept = default;
PngDecoder::~PngDecoder() = default;

const PngHeaderInfo& PngDecoder::header() const { return state_->header; }

Result<PngOutputFormat> PngDecoder::start_output() {
  require_invariant(!state_->output_started, "PNG output started once");
  png_structp png = state_->png;
  png_infop info = state_->info;
  bool interlaced = state_->header.interlaced;
  TRY(guarded(*state_, [png, info, interlaced] {
    png_set_expand(png);
    // Makes the library merge the interlace passes, so the whole image has to be read with
    // read_frame.
    if (interlaced) png_set_interlace_handling(png);
    // After this call the library's color type, bit depth and row bytes describe the output rows,
    // not the file.
    png_read_update_info(png, info);
  }));
  state_->output_started = true;
  return output_format();
}

PngOutputFormat PngDecoder::output_format() const {
  require_invariant(state_->output_started, "PNG output started before it is asked about");
  return {static_cast<std::uint8_t>(png_get_color_type(state_->png, state_->info)),
          static_cast<std::uint8_t>(png_get_bit_depth(state_->png, state_->info))};
}

std::size_t PngDecoder::row_bytes() const {
  require_invariant(state_->output_started, "PNG output started before its rows are asked about");
  return png_get_rowbytes(state_->png, state_->info);
}

std::optional<std::uint64_t> PngDecoder::frame_bytes() const {
  // Example: 16-bit RGBA that is 1000 wide gives 8000 row bytes, so a height of 2000 gives
  // 16,000,000 bytes.
  return checked_mul<std::uint64_t>(row_bytes(), state_->header.height);
}

Status PngDecoder::read_row(std::span<std::uint8_t> row) {
  require_invariant(row.size() == row_bytes(), "PNG row buffer of the wrong size");
  png_structp png = state_->png;
  png_bytep data = row.data();
  return guarded(*state_, [png, data] { png_read_row(png, data, nullptr); });
}

Status PngDecoder::read_frame(std::span<std::uint8_t> frame) {
  std::size_t stride = row_bytes();
  std::uint32_t height = state_->header.height;
  require_invariant(frame.size() == std::uint64_t{stride} * height, "PNG frame buffer of the wrong size");
  // The pointer table is built outside guarded, because a longjmp must not pass over an object
  // that has a destructor.
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = frame.data() + std::size_t{y} * stride;
  png_structp png = state_->png;
  png_bytepp row_pointers = rows.data();
  return guarded(*state_, [png, row_pointers] { png_read_image(png, row_pointers); });
}

Status PngDecoder::finish() {
  png_structp png = state_->png;
  png_infop info = state_->info;
  // The chunks after the image data are read but no longer collected; a CRC error in them still
  // fails.
  return guarded(*state_, [png, info] { png_read_end(png, info); });
}

}  // namespace quib
