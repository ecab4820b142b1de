/*
 * Presents the photo's bytes, from where the input stood at opening to its end, to the TIFF
 * library as a read-only file, and passes back the library's first error of each call as text.
 * State holds the input, the library handle and the error text of the current call; the on_*
 * callbacks forward the library's reads, seeks and size queries to it, and on_error records
 * messages into it. open measures the photo, caps the library's single allocations at the codec
 * budget and opens the handle inside a TiffTagDefinitionScope. Each later read starts a fresh call
 * with begin_call, and chunk_memory checks a chunk's stored bytes against its decoded size before
 * memory is taken.
 */
#include "layer-photo/photo/tiff/tiff_decoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "layer-photo/photo/tiff/tiff_chunk_bound.h"
#include "layer-photo/photo/tiff/tiff_tag_definitions.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

constexpr char kTiffDecodingFailed[] = "TIFF decoding failed";
// The name the library gives the file in its messages.
constexpr char kFileName[] = "TIFF";

// A va_list can be consumed only once, so the length is measured on a copy and the text is written
// from the original into a buffer one byte longer for the terminator, which is then dropped. A
// failed or empty format gives an empty string.
std::string formatted(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

struct TiffDecoder::State {
  BufferedReader input;
  // Where the photo starts in the input, and its length to the end of the input.
  std::uint64_t start;
  std::uint64_t size;
  // The library's position, and where the input stands, both from the photo's start.
  std::uint64_t position = 0;
  std::uint64_t input_position = 0;
  // The first input failure of the current call; failure_text prefers it over any library message.
  std::string io_error;
  // The library's first error of the current call; record_error drops any later one.
  std::optional<std::string> first_error;
  // Outlives the handle, which keeps the definitions' names.
  TiffTagDefinitions tag_definitions;
  TIFF* tiff = nullptr;

  State(BufferedReader reader, std::uint64_t photo_start, std::uint64_t photo_size, TiffTagDefinitions definitions)
      : input(std::move(reader)), start(photo_start), size(photo_size), tag_definitions(std::move(definitions)) {}
  // TIFFClose runs in the body, before any member is destroyed, so the input and the tag
  // definitions still exist while the library closes.
  ~State() {
    if (tiff) TIFFClose(tiff);
  }

  // Starts a call whose failure reports the first error raised during it.
  void begin_call() {
    // Cleared at each call so that text left from an earlier call is not reported as this call's
    // failure.
    io_error.clear();
    first_error.reset();
  }

  std::string failure_text() const {
    if (!io_error.empty()) return io_error;
    // With neither set, the generic "TIFF decoding failed".
    return first_error.value_or(kTiffDecodingFailed);
  }

  void record_error(const char* module, std::string message) {
    if (first_error) return;
    // A module name is prefixed, so module "TIFFReadDirectory" with message "bad" gives
    // "TIFFReadDirectory: bad".
    first_error = module && *module ? std::string(module) + ": " + message : std::move(message);
  }

  // Clamps the request to the bytes left in the photo, seeks the input only when the library has
  // moved since the last read, and loops because one input read may give fewer bytes. With size
  // 1000, position 990 and a request for 64, wanted is 10. Returns 0 at or past the end, a short
  // count when the input ends early, and -1 on an input failure.
  tmsize_t read(std::span<std::uint8_t> dest) {
    if (position >= size) return 0;
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), size - position));
    if (position != input_position) {
      Result<std::uint64_t> sought = input.seek(SeekOrigin::Start, static_cast<std::int64_t>(start + position));
      if (!sought) return io_failure(sought.error());
      input_position = position;
    }
    std::size_t done = 0;
    while (done < wanted) {
      Result<std::size_t> count = input.read(dest.subspan(done, wanted - done));
      if (!count) return io_failure(count.error());
      // The input has ended; the bytes read so far are returned as a short read.
      if (*count == 0) break;
      done += *count;
    }
    position += done;
    input_position = position;
    return static_cast<tmsize_t>(done);
  }

  // Keeps only the first input failure of the call and hands the library -1, its error return.
  tmsize_t io_failure(std::string text) {
    if (io_error.empty()) io_error = std::move(text);
    return -1;
  }

  // Seeks move the library's position only; the input follows at the next read.
  toff_t seek(toff_t offset, int whence) {
    // Worked in 128 bits so that base plus offset cannot wrap; for SEEK_CUR and SEEK_END the
    // offset is taken as signed, so position 100 with SEEK_CUR and offset (toff_t)-30 gives 70. A
    // target below zero or beyond the int64 range returns -1 and leaves the position as it was; a
    // target past the end is kept, and read then gives 0.
    __int128 base = whence == SEEK_CUR ? position : whence == SEEK_END ? size : 0;
    __int128 target = whence == SEEK_SET ? __int128{offset} : base + static_cast<std::int64_t>(offset);
    if (target < 0 || target > std::numeric_limits<std::int64_t>::max()) return static_cast<toff_t>(-1);
    position = static_cast<std::uint64_t>(target);
    return position;
  }
};

