#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "layer-core/artwork/artwork.h"

namespace quib {

// Where every occurrence of an admitted artwork stands and which occurrence places each
// content object, derived once per seal and immutable afterwards. Each per-occurrence list
// has one element per slot of the occurrence table (live or not), indexed by handle; each
// per-kind list one element per slot of that kind's table.
struct AdmittedScene {
  // Every occurrence reachable from the root composition, in placement order.
  std::vector<std::uint32_t> placed;
  // Per occurrence: its index in `placed`.
  std::vector<std::optional<std::uint64_t>> placed_position;
  // Per occurrence: the group occurrence whose stack holds it (absent in the root stack).
  std::vector<std::optional<std::uint32_t>> parent_group;
  // Per occurrence: the stack whose entries hold it.
  std::vector<std::optional<std::uint32_t>> containing_stack;
  // Per paint source, image object, vector object, coverage source (as a mask) and
  // selection: the placed occurrence that shows it.
  std::vector<std::optional<std::uint32_t>> paint_source_user;
  std::vector<std::optional<std::uint32_t>> image_object_user;
  std::vector<std::optional<std::uint32_t>> vector_object_user;
  std::vector<std::optional<std::uint32_t>> mask_user;
  std::vector<std::optional<std::uint32_t>> selection_user;
  // Per occurrence: for an attached effect, the occurrence it is attached to.
  std::vector<std::optional<std::uint32_t>> attached_to;
  // Per occurrence: the effects attached to it, bottom first.
  std::vector<std::vector<std::uint32_t>> attachments;
  // Per occurrence: for a clipped occurrence, the base of its clipping run.
  std::vector<std::optional<std::uint32_t>> clip_base;
  // Per occurrence: the occurrences clipped to it, bottom first.
  std::vector<std::vector<std::uint32_t>> clipped;
  // Every identity of the authored graph, every preserved record's identity and the
  // drawing identity.
  std::set<AuthoredIdentity> known_identities;

  bool operator==(const AdmittedScene&) const = default;
};

// A scene with every list at the size of its table, every element absent or empty, and
// nothing placed or known yet.
AdmittedScene new_admitted_scene(const Artwork& artwork);

}  // namespace quib
