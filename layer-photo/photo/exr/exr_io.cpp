#include "layer-photo/photo/exr/exr_io.h"

#include <vector>

#include "layer-photo/photo/exr/exr_header_checks.h"
#include "layer-photo/photo/exr/exr_line.h"
#include "layer-photo/photo/exr/exr_pixel_density.h"
#include "layer-photo/photo/exr/exr_prescan.h"
#include "layer-photo/photo/exr/exr_reader.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr char kExrBlockOrder[] = "OpenEXR scanline blocks must occur once in increasing order";
constexpr std::uint32_t kLongestBlock = 16;

// The next block must start at the left edge on the first row not yet pushed, span the
// picture's width and hold at most 16 lines.
Status check_block_place(const ExrBlock& block, const SourceBuilder& builder) {
  if (block.x != 0 || block.y != builder.rows_pushed() || block.width != builder.width() ||
      block.lines > kLongestBlock)
    return fail(kExrBlockOrder);
  return {};
}

// The blocks in file order, converted and pushed line by line.
Status push_blocks(ExrReader& reader, SourceBuilder& builder, const ExrPhoto& photo, const CancelFlag& cancel) {
  TRY(reader.start_blocks());
  std::size_t channels = channel_count(photo.description.layout);
  std::vector<std::uint8_t> row(channels * photo.width * sizeof(float));
  while (std::optional<ExrBlock> place = reader.next_block_place()) {
    TRY(check_cancelled(cancel));
    TRY(check_block_place(*place, builder));
    ExrBlock block = TRY(reader.read_next_block());
    std::size_t line_bytes = row.size();
    for (std::size_t at = 0; at + line_bytes <= block.bytes.size(); at += line_bytes) {
      TRY(convert_exr_line(block.bytes.subspan(at, line_bytes), photo.width, photo.description.layout,
                           photo.white_luminance, row));
      TRY(push_source_row(builder, row));
    }
  }
  return {};
}

// xDensity pixels per inch across, times the pixel aspect ratio down.
Result<ImageResolution> exr_resolution(const ExrHeader& header) {
  if (!header.x_density) return ImageResolution{};
  ExrDensityRatio x = TRY(exr_pixel_density(*header.x_density));
  ExrDensityRatio y = TRY(exr_pixel_density(static_cast<double>(*header.x_density) * header.pixel_aspect_ratio));
  return ImageResolution{x.numerator, x.denominator, y.numerator, y.denominator, ResolutionUnit::PerInch};
}

}  // namespace

Result<PhotoImport> import_exr(ImportRequest request) {
  const ImportLimits& limits = request.limits;
  const CancelFlag& cancel = request.cancel;
  TRY(check_cancelled(cancel));
  std::uint64_t start = TRY(request.input.logical_position());
  TRY(prescan_exr(request.input, limits.codec_budget));
  ExrReader reader = TRY(ExrReader::open(std::move(request.input), start, limits.codec_budget));
  ExrHeader header = TRY(reader.header());
  ExrPhoto photo = TRY(accept_exr_header(header, limits));
  SourceBuilder builder = TRY(new_source_builder(photo.width, photo.height, photo.description, limits.decoded_budget));
  TRY(push_blocks(reader, builder, photo, cancel));
  {
    // The reader, and with it the input, is released before the source is finished.
    ExrReader released = std::move(reader);
  }
  DecodedSource source = TRY(finish_source(std::move(builder)));
  source.resolution = TRY(exr_resolution(header));
  return PhotoImport{.photo_metadata = {}, .decoded_source = std::move(source)};
}

}  // namespace quib
