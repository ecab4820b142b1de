#pragma once

#include "layer-color/photo/photo_importer.h"

namespace quib {

// The entries of the formats whose importers are not built yet. An importer that lands takes
// its entry out of here and declares it in its own folder, layer-color/photo/<format>/.
Result<PhotoImport> import_avif(ImportRequest request);

}  // namespace quib
