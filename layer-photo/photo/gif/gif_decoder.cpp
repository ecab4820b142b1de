/*
 * Drives the GIF library's decoding calls over an ImageStream. State owns the stream, the library
 * handle and everything gathered before the first frame. The library pulls its bytes through
 * on_input, which forwards to State::read. open reads the header and global palette, then
 * read_to_first_frame walks records until the first image descriptor or the trailer, picking up
 * the ICC extension and the last transparent index on the way. read_first_frame must come after
 * open; it reads the frame's lines in stored order and turns indices into RGBA. Failures report
 * the first stream error in preference to the library's text.
 */
#include "layer-photo/photo/gif/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "layer-photo/photo/gif/gif_prescan.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr char kGifDecodingFailed[] = "GIF decoding failed";

// The rows of a frame in the order its lines are stored: top to bottom, or the four passes of
// an interlaced frame (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1).
std::vector<std::uint32_t> stored_row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // Pass starts and steps. For height 5 the order is 0, 4, 2, 1, 3.
  constexpr std::array<std::array<std::uint32_t, 2>, 4> kPasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [first, step] : kPasses)
    for (std::uint32_t y = first; y < height; y += step) rows.push_back(y);
  return rows;
}

bool is_icc_application(const GifByteType* block) {
  // block[0] is the length of the application identifier, which follows it.
  return block != nullptr && block[0] == kGifIccApplication.size() &&
         std::memcmp(block + 1, kGifIccApplication.data(), kGifIccApplication.size()) == 0;
}

}  // namespace

struct GifDecoder::State {
  ImageStream stream;
  std::string io_error;
  GifFileType* gif = nullptr;
  std::vector<std::uint8_t> global_palette;
  std::optional<std::vector<std::uint8_t>> icc_profile;
  std::optional<GifFrame> frame;

  explicit State(ImageStream image) : stream(std::move(image)) {}
  ~State() {
    int error = 0;
    // Closing the handle releases the library's state; its error code is ignored.
    if (gif) DGifCloseFile(gif, &error);
  }

  // Up to `length` bytes; a failed read keeps its text and gives the library nothing.
  int read(GifByteType* bytes, int length) {
    std::span<std::uint8_t> dest(bytes, static_cast<std::size_t>(length));
    std::size_t done = 0;
    // stream.read may return fewer bytes than asked for, so it is called again until the span is
    // full or it returns 0 at the end of input, which leaves a short count.
    while (done < dest.size()) {
      Result<std::size_t> count = stream.read(dest.subspan(done));
      if (!count) {
        // Only the first stream error is kept.
        if (io_error.empty()) io_error = count.error();
        return 0;
      }
      if (*count == 0) break;
      done += *count;
    }
    return static_cast<int>(done);
  }

  std::unexpected<std::string> failure(int code) const {
    if (!io_error.empty()) return fail(io_error);
    const char* text = GifErrorString(code);
    return fail(text ? text : kGifDecodingFailed);
  }

  std::unexpected<std::string> library_failure() const { return failure(gif->Error); }
};

namespace {

using State = GifDecoder::State;

int on_input(GifFileType* gif, GifByteType* bytes, int length) {
  // UserData is the State given to DGifOpen.
  return static_cast<State*>(gif->UserData)->read(bytes, length);
}

std::vector<std::uint8_t> palette_bytes(const ColorMapObject* map) {
  std::vector<std::uint8_t> bytes;
  if (!map) return bytes;
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType& color = map->Colors[i];
    bytes.insert(bytes.end(), {color.Red, color.Green, color.Blue});
  }
  return bytes;
}

std::optional<std::uint8_t> transparent_index(const GifByteType* block) {
  GraphicsControlBlock control;
  // The transparent colour is negative when the block sets no transparent index.
  if (DGifExtensionToGCB(block[0], block + 1, &control) != GIF_OK || control.TransparentColor < 0) return std::nullopt;
  return static_cast<std::uint8_t>(control.TransparentColor);
}

// One extension: a graphic control block sets the transparent index, the ICC profile
// extension's data sub-blocks are gathered, everything else is passed over.
Status read_extension(State& state, std::optional<std::uint8_t>& transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(state.gif, &code, &block) == GIF_ERROR) return state.library_failure();
  // Each graphic control extension replaces the previous index, so the last one before the image
  // wins, and one that fails to decode clears it.
  if (code == GRAPHICS_EXT_FUNC_CODE && block) transparent = transparent_index(block);
  bool icc = code == APPLICATION_EXT_FUNC_CODE && is_icc_application(block);
  std::vector<std::uint8_t> profile;
  // Every sub-block is read, even when it is not gathered, to move the library past the extension.
  // The library sets block to null after the last one.
  while (block) {
    if (DGifGetExtensionNext(state.gif, &block) == GIF_ERROR) return state.library_failure();
    if (!icc || !block) continue;
    // block[0] is the sub-block's length; the gathered profile may not exceed
    // kMaxSourceProfileBytes.
    if (profile.size() + block[0] > kMaxSourceProfileBytes) return fail(kGifMetadataOverBudget);
    profile.insert(profile.end(), block + 1, block + 1 + block[0]);
  }
  if (icc) state.icc_profile = std::move(profile);
  return {};
}

