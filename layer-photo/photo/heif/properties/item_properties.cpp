/*
 * Builds an ItemProperties record by feeding boxes one at a time to a PropertyCollector. The boxes
 * are either those associated with an item in the meta box or those in a visual sample entry.
 */
#include "layer-photo/photo/heif/properties/item_properties.h"

#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/properties/property_boxes.h"

namespace quib {

Result<ItemProperties> item_properties(const HeifContainer& container, std::uint32_t item_id) {
  PropertyCollector collector;
  const ItemAssociations* entry = find_item_record(container.associations, item_id);
  // An item with no association record gets the empty property set rather than an error.
  if (!entry) return collector.properties();
  for (const PropertyAssociation& association : entry->associations) {
    // The association's index must point inside the property store before it is used.
    if (association.property_index >= container.property_store.size())
      return fail(kInvalidAvifPropertyIndex);
    const StoredProperty& property = container.property_store[association.property_index];
    TRY(collector.add(property, {.essential = association.essential}));
  }
  return collector.properties();
}

Result<ItemProperties> parse_sample_entry_properties(std::span<const std::uint8_t> boxes) {
  PropertyCollector collector;
  BoxCursor cursor(boxes);
  while (const std::optional<HeifBox> box = TRY(next_box(cursor)))
    TRY(collector.add(stored_property(box->type, box->payload), {.sample_entry = true}));
  return collector.properties();
}

}  // namespace quib
