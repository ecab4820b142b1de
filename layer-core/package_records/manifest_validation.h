#pragma once

#include <cstdint>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"

namespace quib {

// The bounds of one manifest validation.
struct ManifestLimits {
  // Tested by the caller before validation; carried here so one value holds every bound.
  std::uint64_t text_bytes = 67'108'864;
  std::uint64_t objects = 65'536;
  std::uint64_t resources = 262'144;
  std::uint64_t reference_steps = 4'194'304;
};

inline constexpr ManifestLimits kManifestLimits{};

// The deepest level the reference walk reaches; arrays and objects must stay above it.
inline constexpr std::uint32_t kReferenceDepthLimit = 127;

// Checks the record and resource counts of a manifest read back from its text and walks it
// whole for well-formed references.
Status validate_manifest(const PackageJson& manifest, const ManifestLimits& limits);

// The identities named by reference objects ({"ref": identity text}) under `root`, in the
// order a depth-first walk with an explicit stack meets them (members are pushed in key
// order, so visited last to first). At most `step_limit` values are visited; the optional
// fields of a record kind's data (an output's representation) are not walked.
Result<std::vector<AuthoredIdentity>> resolve_manifest_references(const PackageJson& root,
                                                                  std::uint64_t step_limit);

}  // namespace quib
