#include "layer-photo/photo/tiff/tiff_io.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "layer-photo/photo/color_description_checks.h"
#include "layer-photo/photo/exif/exif_reader.h"
#include "layer-photo/photo/photo_metadata_merge.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-photo/photo/tiff/tiff_decoder.h"
#include "layer-photo/photo/tiff/tiff_directory.h"
#include "layer-photo/photo/tiff/tiff_page.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

// The Exif, XMP and IPTC of the whole file; a file whose Exif cannot be read has none. Leaves
// the input at the photo's first byte with an empty buffer.
Result<PhotoMetadata> read_tiff_metadata(BufferedReader& input, std::uint64_t start) {
  std::uint64_t end = TRY(input.seek(SeekOrigin::End, 0));
  Result<ExifData> exif = read_exif_block(input, start, saturating_sub(end, start));
  TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  std::optional<ExifData> parsed;
  if (exif) parsed = std::move(*exif);
  return merge_photo_metadata(std::move(parsed), std::nullopt, std::nullopt);
}

// When the library refuses the file, the checks before the colour type judge the directory
// as read raw first; only a file that passes them gets the library's text.
Result<TiffDecoder> open_decoder(BufferedReader input, const Result<TiffDirectory>& directory,
                                 const ImportLimits& limits) {
  std::span<const TiffTagType> tags = directory ? std::span(directory->tag_types) : std::span<const TiffTagType>();
  Result<TiffDecoder> decoder = TiffDecoder::open(std::move(input), limits.codec_budget, tags);
  if (!decoder && directory) TRY(check_tiff_page_structure(*directory, limits));
  return decoder;
}

// How the page's chunks tile it: `across` chunk columns and `down` bands of chunk rows.
struct ChunkGrid {
  TiffChunkGeometry chunk;
  std::uint32_t across = 0;
  std::uint32_t down = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t pixel_bytes = 0;

  std::uint64_t row_bytes() const { return width * pixel_bytes; }
  std::uint32_t count() const { return across * down; }
};

// The chunk count is the strip count, or for tiles the number of tile offsets the file lists.
Result<ChunkGrid> chunk_grid(const TiffChunkGeometry& chunk, const TiffDirectory& directory,
                             const SourceBuilder& builder, std::uint64_t pixel_bytes) {
  if (chunk.width == 0 || chunk.height == 0) return fail(kInvalidTiffChunkDimensions);
  std::uint64_t across = (std::uint64_t{builder.width()} + chunk.width - 1) / chunk.width;
  std::uint64_t down = (std::uint64_t{builder.height()} + chunk.height - 1) / chunk.height;
  std::uint64_t count = across * down;
  std::uint64_t listed = chunk.tiled ? directory.tile_offsets_count.value_or(chunk.count) : chunk.count;
  if (count > std::numeric_limits<std::uint32_t>::max() || count != listed) return fail(kTiffChunksDoNotCover);
  return ChunkGrid{chunk, static_cast<std::uint32_t>(across), static_cast<std::uint32_t>(down), builder.width(),
                   builder.height(), pixel_bytes};
}

// The library reads a chunk's stored bytes in full before decoding it, again for every chunk
// that names the same bytes. Sharing is allowed as far as it costs no more than the picture
// itself: the bytes read for all chunks may pass the file's length by at most the picture's
// decoded size (a writer may store identical blank tiles once), so that a small file cannot
// make the library read its bytes once per chunk.
Status check_stored_bytes_shared(TiffDecoder& decoder, const ChunkGrid& grid) {
  std::uint64_t picture_bytes = saturating_mul<std::uint64_t>(grid.row_bytes(), grid.height);
  if (decoder.stored_bytes_read(grid.count()) > saturating_add(decoder.file_size(), picture_bytes))
    return fail(kTiffChunksShareStoredBytes);
  return {};
}

// Decodes chunk (band, column) into `into` and, for a tile, copies its rows inside the image
// into the band; padding right of and below the image is dropped. A strip is decoded straight
// into the band: it is as wide as the image, so its rows are the band's.
Status decode_chunk(TiffDecoder& decoder, const ChunkGrid& grid, std::uint32_t band, std::uint32_t column,
                    std::uint32_t rows, std::span<std::uint8_t> into, std::span<std::uint8_t> band_rows) {
  TiffChunk chunk = TRY(decoder.read_chunk(band * grid.across + column, into));
  std::uint64_t left = std::uint64_t{column} * grid.chunk.width;
  std::uint64_t columns = std::min<std::uint64_t>(grid.width - left, grid.chunk.width);
  std::uint64_t chunk_row_bytes = chunk.width * grid.pixel_bytes;
  auto data_bytes = checked_mul<std::uint64_t>(chunk_row_bytes, chunk.height);
  if (chunk.height < rows || chunk.width < columns || data_bytes != chunk.bytes.size())
    return fail(kIncompleteTiffChunk);
  if (!grid.chunk.tiled) return {};
  for (std::uint64_t r = 0; r < rows; ++r)
    std::copy_n(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(r * chunk_row_bytes), columns * grid.pixel_bytes,
                band_rows.begin() + static_cast<std::ptrdiff_t>(r * grid.row_bytes() + left * grid.pixel_bytes));
  return {};
}

// WhiteIsZero gray counts from white: its samples are complemented, the alpha kept.
void invert_gray(std::span<std::uint8_t> row, const ChunkGrid& grid, const TiffPixelFormat& format) {
  std::uint64_t gray_bytes = sample_bytes(format.sample_format);
  for (std::uint64_t at = 0; at < row.size(); at += grid.pixel_bytes)
    for (std::uint64_t i = 0; i < gray_bytes; ++i) row[at + i] = static_cast<std::uint8_t>(~row[at + i]);
}

