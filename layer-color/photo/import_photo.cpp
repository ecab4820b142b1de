/*
 * Routes a photo input to the importer of its format. import_from_input checks cancellation, reads
 * the magic bytes, derives the limits and recognises the format, then import_photo dispatches;
 * with_metadata and without_metadata bring the importers' result types to PhotoImport. The input
 * is moved into one importer only.
 */
#include "layer-color/photo/import_photo.h"

#include "layer-color/photo/avif_io/avif_import.h"
#include "layer-color/photo/bmp/bmp_io.h"
#include "layer-color/photo/exr/exr_io.h"
#include "layer-color/photo/gif_io.h"
#include "layer-color/photo/jpeg_io.h"
#include "layer-color/photo/photo_magic.h"
#include "layer-color/photo/png_io.h"
#include "layer-color/photo/tiff_io.h"
#include "layer-color/photo/webp_io.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

Result<PhotoImport> with_metadata(Result<SourceWithMetadata> imported) {
  // An importer error passes through unchanged; on success the source and metadata pair is split.
  auto [source, metadata] = TRY(std::move(imported));
  return PhotoImport{.photo_metadata = std::move(metadata), .decoded_source = std::move(source)};
}

Result<PhotoImport> without_metadata(Result<DecodedSource> imported) {
  return PhotoImport{.photo_metadata = {}, .decoded_source = TRY(std::move(imported))};
}

}  // namespace

Result<PhotoImport> import_photo(PhotoFormat format, BufferedReader input,
                                 const PhotoDecoderArguments& arguments,
                                 const ImportLimits& limits, const CancelFlag& cancel) {
  // Only PNG, OpenEXR and HEIF/AVIF receive the cancel flag. JPEG receives the decoder arguments
  // instead of the limits. WebP, GIF and HEIF/AVIF already return a PhotoImport.
  switch (format) {
    case PhotoFormat::Png: return with_metadata(import_png(std::move(input), limits, cancel));
    case PhotoFormat::OpenExr: return without_metadata(import_exr(std::move(input), limits, cancel));
    case PhotoFormat::Jpeg: return with_metadata(import_jpeg(std::move(input), arguments, cancel));
    case PhotoFormat::Tiff: return with_metadata(import_tiff(std::move(input), limits));
    case PhotoFormat::WebP: return import_webp(std::move(input), limits);
    case PhotoFormat::Gif: return import_gif(std::move(input), limits);
    case PhotoFormat::Bmp:
    // Both BMP forms share one importer.
    case PhotoFormat::HeadlessBmp: return without_metadata(import_bmp(std::move(input), limits));
    case PhotoFormat::HeifOrAvif: return import_avif(std::move(input), limits, cancel);
  }
  // Reached only for a value outside the listed enumerators.
  invariant_failed("unknown photo format");
}

Result<PhotoImport> import_from_input(BufferedReader input, const PhotoDecoderArguments& arguments,
                                      const CancelFlag& cancel) {
  // Cancellation is checked before any byte is read.
  TRY(check_cancelled(cancel));
  PhotoMagic magic = TRY(read_magic(input));
  ImportLimits limits = import_limits_from_arguments(arguments);
  std::optional<PhotoFormat> format = recognise_photo_format(magic);
  // Unrecognised magic fails with the list of supported formats.
  if (!format) return fail("Supported photo formats: " + supported_format_list());
  return import_photo(*format, std::move(input), arguments, limits, cancel);
}

}  // namespace quib
