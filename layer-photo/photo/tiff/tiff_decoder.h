#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "layer-photo/photo/tiff/tiff_directory.h"
#include "layer-core/base/result.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

inline constexpr char kIncompleteTiffChunk[] = "Incomplete TIFF chunk";
inline constexpr char kTiffIccProfileOver16MiB[] = "TIFF ICC profile exceeds 16 MiB";
inline constexpr char kTiffIccProfileUnreadable[] = "TIFF ICC profile cannot be read";

// How the page is cut into chunks: strips (as wide as the image) or tiles, how many, and the
// nominal size of one.
struct TiffChunkGeometry {
  bool tiled = false;
  std::uint32_t count = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What decoding one chunk takes: its decoded size (a whole tile, or the rows of one strip), and
// the stored bytes the library holds meanwhile (those the file holds for a compressed chunk;
// none for uncompressed data, which is read straight into the decoded buffer). The library
// keeps its buffer of stored bytes for the next chunk, grown when a chunk needs more.
struct TiffChunkMemory {
  std::uint64_t decoded = 0;
  std::uint64_t stored = 0;
};

// One decoded chunk: the size of its data (a whole tile, padding included, or the rows of one
// strip) and its samples, 16-bit ones in the machine's order, a view into the buffer it was
// decoded into.
struct TiffChunk {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> bytes;
};

// The TIFF library over the photo's bytes from the input's current position, as if the file
// began there. It reads the first image directory on opening; its single allocations are
// bounded by the codec budget, its messages are silenced, and its first error of a call comes
// back as its text ("module: message"), unless an input read failed, whose text wins. It
// delivers the ICC profile and the chunks' samples into the caller's buffers; the importer
// judges the tags itself. Owns the input and closes it when released.
class TiffDecoder {
 public:
  // `tags`: the first directory's tags as the importer read them, whose definitions the
  // library is given at once (see TiffTagDefinitions); none when it could not read them.
  static Result<TiffDecoder> open(BufferedReader input, std::uint64_t codec_budget,
                                  std::span<const TiffTagType> tags);

  TiffDecoder(TiffDecoder&&) noexcept;
  TiffDecoder& operator=(TiffDecoder&&) noexcept;
  ~TiffDecoder();

  // The ICC profile tag's value, at most 16 MiB.
  Result<std::vector<std::uint8_t>> icc_profile();
  TiffChunkGeometry chunk_geometry();
  // What decoding one chunk takes, once the stored bytes the file holds for it are found able
  // to give its decoded size under its compression (see tiff_chunk_decoded_bound); else
  // "Incomplete TIFF chunk", before any of its memory is taken.
  Result<TiffChunkMemory> chunk_memory(std::uint32_t index);
  // The stored bytes within the file of the first `count` chunks, summed (saturating): what
  // decoding them makes the library read, as it reads a chunk's stored bytes before decoding
  // it however many chunks name the same bytes.
  std::uint64_t stored_bytes_read(std::uint32_t count);
  // The file's size: the photo's bytes from where it starts to the end of the input.
  std::uint64_t file_size() const;
  // Decodes one chunk into `into`, at most into.size() bytes.
  Result<TiffChunk> read_chunk(std::uint32_t index, std::span<std::uint8_t> into);

  // The library's handle with the input behind its callbacks; defined with the decoder.
  struct State;

 private:
  explicit TiffDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quib