Status push_band(std::span<std::uint8_t> band_rows, const ChunkGrid& grid, const TiffPixelFormat& format,
                 SourceBuilder& builder) {
  for (std::uint64_t at = 0; at < band_rows.size(); at += grid.row_bytes()) {
    std::span<std::uint8_t> row = band_rows.subspan(at, grid.row_bytes());
    if (format.white_is_zero) invert_gray(row, grid, format);
    TRY(push_source_row(builder, row));
  }
  return {};
}

// The band of full-width rows and the buffer tiles are decoded into, each taken when first
// needed and kept for the later bands, which are no taller; and the most stored bytes the
// library has held for a chunk, as it keeps that buffer.
struct BandBuffers {
  std::vector<std::uint8_t> band;
  std::vector<std::uint8_t> tile;
  std::uint64_t library_stored = 0;
};

Result<std::span<std::uint8_t>> at_least(std::vector<std::uint8_t>& buffer, std::uint64_t bytes) {
  if (buffer.size() < bytes) buffer = TRY(zeroed_buffer(bytes));
  return std::span(buffer).first(static_cast<std::size_t>(bytes));
}

// Band b of chunk rows, assembled and pushed. Its chunks' stored bytes are judged before any of
// its memory is taken, and the band, the tile buffer and the library's stored bytes are
// charged together.
Status push_tiff_band(TiffDecoder& decoder, const ChunkGrid& grid, std::uint32_t b, const TiffPixelFormat& format,
                      SourceBuilder& builder, BandBuffers& buffers, std::uint64_t codec_budget) {
  auto rows = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(grid.height - std::uint64_t{b} * grid.chunk.height, grid.chunk.height));
  auto band_bytes = checked_mul<std::uint64_t>(grid.row_bytes(), rows);
  if (!band_bytes || *band_bytes > codec_budget) return fail(kTiffBandOverBudget);
  std::uint64_t chunk_bytes = 0;
  for (std::uint32_t c = 0; c < grid.across; ++c) {
    TiffChunkMemory chunk = TRY(decoder.chunk_memory(b * grid.across + c));
    chunk_bytes = std::max(chunk_bytes, chunk.decoded);
    buffers.library_stored = std::max(buffers.library_stored, chunk.stored);
  }
  std::uint64_t tile_bytes = grid.chunk.tiled ? chunk_bytes : 0;
  if (saturating_add(saturating_add(*band_bytes, tile_bytes), buffers.library_stored) > codec_budget)
    return fail(kTiffBandOverBudget);
  std::span<std::uint8_t> band_rows = TRY(at_least(buffers.band, *band_bytes));
  std::span<std::uint8_t> tile = TRY(at_least(buffers.tile, tile_bytes));
  for (std::uint32_t c = 0; c < grid.across; ++c)
    TRY(decode_chunk(decoder, grid, b, c, rows, grid.chunk.tiled ? tile : band_rows, band_rows));
  return push_band(band_rows, grid, format, builder);
}

// The chunks one band of chunk rows at a time, assembled into full-width rows.
Status push_tiff_bands(TiffDecoder& decoder, const TiffDirectory& directory, const TiffPixelFormat& format,
                       SourceBuilder& builder, std::uint64_t codec_budget) {
  std::uint64_t pixel_bytes = std::uint64_t{channel_count(format.layout)} * sample_bytes(format.sample_format);
  ChunkGrid grid = TRY(chunk_grid(decoder.chunk_geometry(), directory, builder, pixel_bytes));
  TRY(check_stored_bytes_shared(decoder, grid));
  BandBuffers buffers;
  for (std::uint32_t b = 0; b < grid.down; ++b)
    TRY(push_tiff_band(decoder, grid, b, format, builder, buffers, codec_budget));
  return {};
}

// The page's pixels into a source under decoded_budget; the decoder, and with it the input,
// is released on return.
Result<DecodedSource> decode_tiff_page(TiffDecoder decoder, const TiffDirectory& directory,
                                       const ImportLimits& limits) {
  TiffPixelFormat format = TRY(tiff_pixel_format(directory));
  std::optional<std::vector<std::uint8_t>> icc_profile;
  if (directory.icc_profile_length) icc_profile = TRY(decoder.icc_profile());
  ColorDescription description = TRY(color_description(format.layout, format.sample_format, std::move(icc_profile)));
  SourceBuilder builder =
      TRY(new_source_builder(directory.width, directory.height, std::move(description), limits.decoded_budget));
  TRY(push_tiff_bands(decoder, directory, format, builder, limits.codec_budget));
  return finish_source(std::move(builder));
}

}  // namespace

Result<PhotoImport> import_tiff(ImportRequest request) {
  const ImportLimits& limits = request.limits;
  BufferedReader& input = request.input;
  std::uint64_t start = TRY(input.logical_position());
  PhotoMetadata metadata = TRY(read_tiff_metadata(input, start));
  Result<TiffDirectory> directory = read_tiff_directory(input, start);
  TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  TiffDecoder decoder = TRY(open_decoder(std::move(request.input), directory, limits));
  if (!directory) return fail(directory.error());
  TRY(check_tiff_page_structure(*directory, limits));
  ExifOrientation placement = tiff_placement(*directory);
  DecodedSource source = TRY(decode_tiff_page(std::move(decoder), *directory, limits));
  source = TRY(apply_orientation(std::move(source), placement.resolution, placement.orientation, limits.decoded_budget));
  return PhotoImport{.photo_metadata = std::move(metadata), .decoded_source = std::move(source)};
}

}  // namespace quib
