#pragma once

#include "layer-core/artwork/vector_items.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// The bytes a package stores for a byte content: its LZ4 block when strictly shorter than
// the bytes, else the bytes; computed on first use and kept in the content. The content
// must hold bytes.
const ContentStoredForm& content_stored_form(const RasterContent& content);

// The same for a chunk of vector items, over its encoded records.
const ContentStoredForm& vector_chunk_stored_form(const VectorChunk& chunk);

}  // namespace quib