namespace {

using State = TiffDecoder::State;

// The handle is the State passed to TIFFClientOpenExt.
State& state_of(thandle_t handle) { return *static_cast<State*>(handle); }

tmsize_t on_read(thandle_t handle, void* data, tmsize_t size) {
  return state_of(handle).read({static_cast<std::uint8_t*>(data), static_cast<std::size_t>(size)});
}
// The file is opened read-only, so any write is refused.
tmsize_t on_write(thandle_t, void*, tmsize_t) { return -1; }
toff_t on_seek(thandle_t handle, toff_t offset, int whence) { return state_of(handle).seek(offset, whence); }
// Closing does nothing here; the input belongs to State and goes with the decoder.
int on_close(thandle_t) { return 0; }
// The photo's length, not the whole input's.
toff_t on_size(thandle_t handle) { return state_of(handle).size; }
// Returning 0 means no mapping, so the library reads everything through on_read.
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  static_cast<State*>(user_data)->record_error(module, formatted(format, arguments));
  return 1;
}

// Warnings are the library's own business; nothing of them reaches the user.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Leaves the input back at `start`; a start past the end saturates to length 0.
Result<std::uint64_t> photo_length(BufferedReader& input, std::uint64_t start) {
  std::uint64_t end = TRY(input.seek(SeekOrigin::End, 0));
  TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  return saturating_sub(end, start);
}

// Options that live for the opening call.
struct OpenOptions {
  // Freed when open returns, after TIFFClientOpenExt has used it.
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  ~OpenOptions() { TIFFOpenOptionsFree(options); }
};

std::uint32_t tag_u32(TIFF* tiff, ttag_t tag) {
  std::uint32_t value = 0;
  // 0 when the tag cannot be read and has no default.
  return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : 0;
}

// The size of a chunk's data: a whole tile, or the strip's rows within the image.
TiffChunk chunk_shape(TIFF* tiff, const TiffChunkGeometry& geometry, std::uint32_t index) {
  TiffChunk chunk{.width = geometry.width, .height = geometry.height, .bytes = {}};
  if (geometry.tiled) return chunk;
  // With image length 100 and 32 rows per strip, strip 3 starts at row 96 and holds 4 rows; a
  // strip past the end gets height 0 through the saturating subtraction.
  std::uint64_t first_row = std::uint64_t{index} * geometry.height;
  std::uint64_t rows_left = saturating_sub<std::uint64_t>(tag_u32(tiff, TIFFTAG_IMAGELENGTH), first_row);
  chunk.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(geometry.height, rows_left));
  return chunk;
}

// The stored bytes of a chunk that lie within the file of `file_size` bytes.
std::uint64_t stored_bytes_in_file(TIFF* tiff, std::uint32_t index, std::uint64_t file_size) {
  // A byte count reaching past the file counts only the bytes there: file 1000, offset 900, count
  // 500 give 100; an offset at or past the end gives 0.
  std::uint64_t offset = TIFFGetStrileOffset(tiff, index);
  if (offset >= file_size) return 0;
  return std::min<std::uint64_t>(TIFFGetStrileByteCount(tiff, index), file_size - offset);
}

}  // namespace

