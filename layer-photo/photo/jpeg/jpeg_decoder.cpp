#include "layer-photo/photo/jpeg/jpeg_decoder.h"

// The JPEG library's headers need the standard C definitions first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <climits>
#include <string>

#include "layer-photo/photo/raster_finishing.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {

// The library's error record, extended by where to jump back to and the error's text. Outside
// the anonymous namespace: the decoder's state, declared in the header, holds one.
struct JpegErrorRecord {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

namespace {

constexpr char kPixelLimitExceeded[] = "JPEG image exceeds 2147483647 pixels";
// What one block of coefficients takes in the library's whole-image arrays.
constexpr std::uint64_t kCoefficientBlockBytes = sizeof(JBLOCK);
// Row pointers handed to the library per read.
constexpr int kRowsPerRead = 16;

[[noreturn]] void on_error_exit(j_common_ptr library) {
  auto* record = reinterpret_cast<JpegErrorRecord*>(library->err);
  (*library->err->format_message)(library, record->message);
  std::longjmp(record->jump, 1);
}

// Warnings and traces are the library's business; nothing of them reaches the user.
void on_output_message(j_common_ptr) {}

std::string output_over_limit(std::uint64_t taken, std::uint64_t limit) {
  return "decoding needs " + std::to_string(taken) + " bytes, " + std::to_string(limit) + " are left";
}

}  // namespace

struct JpegDecoder::State {
  jpeg_decompress_struct library{};
  JpegErrorRecord error{};
  // Set when the frame header names a precision other than 8: the library is not used.
  std::optional<JpegFrameHeader> header_only;
  bool buffered = false;
  UninitializedBytes pixels;

  ~State() { jpeg_destroy_decompress(&library); }
};

namespace {

using State = JpegDecoder::State;

// Runs library calls that may raise an error; the error comes back as the library's text.
// The calls must hold no object with a destructor, since an error leaves them by longjmp.
template <typename Calls>
Status guarded(State& state, Calls&& calls) {
  if (setjmp(state.error.jump)) return fail(std::string(state.error.message));
  calls();
  return {};
}

long library_memory_limit(std::uint64_t limit) {
  return static_cast<long>(std::min<std::uint64_t>(limit, LONG_MAX));
}

Status check_pixel_count(std::uint32_t width, std::uint32_t height) {
  if (std::uint64_t{width} * height > kMaxJpegPixels) return fail(kPixelLimitExceeded);
  return {};
}

// The whole-image coefficient arrays of a multi-scan image, as the library sizes them.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& library) {
  std::uint64_t blocks = 0;
  for (int i = 0; i < library.num_components; ++i) {
    const jpeg_component_info& component = library.comp_info[i];
    std::uint64_t across = component.width_in_blocks + (component.h_samp_factor - 1);
    std::uint64_t down = component.height_in_blocks + (component.v_samp_factor - 1);
    across -= across % component.h_samp_factor;
    down -= down % component.v_samp_factor;
    blocks = saturating_add(blocks, saturating_mul(across, down));
  }
  return saturating_mul(blocks, kCoefficientBlockBytes);
}

J_COLOR_SPACE library_color_space(JpegOutputEncoding encoding) {
  switch (encoding) {
    case JpegOutputEncoding::Gray: return JCS_GRAYSCALE;
    case JpegOutputEncoding::Rgb: return JCS_RGB;
    case JpegOutputEncoding::Cmyk: return JCS_CMYK;
  }
  invariant_failed("unknown JPEG output encoding");
}

}  // namespace

Result<JpegDecoder> JpegDecoder::open(std::span<const std::uint8_t> image, const std::optional<JpegFrameHeader>& frame,
                                      std::uint64_t memory_limit) {
  auto state = std::make_unique<State>();
  if (frame && frame->precision != 8) {
    TRY(check_pixel_count(frame->width, frame->height));
    state->header_only = frame;
    return JpegDecoder(std::move(state));
  }
  jpeg_decompress_struct* library = &state->library;
  library->err = jpeg_std_error(&state->error.manager);
  state->error.manager.error_exit = on_error_exit;
  state->error.manager.output_message = on_output_message;
  const unsigned char* data = image.data();
  unsigned long size = image.size();
  long limit = library_memory_limit(memory_limit);
  TRY(guarded(*state, [library, data, size, limit] {
    jpeg_create_decompress(library);
    library->mem->max_memory_to_use = limit;
    jpeg_mem_src(library, data, size);
    jpeg_read_header(library, TRUE);
  }));
  TRY(check_pixel_count(library->image_width, library->image_height));
  return JpegDecoder(std::move(state));
}

