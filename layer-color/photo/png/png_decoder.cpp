/*
 * Wraps libpng to decode a PNG from a BufferedReader under a memory budget. Its input, allocation,
 * error and unknown-chunk callbacks all lead into one heap-held State. open creates the libpng
 * structures and sets up the callbacks. It then reads every chunk before the image data,
 * collecting colour and metadata chunks into the header, inflates any ICC profile and returns the
 * decoder. The caller then reads rows or the whole frame into buffers of row_bytes() per row, and
 * calls finish last. Each library call runs inside guarded, where a libpng error jumps back by
 * longjmp and becomes a failed Status carrying the text recorded in State.
 */
#include "layer-color/photo/png/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "layer-color/photo/codec_allocator.h"
#include "layer-color/photo/png/png_inflate.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr char kDecoderBudgetExceeded[] = "The PNG decoder exceeds the codec budget";
constexpr char kDecoderFailed[] = "PNG decoding failed";
// The largest profile an embedded ICC profile may be; a larger one is not read.
constexpr std::uint64_t kIccProfileLimit = 16777216;

// The ancillary chunks taken raw, before the first image data.
bool is_chunk(const png_byte* name, const char (&expected)[5]) {
  return std::memcmp(name, expected, 4) == 0;
}

// The 0x20 bit of the first name byte is clear in critical chunks: 'I' (0x49) of IHDR gives 0, so
// IHDR is critical, while 'i' (0x69) of iCCP gives 0x20.
bool is_critical(const png_byte* name) { return (name[0] & 0x20) == 0; }

}  // namespace

// Lives behind a unique_ptr so that the address handed to libpng as its error, memory, input and
// chunk pointer stays the same when the PngDecoder is moved.
struct PngDecoder::State {
  BufferedReader input;
  CodecAllocator memory;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Ancillary chunks are collected while the header part is read; later ones are ignored.
  bool collecting = true;
  std::optional<std::vector<std::uint8_t>> iccp_chunk;
  PngHeaderInfo header;
  std::string io_error;
  std::string error;

  State(BufferedReader reader, std::uint64_t limit) : input(std::move(reader)), memory(limit) {}
  // The destructor body runs before the members are destroyed, so memory is still alive while
  // libpng frees its blocks through on_free.
  ~State() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }

  // Reads exactly the bytes the library asks for; false with the I/O text on failure.
  bool read_input(std::span<std::uint8_t> dest) {
    Status read = input.read_exact(dest);
    if (read) return true;
    io_error = read.error();
    return false;
  }

  // An input failure's text wins over the "input" message raised by on_read. A refusal by the
  // allocator comes next, then libpng's own message. A null or empty message falls back to the
  // generic text.
  void record_error(const char* message) {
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
    if (collecting) collect(name, data);
    return 1;
  }

  // Six chunk kinds keep only their first well-sized copy and drop later or malformed ones. sRGB
  // is set by any one-byte chunk, every iTXt is kept for the XMP lookup, and acTL only sets a
  // flag. A cICP of 9, 16, 0, 1 becomes PngCicp{9, 16, 0, true}; a fourth byte above 1 drops the
  // chunk.
  void collect(const png_byte* name, std::span<const std::uint8_t> data) {
    if (is_chunk(name, "iCCP")) {
      if (!iccp_chunk) iccp_chunk.emplace(data.begin(), data.end());
    } else if (is_chunk(name, "cICP")) {
      if (!header.cicp && data.size() == 4 && data[3] <= 1)
        header.cicp = PngCicp{data[0], data[1], data[2], data[3] == 1};
    } else if (is_chunk(name, "sRGB")) {
      header.srgb = header.srgb || data.size() == 1;
    } else if (is_chunk(name, "gAMA")) {
      if (!header.gamma && data.size() == 4) header.gamma = load_u32_be(data.data());
    } else if (is_chunk(name, "cHRM")) {
      if (!header.chromaticities && data.size() == 32) {
        std::array<std::uint32_t, 8> values;
        // Eight big-endian 32-bit values, four bytes apart, fill the 32-byte chunk exactly.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = load_u32_be(data.data() + 4 * i);
        header.chromaticities = values;
      }
    } else if (is_chunk(name, "eXIf")) {
      if (!header.exif) header.exif.emplace(data.begin(), data.end());
    } else if (is_chunk(name, "iTXt")) {
      header.international_texts.emplace_back(data.begin(), data.end());
    } else if (is_chunk(name, "pHYs")) {
      if (!header.physical_size && data.size() == 9)
        header.physical_size = PngPhysicalSize{load_u32_be(data.data()), load_u32_be(data.data() + 4), data[8]};
    } else if (is_chunk(name, "acTL")) {
      header.animation_control = true;
    }
  }
};