Status read_to_first_frame(State& state) {
  std::optional<std::uint8_t> transparent;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(state.gif, &type) == GIF_ERROR) return state.library_failure();
    // A trailer before any image leaves frame empty.
    if (type == TERMINATE_RECORD_TYPE) return {};
    if (type == EXTENSION_RECORD_TYPE) {
      TRY(read_extension(state, transparent));
      continue;
    }
    // Reads the image descriptor and any local colour table; the pixel data is left for
    // read_first_frame.
    if (DGifGetImageDesc(state.gif) == GIF_ERROR) return state.library_failure();
    const GifImageDesc& image = state.gif->Image;
    state.frame = GifFrame{.left = static_cast<std::uint32_t>(image.Left),
                           .top = static_cast<std::uint32_t>(image.Top),
                           .width = static_cast<std::uint32_t>(image.Width),
                           .height = static_cast<std::uint32_t>(image.Height),
                           .transparent_index = transparent};
    return {};
  }
}

void indices_to_rgba(std::span<const GifPixelType> indices, const ColorMapObject& map,
                     std::optional<std::uint8_t> transparent, std::uint8_t* rgba) {
  for (GifPixelType index : indices) {
    if (index < map.ColorCount) {
      const GifColorType& color = map.Colors[index];
      rgba[0] = color.Red;
      rgba[1] = color.Green;
      rgba[2] = color.Blue;
      // With no transparent index, the optional never equals an index, so every pixel gets alpha
      // 255.
      rgba[3] = transparent == index ? 0 : 255;
    } else {
      std::fill_n(rgba, 4, 0);
    }
    rgba += 4;
  }
}

}  // namespace

Result<GifDecoder> GifDecoder::open(ImageStream stream, std::uint64_t memory_limit) {
  if (memory_limit == 0) return fail(kGifCodecBudgetEmpty);
  // State lives on the heap, so the pointer handed to the library as UserData stays valid when the
  // decoder is moved.
  auto state = std::make_unique<State>(std::move(stream));
  int error = 0;
  state->gif = DGifOpen(state.get(), on_input, &error);
  // When DGifOpen fails it returns null and leaves its code in error.
  if (!state->gif) return state->failure(error);
  state->global_palette = palette_bytes(state->gif->SColorMap);
  TRY(read_to_first_frame(*state));
  return GifDecoder(std::move(state));
}

GifDecoder::GifDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifDecoder::GifDecoder(GifDecoder&&) noexcept = default;
GifDecoder& GifDecoder::operator=(GifDecoder&&) noexcept = default;
GifDecoder::~GifDecoder() = default;

std::uint32_t GifDecoder::screen_width() const { return static_cast<std::uint32_t>(state_->gif->SWidth); }
std::uint32_t GifDecoder::screen_height() const { return static_cast<std::uint32_t>(state_->gif->SHeight); }
std::span<const std::uint8_t> GifDecoder::global_palette() const { return state_->global_palette; }
std::uint8_t GifDecoder::background_index() const { return static_cast<std::uint8_t>(state_->gif->SBackGroundColor); }

// The exchange leaves none behind, so a second call gets none.
std::optional<std::vector<std::uint8_t>> GifDecoder::take_icc_profile() { return std::exchange(state_->icc_profile, {}); }

std::optional<GifFrame> GifDecoder::first_frame() const { return state_->frame; }

Status GifDecoder::read_first_frame(std::span<std::uint8_t> rgba) {
  // first_frame must hold a value, or value() throws.
  const GifFrame& frame = state_->frame.value();
  require_invariant(rgba.size() == std::uint64_t{frame.width} * frame.height * 4, "GIF frame buffer of the wrong size");
  GifFileType* gif = state_->gif;
  // The frame's local colour table takes precedence over the global one.
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  if (!map) return fail(kGifFrameWithoutColorTable);
  std::vector<GifPixelType> line(frame.width);
  // Interlaced lines arrive in pass order, and each is written straight to its final row.
  for (std::uint32_t y : stored_row_order(frame.height, gif->Image.Interlace)) {
    if (DGifGetLine(gif, line.data(), static_cast<int>(line.size())) == GIF_ERROR) return state_->library_failure();
    indices_to_rgba(line, *map, frame.transparent_index, rgba.data() + std::size_t{y} * frame.width * 4);
  }
  return {};
}

}  // namespace quib
