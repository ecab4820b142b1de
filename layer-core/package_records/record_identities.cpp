/*
 * Reads identities from the "id" member of package records in two ways. collect_valid_identities
 * skips a record whose id is missing, not a string or not parseable. collect_record_identities
 * stops at the first such record. find_record_by_id does no parsing and compares the raw "id"
 * value with the identity's hex text.
 */
#include "layer-core/package_records/record_identities.h"

namespace quib {
namespace {

Result<AuthoredIdentity> record_identity(const PackageJson& record) {
  const PackageJson* id = record.find("id");
  const std::string* text = id ? id->if_string() : nullptr;
  if (!text) return fail(kMissingObjectIdentity);
  return parse_identity(*text);
}

}  // namespace

PackageJson* find_record_by_id(std::span<PackageJson> records, const AuthoredIdentity& identity) {
  // Built once before the loop; an "id" that is not a string can never equal this text value.
  const PackageJson wanted = PackageJson::text(identity.hex());
  for (PackageJson& record : records) {
    const PackageJson* id = record.find("id");
    if (id && package_json_eq(*id, wanted)) return &record;
  }
  return nullptr;
}

std::set<AuthoredIdentity> collect_valid_identities(std::span<const PackageJson> records) {
  std::set<AuthoredIdentity> identities;
  for (const PackageJson& record : records)
    if (Result<AuthoredIdentity> identity = record_identity(record)) identities.insert(*identity);
  return identities;
}

Result<std::set<AuthoredIdentity>> collect_record_identities(std::span<const PackageJson> records) {
  std::set<AuthoredIdentity> identities;
  // TRY returns the first record's failure; a duplicate identity leaves the set unchanged.
  for (const PackageJson& record : records) identities.insert(TRY(record_identity(record)));
  return identities;
}

}  // namespace quib
