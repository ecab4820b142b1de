/*
 * Encodes a whole artwork into package records. It first checks that the authored graph assembles,
 * then walks the handle tables in a fixed order and encodes each live slot through
 * encode_record_change. After that it writes the photo metadata resources and appends the image
 * records the inventory collected. The walk writes into this function's own copy of the inventory,
 * which is returned with the records. Cancellation is checked once more after all encoding, so a
 * cancelled run returns no partial records.
 */
#include "layer-core/record_encoding/artwork_record_walk.h"

#include "layer-core/drawing_invariants/authored_graph_assembly.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/package_resources/photo_metadata_resources.h"
#include "layer-core/record_encoding/authored_record_encoding.h"
#include "layer-core/record_encoding/record_change.h"

namespace quib {
namespace {

class RecordWalk {
 public:
  RecordWalk(const Artwork& artwork, const CancelFlag& cancel, PackageInventory& inventory)
      : artwork_(artwork), cancel_(cancel), inventory_(inventory) {}

  // Any failing table stops the walk, and the records gathered so far are dropped.
  Result<std::vector<PackageJson>> run() {
    TRY(visit(artwork_.compositions));
    TRY(visit(artwork_.stacks));
    TRY(visit(artwork_.paint_sources));
    TRY(visit(artwork_.coverage_sources));
    TRY(visit(artwork_.image_objects));
    TRY(visit(artwork_.vector_objects));
    TRY(visit(artwork_.effects));
    TRY(visit(artwork_.selections));
    TRY(visit(artwork_.guides));
    TRY(visit(artwork_.occurrences));
    TRY(visit(artwork_.outputs));
    return std::move(records_);
  }

 private:
  template <typename T>
  Status visit(const HandleTable<T>& table) {
    for (std::size_t handle = 0; handle < table.slot_count(); ++handle) {
      // Empty slots are skipped, and handles are slot indices, so records follow handle order
      // within each table.
      if (!table.get(static_cast<AuthoredHandle>(handle))) continue;
      const RecordChange change = object_change(table, static_cast<AuthoredHandle>(handle));
      records_.push_back(TRY(encode_record_change(artwork_, change, inventory_, cancel_)));
    }
    return {};
  }

  const Artwork& artwork_;
  const CancelFlag& cancel_;
  PackageInventory& inventory_;
  std::vector<PackageJson> records_;
};

}  // namespace

Result<ArtworkRecords> encode_artwork_records(const Artwork& artwork, const CancelFlag& cancel,
                                              PackageInventory inventory) {
  // A graph that fails to assemble fails before any record or resource is produced.
  TRY(assemble_authored_graph(artwork));
  std::vector<PackageJson> records = TRY(RecordWalk(artwork, cancel, inventory).run());
  TRY(write_photo_metadata_record(artwork, inventory));
  if (cancel.is_set()) return fail(kPackageOperationCancelled);
  // Image records come from the inventory after every object has registered its images, so they
  // always follow the object records.
  for (const auto& [identity, record] : inventory.images) records.push_back(record);
  return ArtworkRecords{std::move(records), std::move(inventory)};
}

}  // namespace quib