namespace {

using State = PngDecoder::State;

State& state_of_error(png_structp png) { return *static_cast<State*>(png_get_error_ptr(png)); }

// The text is recorded before the jump, because guarded reads it once setjmp returns a second
// time.
void on_error(png_structp png, png_const_charp message) {
  state_of_error(png).record_error(message);
  png_longjmp(png, 1);
}

// The library's warnings are its own business; nothing of them reaches the user.
void on_warning(png_structp, png_const_charp) {}

png_voidp on_allocate(png_structp png, png_alloc_size_t size) {
  return static_cast<State*>(png_get_mem_ptr(png))->memory.allocate(size);
}

void on_free(png_structp png, png_voidp pointer) { static_cast<State*>(png_get_mem_ptr(png))->memory.release(pointer); }

void on_read(png_structp png, png_bytep data, std::size_t length) {
  // png_error does not return; it ends in on_error, which records the kept I/O text in place of
  // "input".
  if (!static_cast<State*>(png_get_io_ptr(png))->read_input({data, length})) png_error(png, "input");
}

int on_chunk(png_structp png, png_unknown_chunkp chunk) {
  return static_cast<State*>(png_get_user_chunk_ptr(png))->take_chunk(chunk->name, {chunk->data, chunk->size});
}

// Runs library calls that may raise an error; the error comes back as the recorded text.
// The calls must hold no object with a destructor, since an error unwinds them by longjmp.
template <typename Calls>
Status guarded(State& state, Calls&& calls) {
  // setjmp returns 0 on the direct call and nonzero when on_error jumps back, so the second return
  // reports the recorded error.
  if (setjmp(png_jmpbuf(state.png))) return fail(state.error);
  calls();
  return {};
}

// An iCCP chunk: a keyword of 1 to 79 bytes, a zero byte, compression method 0 and the
// zlib stream of the profile.
std::optional<std::vector<std::uint8_t>> inflate_icc_profile(std::span<const std::uint8_t> chunk,
                                                             std::uint64_t memory_limit) {
  // Example: a chunk "ICC", a zero byte, a zero byte and then a zlib stream has its first zero at
  // 3. The keyword is 3 bytes, byte 4 must be method 0, and the stream starts at byte 5.
  auto zero = std::ranges::find(chunk, 0);
  std::size_t keyword = static_cast<std::size_t>(zero - chunk.begin());
  if (zero == chunk.end() || keyword < 1 || keyword > 79 || chunk.size() < keyword + 2) return std::nullopt;
  if (chunk[keyword + 1] != 0) return std::nullopt;
  // The profile may inflate up to the smaller of the decode budget and kIccProfileLimit. A nullopt
  // here leaves the header without a profile rather than failing the decode.
  return inflate_chunk_stream(chunk.subspan(keyword + 2), std::min(memory_limit, kIccProfileLimit));
}

Status configure(State& state) {
  png_structp png = state.png;
  return guarded(state, [png, &state] {
    png_set_read_fn(png, &state, on_read);
    png_set_read_user_chunk_fn(png, &state, on_chunk);
    // Every chunk but the core ones comes to the callback raw.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, -1);
    // Width and height limits are raised to the largest value a PNG can hold.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, 0);
    png_set_chunk_malloc_max(png, 0);
    // A bad CRC in a critical or ancillary chunk ends decoding with an error.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  });
}

Status read_header(State& state) {
  png_structp png = state.png;
  png_infop info = state.info;
  // png_read_info reads every chunk up to the first image data, so the chunk callback sees all of
  // them while collecting is still true.
  TRY(guarded(state, [png, info] { png_read_info(png, info); }));
  // Chunks after the image data, met in finish, still reach take_chunk but are no longer
  // collected.
  state.collecting = false;
  PngHeaderInfo& header = state.header;
  // These are the file's own values, taken before the expansion below changes the output format.
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.color_type = png_get_color_type(png, info);
  header.bit_depth = png_get_bit_depth(png, info);
  header.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  bool interlaced = header.interlaced;
  return guarded(state, [png, info, interlaced] {
    // png_set_expand turns palettes into RGB, widens gray below 8 bits to 8 and turns tRNS into an
    // alpha channel. png_read_update_info applies this to info, so output_format and row_bytes
    // describe the expanded rows.
    png_set_expand(png);
    // Interlace handling lets libpng assemble the interlace passes into whole rows.
    if (interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
  });
}

}  // namespace

Result<PngDecoder> PngDecoder::open(BufferedReader input, std::uint64_t memory_limit) {
  auto state = std::make_unique<State>(std::move(input), memory_limit);
  state->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, state.get(), on_error, on_warning,
                                        state.get(), on_allocate, on_free);
  // A null struct after a refused allocation means the budget was too small; any other null gives
  // the generic failure text.
  if (!state->png) return fail(state->memory.refused() ? kDecoderBudgetExceeded : kDecoderFailed);
  state->info = png_create_info_struct(state->png);
  if (!state->info) return fail(state->memory.refused() ? kDecoderBudgetExceeded : kDecoderFailed);
  TRY(configure(*state));
  TRY(read_header(*state));
  // The profile is inflated only after the header was read; the raw chunk is then dropped to free
  // its memory.
  if (state->iccp_chunk)
    state->header.icc_profile = inflate_icc_profile(*state->iccp_chunk, memory_limit);
  state->iccp_chunk.reset();
  return PngDecoder(std::move(state));
}

PngDecoder::PngDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngDecoder::PngDecoder(PngDecoder&&) noexcept = default;
PngDecoder& PngDecoder::operator=(PngDecoder&&) noexcept = default;
PngDecoder::~PngDecoder() = default;

const PngHeaderInfo& PngDecoder::header() const { return state_->header; }

// Reports the colour type and bit depth after expansion, which can differ from header(): a palette
// image reports RGB here.
PngOutputFormat PngDecoder::output_format() const {
  return {static_cast<std::uint8_t>(png_get_color_type(state_->png, state_->info)),
          static_cast<std::uint8_t>(png_get_bit_depth(state_->png, state_->info))};
}

std::size_t PngDecoder::row_bytes() const { return png_get_rowbytes(state_->png, state_->info); }

std::optional<std::uint64_t> PngDecoder::frame_bytes() const {
  // Null when row_bytes times height does not fit in 64 bits.
  return checked_mul<std::uint64_t>(row_bytes(), state_->header.height);
}

Status PngDecoder::read_row(std::span<std::uint8_t> row) {
  // The buffer must hold exactly row_bytes bytes, the expanded row width libpng writes.
  require_invariant(row.size() == row_bytes(), "PNG row buffer of the wrong size");
  png_structp png = state_->png;
  png_bytep data = row.data();
  return guarded(*state_, [png, data] { png_read_row(png, data, nullptr); });
}

Status PngDecoder::read_frame(std::span<std::uint8_t> frame) {
  std::size_t stride = row_bytes();
  std::uint32_t height = state_->header.height;
  require_invariant(frame.size() == std::uint64_t{stride} * height, "PNG frame buffer of the wrong size");
  // The row pointer vector is built outside guarded, since a longjmp would skip its destructor.
  // Example: stride 300 and height 2 put the rows at offsets 0 and 300 of a 600-byte frame.
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = frame.data() + std::size_t{y} * stride;
  png_structp png = state_->png;
  png_bytepp row_pointers = rows.data();
  return guarded(*state_, [png, row_pointers] { png_read_image(png, row_pointers); });
}

Status PngDecoder::finish() {
  png_structp png = state_->png;
  png_infop info = state_->info;
  // png_read_end reads the chunks after the image data up to IEND. Ancillary ones among them pass
  // through take_chunk without being collected.
  return guarded(*state_, [png, info] { png_read_end(png, info); });
}

}  // namespace quib
