#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "layer-core/artwork/preserved_content.h"
#include "layer-core/artwork/vector_items.h"
#include "layer-core/raster/raster_content.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {

// Who holds a resource's bytes, in the numbering of package segments.
enum class ResourceOwnerKind : std::uint64_t {
  Tile = 0,
  Bytes = 1,
  ShaderBytes = 2,
  CoverageChunk = 3,
  VectorChunk = 4,
  Range = 5,
};

// The shared object that holds a resource's bytes, by kind: a raster tile; a byte content
// (for Bytes, ShaderBytes and CoverageChunk); a chunk of vector items; a resource kept in
// an earlier package (Range).
using ResourceOwnerObject =
    std::variant<std::shared_ptr<const RasterTile>, std::shared_ptr<const RasterContent>,
                 std::shared_ptr<const VectorChunk>, std::shared_ptr<const PreservedResource>>;

// The owner of a resource: its kind and the concrete shared owner object, never a wrapper,
// so that two registrations of one object compare as the same owner. Made only through
// the functions below, which keep the kind and the object in step.
class ResourceOwner {
 public:
  ResourceOwnerKind kind() const { return kind_; }
  const ResourceOwnerObject& object() const { return object_; }

  // The owner object of a tile owner, a byte content owner (Bytes, ShaderBytes,
  // CoverageChunk), a vector chunk owner and a range owner; stops the process when the
  // owner is of another kind.
  const RasterTile& tile() const;
  const RasterContent& content() const;
  const VectorChunk& vector_chunk() const;
  const PreservedResource& preserved() const;

  friend ResourceOwner tile_owner(std::shared_ptr<const RasterTile> tile);
  friend ResourceOwner bytes_owner(std::shared_ptr<const RasterContent> content);
  friend ResourceOwner shader_owner(std::shared_ptr<const RasterContent> content);
  friend ResourceOwner coverage_chunk_owner(std::shared_ptr<const RasterContent> chunk);
  friend ResourceOwner vector_chunk_owner(std::shared_ptr<const VectorChunk> chunk);
  friend ResourceOwner range_owner(std::shared_ptr<const PreservedResource> resource);

 private:
  ResourceOwner(ResourceOwnerKind kind, ResourceOwnerObject object);

  ResourceOwnerKind kind_;
  ResourceOwnerObject object_;
};

ResourceOwner tile_owner(std::shared_ptr<const RasterTile> tile);
// A byte content: an ICC profile, a metadata block, a lookup table, encoded vector records.
ResourceOwner bytes_owner(std::shared_ptr<const RasterContent> content);
// A byte content holding a shader module's text.
ResourceOwner shader_owner(std::shared_ptr<const RasterContent> content);
// A byte content holding one selection coverage chunk, stored exactly as held.
ResourceOwner coverage_chunk_owner(std::shared_ptr<const RasterContent> chunk);
ResourceOwner vector_chunk_owner(std::shared_ptr<const VectorChunk> chunk);
ResourceOwner range_owner(std::shared_ptr<const PreservedResource> resource);

// The same kind and the same owner: for tiles the same storage cell, otherwise the same
// shared object.
bool same_owner(const ResourceOwner& a, const ResourceOwner& b);

}  // namespace quib
