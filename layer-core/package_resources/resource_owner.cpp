/*
 * Builds and inspects ResourceOwner values, which pair an owner kind with the shared object
 * holding a resource's bytes. Each factory function fixes one kind to one variant alternative. The
 * constructor refuses a null object, and each accessor pulls out its typed object through
 * owner_object, stopping the process on a mismatch. same_owner decides whether two registrations
 * refer to one holder of bytes.
 */
#include "layer-core/package_resources/resource_owner.h"

#include <utility>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

template <typename Object>
const Object& owner_object(const ResourceOwnerObject& object) {
  // Bytes, ShaderBytes and CoverageChunk all hold a RasterContent, so this alternative test alone
  // cannot tell those kinds apart.
  const auto* held = std::get_if<std::shared_ptr<const Object>>(&object);
  require_invariant(held != nullptr, "a resource owner asked for an object of another kind");
  return **held;
}

bool holds_content(ResourceOwnerKind kind) {
  return kind == ResourceOwnerKind::Bytes || kind == ResourceOwnerKind::ShaderBytes ||
         kind == ResourceOwnerKind::CoverageChunk;
}

const void* object_address(const ResourceOwnerObject& object) {
  // Answers the raw pointer of whichever alternative is held; used both to refuse null objects and
  // to compare owners by address.
  return std::visit([](const auto& held) -> const void* { return held.get(); }, object);
}

}  // namespace

ResourceOwner::ResourceOwner(ResourceOwnerKind kind, ResourceOwnerObject object)
    : kind_(kind), object_(std::move(object)) {
  // A null shared pointer stops the process here, so the accessors can dereference without
  // checking.
  require_invariant(object_address(object_) != nullptr, "a resource owner without its object");
}

const RasterTile& ResourceOwner::tile() const { return owner_object<RasterTile>(object_); }

const RasterContent& ResourceOwner::content() const {
  // The kind is checked first, so a Tile, VectorChunk or Range owner stops with a message about
  // content rather than about the variant.
  require_invariant(holds_content(kind_), "a resource owner asked for a content it does not hold");
  return owner_object<RasterContent>(object_);
}

const VectorChunk& ResourceOwner::vector_chunk() const {
  return owner_object<VectorChunk>(object_);
}

const PreservedResource& ResourceOwner::preserved() const {
  return owner_object<PreservedResource>(object_);
}

ResourceOwner tile_owner(std::shared_ptr<const RasterTile> tile) {
  return {ResourceOwnerKind::Tile, std::move(tile)};
}

ResourceOwner bytes_owner(std::shared_ptr<const RasterContent> content) {
  return {ResourceOwnerKind::Bytes, std::move(content)};
}

ResourceOwner shader_owner(std::shared_ptr<const RasterContent> content) {
  return {ResourceOwnerKind::ShaderBytes, std::move(content)};
}

ResourceOwner coverage_chunk_owner(std::shared_ptr<const RasterContent> chunk) {
  return {ResourceOwnerKind::CoverageChunk, std::move(chunk)};
}

ResourceOwner vector_chunk_owner(std::shared_ptr<const VectorChunk> chunk) {
  return {ResourceOwnerKind::VectorChunk, std::move(chunk)};
}

ResourceOwner range_owner(std::shared_ptr<const PreservedResource> resource) {
  return {ResourceOwnerKind::Range, std::move(resource)};
}

bool same_owner(const ResourceOwner& a, const ResourceOwner& b) {
  if (a.kind() != b.kind()) return false;
  // Tiles compare by storage pointer: two distinct RasterTile objects over one storage count as
  // the same owner.
  if (a.kind() == ResourceOwnerKind::Tile) return a.tile().storage == b.tile().storage;
  // Other kinds compare by object address, so two contents with equal bytes are still different
  // owners.
  return object_address(a.object()) == object_address(b.object());
}

}  // namespace quib