JpegDecoder::JpegDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
JpegDecoder::JpegDecoder(JpegDecoder&&) noexcept = default;
JpegDecoder& JpegDecoder::operator=(JpegDecoder&&) noexcept = default;
JpegDecoder::~JpegDecoder() = default;

std::uint8_t JpegDecoder::precision() const {
  if (state_->header_only) return state_->header_only->precision;
  return static_cast<std::uint8_t>(state_->library.data_precision);
}

std::uint32_t JpegDecoder::width() const {
  if (state_->header_only) return state_->header_only->width;
  return state_->library.image_width;
}

std::uint32_t JpegDecoder::height() const {
  if (state_->header_only) return state_->header_only->height;
  return state_->library.image_height;
}

JpegColorEncoding JpegDecoder::color_encoding() const {
  require_invariant(!state_->header_only, "colour encoding asked of a JPEG the library did not open");
  switch (state_->library.jpeg_color_space) {
    case JCS_GRAYSCALE: return JpegColorEncoding::Gray;
    case JCS_YCbCr: return JpegColorEncoding::YCbCr;
    case JCS_RGB: return JpegColorEncoding::Rgb;
    case JCS_CMYK: return JpegColorEncoding::Cmyk;
    case JCS_YCCK: return JpegColorEncoding::Ycck;
    default: return JpegColorEncoding::Other;
  }
}

Result<std::uint64_t> JpegDecoder::prepare_output(JpegOutputEncoding encoding, std::uint64_t memory_limit) {
  require_invariant(!state_->header_only, "output asked of a JPEG the library did not open");
  jpeg_decompress_struct* library = &state_->library;
  library->out_color_space = library_color_space(encoding);
  bool multi_scan = jpeg_has_multiple_scans(library);
  TRY(guarded(*state_, [library] { jpeg_calc_output_dimensions(library); }));
  std::uint64_t picture_bytes = saturating_mul<std::uint64_t>(row_bytes(), library->output_height);
  std::uint64_t taken = saturating_add(picture_bytes, multi_scan ? coefficient_bytes(*library) : 0);
  if (taken > memory_limit) return fail(output_over_limit(taken, memory_limit));
  // The library writes every row: the buffer is not filled first.
  state_->pixels = TRY(uninitialized_buffer(picture_bytes));
  // A multi-scan image is read whole into the coefficient arrays while decoding, not while
  // preparing: the library's buffered mode keeps preparation to allocation.
  state_->buffered = multi_scan;
  library->buffered_image = multi_scan ? TRUE : FALSE;
  long limit = library_memory_limit(memory_limit);
  TRY(guarded(*state_, [library, limit] {
    library->mem->max_memory_to_use = limit;
    jpeg_start_decompress(library);
  }));
  return taken;
}

std::size_t JpegDecoder::row_bytes() const {
  return std::size_t{state_->library.output_width} * static_cast<std::size_t>(state_->library.output_components);
}

Result<UninitializedBytes> JpegDecoder::decompress() {
  require_invariant(!state_->header_only && !state_->pixels.empty(), "JPEG decoded before its output was prepared");
  jpeg_decompress_struct* library = &state_->library;
  std::uint8_t* pixels = state_->pixels.data();
  std::size_t stride = row_bytes();
  bool buffered = state_->buffered;
  TRY(guarded(*state_, [library, pixels, stride, buffered] {
    if (buffered) {
      int status;
      do status = jpeg_consume_input(library);
      while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
      jpeg_start_output(library, library->input_scan_number);
    }
    JSAMPROW rows[kRowsPerRead];
    while (library->output_scanline < library->output_height) {
      JDIMENSION first = library->output_scanline;
      int count = static_cast<int>(std::min<JDIMENSION>(kRowsPerRead, library->output_height - first));
      for (int i = 0; i < count; ++i) rows[i] = pixels + (first + static_cast<std::size_t>(i)) * stride;
      jpeg_read_scanlines(library, rows, static_cast<JDIMENSION>(count));
    }
    if (buffered) jpeg_finish_output(library);
    jpeg_finish_decompress(library);
  }));
  return std::move(state_->pixels);
}

}  // namespace quib
