// Importers whose decoders are not built yet answer with a text that says so.
#include "layer-color/photo/pending_importers.h"

namespace quib {
namespace {

std::unexpected<std::string> not_available(const char* format) {
  return fail(std::string(format) + " import is not available yet");
}

}  // namespace

Result<PhotoImport> import_avif(ImportRequest) { return not_available("HEIF and AVIF"); }

}  // namespace quib
