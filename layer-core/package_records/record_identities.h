#pragma once

#include <set>
#include <span>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"

namespace quib {

inline constexpr char kMissingObjectIdentity[] = "Missing object identity";

// The first record whose "id" is the identity's text; a record without "id" never matches.
// The save planner looks up the captured default output's record with it.
PackageJson* find_record_by_id(std::span<PackageJson> records, const AuthoredIdentity& identity);

// The identities of the records whose "id" is a valid identity text; other records are
// skipped.
std::set<AuthoredIdentity> collect_valid_identities(std::span<const PackageJson> records);

// The identities of the records; every "id" must be a string ("Missing object identity")
// holding an identity text (the parser's text).
Result<std::set<AuthoredIdentity>> collect_record_identities(std::span<const PackageJson> records);

}  // namespace quib