Result<TiffDecoder> TiffDecoder::open(BufferedReader input, std::uint64_t codec_budget,
                                      std::span<const TiffTagType> tags) {
  std::uint64_t start = TRY(input.logical_position());
  std::uint64_t size = TRY(photo_length(input, start));
  // The library reads a zero limit as no limit, so the budget is raised to at least 1 byte and cut
  // to what tmsize_t holds.
  tmsize_t single_allocation =
      static_cast<tmsize_t>(std::clamp<std::uint64_t>(codec_budget, 1, std::numeric_limits<tmsize_t>::max()));
  auto state = std::make_unique<State>(std::move(input), start, size,
                                       TiffTagDefinitions(tags, static_cast<std::uint64_t>(single_allocation)));
  // Clears the global handlers so that nothing is printed; the per-open handlers below receive the
  // messages instead.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  OpenOptions opened;
  TIFFOpenOptionsSetMaxSingleMemAlloc(opened.options, single_allocation);
  TIFFOpenOptionsSetErrorHandlerExtR(opened.options, on_error, state.get());
  TIFFOpenOptionsSetWarningHandlerExtR(opened.options, on_warning, state.get());
  // Opening reads the first directory, so it is a call whose errors are reported.
  state->begin_call();
  {
    TiffTagDefinitionScope defining(state->tag_definitions);
    // "c": no strip chopping, so that the bands are the file's own chunks.
    state->tiff = TIFFClientOpenExt(kFileName, "rc", state.get(), on_read, on_write, on_seek, on_close, on_size,
                                    on_map, on_unmap, opened.options);
  }
  if (!state->tiff) return fail(state->failure_text());
  return TiffDecoder(std::move(state));
}

TiffDecoder::TiffDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
TiffDecoder::TiffDecoder(TiffDecoder&&) noexcept = default;
TiffDecoder& TiffDecoder::operator=(TiffDecoder&&) noexcept = default;
TiffDecoder::~TiffDecoder() = default;

Result<std::vector<std::uint8_t>> TiffDecoder::icc_profile() {
  std::uint32_t length = 0;
  void* data = nullptr;
  // The library keeps the profile's bytes; they are copied out after the length check.
  if (TIFFGetField(state_->tiff, TIFFTAG_ICCPROFILE, &length, &data) != 1) return fail(kTiffIccProfileUnreadable);
  if (length > kMaxSourceProfileBytes) return fail(kTiffIccProfileOver16MiB);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

TiffChunkGeometry TiffDecoder::chunk_geometry() {
  TIFF* tiff = state_->tiff;
  if (TIFFIsTiled(tiff))
    return {.tiled = true,
            .count = TIFFNumberOfTiles(tiff),
            .width = tag_u32(tiff, TIFFTAG_TILEWIDTH),
            .height = tag_u32(tiff, TIFFTAG_TILELENGTH)};
  return {.tiled = false,
          .count = TIFFNumberOfStrips(tiff),
          .width = tag_u32(tiff, TIFFTAG_IMAGEWIDTH),
          .height = tag_u32(tiff, TIFFTAG_ROWSPERSTRIP)};
}

Result<TiffChunkMemory> TiffDecoder::chunk_memory(std::uint32_t index) {
  TIFF* tiff = state_->tiff;
  TiffChunkGeometry geometry = chunk_geometry();
  std::uint64_t decoded =
      geometry.tiled ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, chunk_shape(tiff, geometry, index).height);
  std::uint16_t compression = tiff_compression::kNone;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  std::uint64_t stored = stored_bytes_in_file(tiff, index, state_->size);
  std::optional<std::uint64_t> bound = tiff_chunk_decoded_bound(compression, stored);
  // An LZW chunk of 10 stored bytes gives at most 38390 bytes, so a decoded size of 40000 fails; a
  // compression with no bound passes unchecked.
  if (bound && *bound < decoded) return fail(kIncompleteTiffChunk);
  return TiffChunkMemory{.decoded = decoded, .stored = compression == tiff_compression::kNone ? 0 : stored};
}

std::uint64_t TiffDecoder::stored_bytes_read(std::uint32_t count) {
  std::uint64_t total = 0;
  for (std::uint32_t index = 0; index < count; ++index)
    total = saturating_add(total, stored_bytes_in_file(state_->tiff, index, state_->size));
  return total;
}

std::uint64_t TiffDecoder::file_size() const { return state_->size; }

Result<TiffChunk> TiffDecoder::read_chunk(std::uint32_t index, std::span<std::uint8_t> into) {
  TIFF* tiff = state_->tiff;
  TiffChunkGeometry geometry = chunk_geometry();
  TiffChunk chunk = chunk_shape(tiff, geometry, index);
  state_->begin_call();
  auto size = static_cast<tmsize_t>(into.size());
  tmsize_t decoded = geometry.tiled ? TIFFReadEncodedTile(tiff, index, into.data(), size)
                                    : TIFFReadEncodedStrip(tiff, index, into.data(), size);
  // A negative count is the library's failure; the text is that of this call.
  if (decoded < 0) return fail(state_->failure_text());
  chunk.bytes = into.first(static_cast<std::size_t>(decoded));
  return chunk;
}

}  // namespace quib
