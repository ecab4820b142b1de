// Importers whose decoders are not built yet answer with a text that says so.
#include "layer-color/photo/avif_io/avif_import.h"
#include "layer-color/photo/gif_io.h"
#include "layer-color/photo/jpeg_io.h"
#include "layer-color/photo/tiff_io.h"
#include "layer-color/photo/webp_io.h"

namespace quib {
namespace {

std::unexpected<std::string> not_available(const char* format) {
  return fail(std::string(format) + " import is not available yet");
}

}  // namespace

Result<SourceWithMetadata> import_jpeg(BufferedReader, const PhotoDecoderArguments&, const CancelFlag&) {
  return not_available("JPEG");
}
Result<SourceWithMetadata> import_tiff(BufferedReader, const ImportLimits&) { return not_available("TIFF"); }
Result<PhotoImport> import_webp(BufferedReader, const ImportLimits&) { return not_available("WebP"); }
Result<PhotoImport> import_gif(BufferedReader, const ImportLimits&) { return not_available("GIF"); }
Result<PhotoImport> import_avif(BufferedReader, const ImportLimits&, const CancelFlag&) {
  return not_available("HEIF and AVIF");
}

}  // namespace quib
