#include "layer-photo/photo/bmp/bmp_io.h"

#include "layer-photo/photo/bmp/bmp_color_space.h"
#include "layer-photo/photo/bmp/bmp_decoder.h"
#include "layer-photo/photo/bmp/bmp_source.h"
#include "layer-photo/photo/color_description_checks.h"
#include "layer-photo/photo/raster_finishing.h"

namespace quib {
namespace {

// Working memory of the decode besides the pixel buffer: the stored row and the palette.
constexpr std::uint64_t kExtraBytesPerPixel = 4;
constexpr std::uint64_t kFixedWorkingBytes = 65536;

// Pixels per metre on both axes, when both are given.
ImageResolution bmp_resolution(const BmpInfoHeader& header) {
  if (header.size == kBmpCoreHeader || header.x_pixels_per_metre <= 0 || header.y_pixels_per_metre <= 0) return {};
  return {static_cast<std::uint32_t>(header.x_pixels_per_metre), 1,
          static_cast<std::uint32_t>(header.y_pixels_per_metre), 1, ResolutionUnit::PerMetre};
}

// The length of the whole picture, once the decode's working memory is within the budget.
Result<std::uint64_t> check_decode_budget(const BmpDecoder& decoder, const BmpColorSpace& color_space,
                                          const ImportLimits& limits) {
  DecodeBudgetTerms terms{.bpp = decoder.channels(),
                          .extra = kExtraBytesPerPixel,
                          .variable = bmp_profile_bytes(color_space),
                          .fixed = kFixedWorkingBytes};
  return check_decoded_budget(decoder.width(), decoder.height(), terms, limits);
}

ChannelLayout picture_layout(const BmpDecoder& decoder) {
  return decoder.has_alpha() ? ChannelLayout::Rgba : ChannelLayout::Rgb;
}

// Assumed sRGB, or the declared space with the layout checked against it.
Result<ColorDescription> picture_description(ChannelLayout layout, const BmpColorSpace& color_space) {
  if (!color_space) return color_description(layout, SampleFormat::U8, std::nullopt);
  TRY(check_icc_channels(layout, *color_space));
  ColorDescription description;
  description.layout = layout;
  description.sample_format = SampleFormat::U8;
  if (const ContentRef* profile = std::get_if<ContentRef>(&*color_space)) {
    description.icc_profile = *profile;
  } else {
    description.working_space = std::get<WorkingSpace>(*color_space);
  }
  return description;
}

// Run-length data is decoded into the whole picture, which then goes to the tiles; the
// decoder, and with it the input, is released before.
Result<DecodedSource> import_whole_picture(BmpDecoder decoder, const BmpColorSpace& color_space,
                                           const ExifOrientation& placement, const ImportLimits& limits) {
  std::vector<std::uint8_t> pixels = TRY(zeroed_buffer(TRY(check_decode_budget(decoder, color_space, limits))));
  std::uint32_t width = decoder.width();
  std::uint32_t height = decoder.height();
  ChannelLayout layout = picture_layout(decoder);
  TRY(BmpDecoder(std::move(decoder)).read_picture(pixels));
  ColorDescription description = TRY(picture_description(layout, color_space));
  return finish_decoded_raster(pixels, width, height, std::move(description), placement, limits);
}

// Stored rows go to the tiles as they are read. Pixel data that ends early fails before the
// colour checks, as it does when the whole picture is read first.
Result<DecodedSource> import_rows(BmpDecoder decoder, const BmpColorSpace& color_space,
                                  const ExifOrientation& placement, const ImportLimits& limits) {
  TRY(check_decode_budget(decoder, color_space, limits));
  TRY(decoder.check_pixel_data());
  ColorDescription description = TRY(picture_description(picture_layout(decoder), color_space));
  return build_decoded_raster(decoder.width(), decoder.height(), std::move(description), placement, limits,
                              [&](SourceBuilder& builder) {
                                return decoder.read_rows([&](std::span<const std::uint8_t> row) {
                                  return push_source_row(builder, row);
                                });
                              });
}

}  // namespace

Result<PhotoImport> import_bmp(ImportRequest request) {
  const ImportLimits& limits = request.limits;
  ImageStream stream = TRY(ImageStream::open(std::move(request.input), limits));
  BmpHeaderBytes headers = TRY(read_bmp_headers(stream));
  BmpInfoHeader header = TRY(parse_bmp_info_header(headers.info_header));
  BmpPictureSize size = TRY(bmp_picture_size(header));
  TRY(check_dimensions(limits, size.width, size.height));
  ImageResolution resolution = bmp_resolution(header);
  BmpColorSpace color_space = TRY(read_bmp_color_space(header, headers.file_header_length(), stream, limits));
  BmpSource shown = TRY(BmpSource::open(headers, std::move(stream)));
  BmpDecoder decoder = TRY(BmpDecoder::open(BufferedReader(std::make_unique<BmpSource>(std::move(shown)))));
  ExifOrientation placement{.resolution = resolution, .orientation = 1};
  DecodedSource source = TRY(decoder.reads_rows()
                                 ? import_rows(std::move(decoder), color_space, placement, limits)
                                 : import_whole_picture(std::move(decoder), color_space, placement, limits));
  return PhotoImport{.photo_metadata = {}, .decoded_source = std::move(source)};
}

}  // namespace quib
