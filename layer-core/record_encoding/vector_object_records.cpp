/*
 * Builds the "quib.vector-object/1" record of a vector object by registering its item chunks and
 * slot contents in the PackageInventory and putting their references in the record's data.
 * encode_vector_object_record registers chunks first, then slots, and wraps the data in a record
 * envelope under the change's identity. A slot is either an image, encoded as an image record, or
 * a preserved resource kept in the inventory's slots map. An identity may be reused there only for
 * the same or an equal resource.
 */
#include "layer-core/record_encoding/vector_object_records.h"

#include <algorithm>
#include <string>

#include "layer-core/package_records/record_envelope.h"
#include "layer-core/package_resources/resource_encoders.h"
#include "layer-core/package_resources/resource_registration.h"
#include "layer-core/record_encoding/image_record.h"

namespace quib {
namespace {

Result<PackageJson> register_preserved_slot(const std::shared_ptr<const PreservedResource>& resource,
                                            PackageInventory& inventory) {
  const AuthoredIdentity& identity = resource->identity;
  // A preserved resource may not take an identity already used by a resource or an image in the
  // same inventory.
  if (inventory.resources.contains(identity) || inventory.images.contains(identity))
    return fail(kIdentitiesOverlap);
  auto [present, inserted] = inventory.slots.emplace(identity, resource);
  // emplace keeps the first entry for an identity; a later one passes only when it is the same
  // shared object or opaque_resource_eq finds it equal.
  if (!inserted && present->second != resource && !opaque_resource_eq(*present->second, *resource))
    return fail(kConflictingSlotResourceIdentity);
  return reference_object(identity);
}

// The largest of the content's counter (1 when 0) and every chunk's counter.
std::uint64_t written_next_item(const VectorContent& content) {
  // Example: a content counter of 0 and chunks at 5 and 9 give 9; with no chunks and a counter of
  // 0 the result is 1.
  std::uint64_t next = std::max<std::uint64_t>(content.next_item(), 1);
  for (const auto& chunk : content.chunks()) next = std::max(next, chunk->next_item);
  return next;
}

}  // namespace

Result<PackageJson::Array> register_item_chunks(const VectorContent& content, PackageInventory& inventory) {
  PackageJson::Array references;
  for (const auto& chunk : content.chunks())
    references.push_back(TRY(register_vector_items(inventory, chunk, chunk->identity)));
  return references;
}

Result<PackageJson> register_slot_resource(const VectorSlot& slot, PackageInventory& inventory) {
  // The variant holds either a ContentRef or a preserved resource, so the std::get below cannot
  // throw.
  if (const ContentRef* image = std::get_if<ContentRef>(&slot)) return encode_image_record(*image, inventory);
  return register_preserved_slot(std::get<std::shared_ptr<const PreservedResource>>(slot), inventory);
}

Status put_slots(PackageJson& data, const std::vector<VectorSlot>& slots, PackageInventory& inventory) {
  // No slots means no "slots" key at all, rather than an empty array.
  if (slots.empty()) return {};
  PackageJson::Array references;
  for (const VectorSlot& slot : slots) references.push_back(TRY(register_slot_resource(slot, inventory)));
  data.insert("slots", PackageJson::array(std::move(references)));
  return {};
}

Result<PackageJson> encode_vector_object_record(const ObjectChange<VectorObject>& change, PackageInventory& inventory) {
  const VectorContent& content = *change.object->content;
  PackageJson::Array items = TRY(register_item_chunks(content, inventory));
  PackageJson data = PackageJson::object();
  // Without chunks, neither "items" nor "next_item" is written; next_item goes out as decimal
  // text, e.g. "9", not as a JSON number.
  if (!items.empty()) {
    data.insert("items", PackageJson::array(std::move(items)));
    data.insert("next_item", PackageJson::text(std::to_string(written_next_item(content))));
  }
  TRY(put_slots(data, content.slots(), inventory));
  return record_envelope(change.identity, "quib.vector-object/1", std::move(data));
}

}  // namespace quib
