#pragma once

#include <cstdint>
#include <memory>

#include "layer-core/artwork/coverage_source.h"
#include "layer-core/artwork/effect_object.h"
#include "layer-core/artwork/image_object.h"
#include "layer-core/artwork/layer_structure.h"
#include "layer-core/artwork/output.h"
#include "layer-core/artwork/paint_source.h"
#include "layer-core/artwork/photo_metadata.h"
#include "layer-core/artwork/preserved_content.h"
#include "layer-core/artwork/vector_content.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/authored/guides.h"
#include "layer-core/authored/handle_table.h"
#include "layer-core/base/result.h"
#include "layer-core/selection/selection.h"

namespace quib {

// The authored state of a drawing: eleven copy-on-write tables of authored objects and the
// document-wide fields. Copying an artwork copies the tables' shared parts and the shared
// metadata and preserved content, never an object.
struct Artwork {
  HandleTable<Composition> compositions;
  HandleTable<Stack> stacks;
  HandleTable<Occurrence> occurrences;
  HandleTable<PaintSource> paint_sources;
  HandleTable<ImageObject> image_objects;
  HandleTable<VectorObject> vector_objects;
  HandleTable<CoverageSource> coverage_sources;
  HandleTable<EffectObject> effects;
  HandleTable<Selection> selections;
  HandleTable<Guides> guides;
  HandleTable<Output> outputs;
  std::shared_ptr<const PhotoMetadata> photo_metadata;
  std::shared_ptr<const PreservedContent> preserved;
  // The drawing's identity (the manifest's "document").
  AuthoredIdentity drawing_identity;
  AuthoredHandle root_composition = 0;
  AuthoredHandle default_output = 0;
};

inline constexpr char kInvalidCompositionSize[] = "Invalid composition size";
inline constexpr char kEmptyPhotoMetadataBlock[] = "Photo metadata blocks must not be empty";
inline constexpr char kPhotoMetadataTooLarge[] = "Photo metadata exceeds 64 MiB";

// The empty document of a size (each side 1 to 131072): one empty stack, one composition
// showing it, one output rendering the composition (handle 0 each), eight empty tables, no
// metadata and no preserved content. Identities are drawn for the stack, the composition,
// the output and the drawing, in this order.
Result<Artwork> new_artwork(std::uint32_t width, std::uint32_t height);

// Every present block holds bytes, and the blocks hold at most 64 MiB together.
Status check_photo_metadata_blocks(const PhotoMetadata& metadata);

}  // namespace quib
