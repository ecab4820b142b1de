#pragma once

#include <memory>
#include <vector>

#include "layer-core/artwork/artwork.h"
#include "layer-core/authored/authored_topology.h"
#include "layer-core/authored/handle_table.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kMissingAuthoredReference[] = "Missing authored reference";
inline constexpr char kDuplicateArtworkIdentity[] = "Duplicate artwork identity";
inline constexpr char kConflictingImmutableImageIdentity[] = "Conflicting immutable image identity";

// The artwork as an authored graph: a node per live object and per distinct image, every
// handle turned into the identity it names, the resource identities beside the nodes. The
// graph is given only when its topology has no defect; the issues the check finds are
// dropped.
Result<AuthoredGraph> assemble_authored_graph(const Artwork& artwork);

// The identity of a live object's slot.
template <typename T>
Result<AuthoredIdentity> resolve_graph_identity(const HandleTable<T>& table, AuthoredHandle handle) {
  if (!table.get(handle)) return fail(kMissingAuthoredReference);
  return table.slots()[handle].identity;
}

// The identities of a stack's entry occurrences, in entry order.
Result<std::vector<AuthoredIdentity>> collect_entry_identities(const HandleTable<Occurrence>& occurrences,
                                                              const std::vector<AuthoredHandle>& entries);

}  // namespace quib
