/*
 * Builds the JSON record of a tile resource, and the recovery key of a stored descriptor.
 * write_tile_record first resolves either kind of source to data, encoding and type through the
 * describe overloads. It writes "bytes" and "crc32" as texts, then those three members, and for a
 * kept descriptor its other keys last. write_recovery_descriptor hashes a descriptor's compact
 * text after removing "id" and "location".
 */
#include "layer-core/package_resources/tile_record.h"

#include <utility>

#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_resources/descriptor_text.h"
#include "layer-core/package_resources/tile_descriptor.h"

namespace quib {
namespace {

// The members of a tile record that its source decides.
struct DescribedTile {
  PackageJson data;
  std::string encoding;
  std::string type;
};

Result<DescribedTile> describe(const PixelDescriptor& descriptor) {
  // A live tile always gets the fixed type and encoding; only its data comes from the pixel
  // descriptor, and a refusal from that descriptor is passed on.
  return DescribedTile{TRY(tile_descriptor_data(descriptor)), kRasterTileEncoding, kRasterTileType};
}

// Kept values are copied as they were stored, and this overload never fails. It returns Result so
// both overloads share one return type under std::visit.
Result<DescribedTile> describe(const KeptTileDescriptor& kept) {
  return DescribedTile{kept.data, kept.encoding, kept.type};
}

}  // namespace

Status write_tile_record(const TileRecordSource& source, std::uint64_t stored_length,
                         std::uint32_t crc32, PackageJson::Object& record) {
  DescribedTile described =
      TRY(std::visit([](const auto& tile) { return describe(tile); }, source));
  record.insert_or_assign("bytes", PackageJson::text(decimal_text(stored_length)));
  record.insert_or_assign("crc32", PackageJson::text(crc32_text(crc32)));
  record.insert_or_assign("data", std::move(described.data));
  record.insert_or_assign("encoding", PackageJson::text(std::move(described.encoding)));
  record.insert_or_assign("type", PackageJson::text(std::move(described.type)));
  if (const auto* kept = std::get_if<KeptTileDescriptor>(&source)) {
    // These keys are applied after the five standard members, so a kept key with the same name
    // replaces that member.
    for (const auto& [key, value] : kept->other_keys) record.insert_or_assign(key, value);
  }
  return {};
}

Result<PackageJson> tile_record_json(const TileRecordSource& source, std::uint64_t stored_length,
                                     std::uint32_t crc32) {
  PackageJson::Object record;
  TRY(write_tile_record(source, stored_length, crc32, record));
  return PackageJson::object(std::move(record));
}

Result<Sha256Digest> write_recovery_descriptor(const PackageJson& descriptor) {
  const PackageJson::Object* members = descriptor.if_object();
  if (!members) return fail("Invalid recovery resource descriptor");
  // The descriptor is const, so a copy is edited. Two descriptors that differ only in "id" and
  // "location" therefore hash to the same digest.
  PackageJson::Object copy = *members;
  copy.erase("id");
  copy.erase("location");
  Sha256 digest;
  digest.update(write_package_json(PackageJson::object(std::move(copy))));
  return digest.finish();
}

}  // namespace quib
