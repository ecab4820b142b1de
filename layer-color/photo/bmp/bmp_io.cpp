/*
 * Imports a BMP file as a DecodedSource. import_bmp parses the headers from the stream, checks the
 * dimensions against the limits, and reads resolution and colour space. It then wraps the headers
 * and stream in a BmpSource, from which BmpDecoder reads the headers again and then the pixels.
 * decode_picture budgets and fills one buffer, picture_description chooses between the layout-only
 * description, an ICC profile and a working space, and finish_decoded_raster builds the source
 * with orientation 1.
 */
#include "layer-color/photo/bmp/bmp_io.h"

#include "layer-color/photo/bmp/bmp_color_space.h"
#include "layer-color/photo/bmp/bmp_decoder.h"
#include "layer-color/photo/bmp/bmp_source.h"
#include "layer-color/photo/color_description_checks.h"
#include "layer-color/photo/raster_finishing.h"

namespace quib {
namespace {

// Working memory of the decode besides the pixel buffer: the stored row and the palette.
constexpr std::uint64_t kExtraBytesPerPixel = 4;
// Fixed working memory of 64 KiB counted in every budget, whatever the picture size.
constexpr std::uint64_t kFixedWorkingBytes = 65536;

// Pixels per metre on both axes, when both are given.
ImageResolution bmp_resolution(const BmpInfoHeader& header) {
  // The core header has no resolution fields, and a zero or negative value on either axis leaves
  // the resolution unset. Otherwise each axis is pixels per metre over 1, so 2835 becomes 2835/1.
  if (header.size == kBmpCoreHeader || header.x_pixels_per_metre <= 0 || header.y_pixels_per_metre <= 0) return {};
  return {static_cast<std::uint32_t>(header.x_pixels_per_metre), 1,
          static_cast<std::uint32_t>(header.y_pixels_per_metre), 1, ResolutionUnit::PerMetre};
}

struct DecodedPicture {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChannelLayout layout = ChannelLayout::Rgb;
};

// Budgets and reads the whole picture; the decoder, and with it the input, is released
// on return.
Result<DecodedPicture> decode_picture(BmpDecoder decoder, const BmpColorSpace& color_space,
                                      const ImportLimits& limits) {
  // The budget counts the output channels per pixel, 4 extra bytes per pixel, the colour profile's
  // size and the fixed bytes. It fails before anything is allocated if the limits are exceeded.
  DecodeBudgetTerms terms{.bpp = decoder.channels(),
                          .extra = kExtraBytesPerPixel,
                          .variable = bmp_profile_bytes(color_space),
                          .fixed = kFixedWorkingBytes};
  std::uint64_t length = TRY(check_decoded_budget(decoder.width(), decoder.height(), terms, limits));
  DecodedPicture picture{.pixels = TRY(zeroed_buffer(length)),
                         .width = decoder.width(),
                         .height = decoder.height(),
                         .layout = decoder.has_alpha() ? ChannelLayout::Rgba : ChannelLayout::Rgb};
  TRY(decoder.read_picture(picture.pixels));
  return picture;
}

// Assumed sRGB, or the declared space with the layout checked against it.
Result<ColorDescription> picture_description(ChannelLayout layout, const BmpColorSpace& color_space) {
  // Without a declared colour space the description comes from the layout alone. With one, the
  // layout's channel count is first checked against it.
  if (!color_space) return color_description(layout, SampleFormat::U8, std::nullopt);
  TRY(check_icc_channels(layout, *color_space));
  ColorDescription description;
  description.layout = layout;
  description.sample_format = SampleFormat::U8;
  // The colour space holds either a reference to an embedded profile or a named working space.
  if (const ContentRef* profile = std::get_if<ContentRef>(&*color_space)) {
    description.icc_profile = *profile;
  } else {
    description.working_space = std::get<WorkingSpace>(*color_space);
  }
  return description;
}

}  // namespace

Result<PhotoImport> import_bmp(ImportRequest request) {
  const ImportLimits& limits = request.limits;
  ImageStream stream = TRY(ImageStream::open(std::move(request.input), limits));
  BmpHeaderBytes headers = TRY(read_bmp_headers(stream));
  BmpInfoHeader header = TRY(parse_bmp_info_header(headers.info_header));
  BmpPictureSize size = TRY(bmp_picture_size(header));
  // Dimensions are checked against the limits before any pixel memory is budgeted or the decoder
  // is opened.
  TRY(check_dimensions(limits, size.width, size.height));
  ImageResolution resolution = bmp_resolution(header);
  // The colour space is read from the stream, given the file header's length, before the pixel
  // source takes the stream over.
  BmpColorSpace color_space = TRY(read_bmp_color_space(header, headers.file_header_length(), stream, limits));
  BmpSource shown = TRY(BmpSource::open(headers, std::move(stream)));
  // BmpDecoder parses the headers again from the BmpSource and settles the coding, masks and
  // palette, which import_bmp has not yet done.
  BmpDecoder decoder = TRY(BmpDecoder::open(BufferedReader(std::make_unique<BmpSource>(std::move(shown)))));
  DecodedPicture picture = TRY(decode_picture(std::move(decoder), color_space, limits));
  ColorDescription description = TRY(picture_description(picture.layout, color_space));
  DecodedSource source = TRY(finish_decoded_raster(picture.pixels, picture.width, picture.height,
                                                  std::move(description),
                                                  ExifOrientation{.resolution = resolution, .orientation = 1}, limits));
  return PhotoImport{.photo_metadata = {}, .decoded_source = std::move(source)};
}

}  // namespace quib
