#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "layer-core/artwork/package_backing.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/json/package_json.h"

namespace quib {

// A resource of an earlier package that the model does not interpret; its bytes stay in
// that package. Immutable and shared.
struct PreservedResource {
  AuthoredIdentity identity;
  // Its resource kind name (the descriptor's "type").
  std::string type;
  // The descriptor's "data".
  PackageJson data;
  // The descriptor's "encoding".
  std::string encoding;
  // The other members of its descriptor, unchanged; an object, possibly empty.
  PackageJson extra = PackageJson::object();
  std::shared_ptr<const PackageBacking> backing;
  // Where its stored bytes start in the backing, their length and their CRC-32.
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t crc32 = 0;
};

// The records and resources of an earlier package that the model carries through saving
// without interpreting them, each map in ascending identity order.
struct PreservedContent {
  std::map<AuthoredIdentity, PackageJson> records;
  std::map<AuthoredIdentity, std::shared_ptr<const PreservedResource>> resources;

  bool empty() const { return records.empty() && resources.empty(); }
};

// Equal identities, types, data, encodings and extra members, the same shared backing (by
// address, not by content), and equal offsets, lengths and CRC-32 values.
bool opaque_resource_eq(const PreservedResource& a, const PreservedResource& b);

// Equal records, and resources that are the same shared resource or equal ones.
bool preserved_content_eq(const PreservedContent& a, const PreservedContent& b);

}  // namespace quib
