#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"

namespace quib {

enum class NodeKind : std::uint8_t {
  Composition = 0,
  Stack = 1,
  Occurrence = 2,
  PaintSource = 3,
  ImageObject = 4,
  VectorObject = 5,
  Image = 6,
  CoverageSource = 7,
  Effect = 8,
  Selection = 9,
  Guides = 10,
  Output = 11,
  // A record of a type the model does not know.
  Other = 12,
};

// What an occurrence shows.
enum class ContentEdgeKind : std::uint8_t { Paint = 0, Object = 1, Stack = 2, Effect = 3, Selection = 4 };

// One authored object, or one distinct immutable image, with its references in order:
// a composition its result; a stack its entries; an occurrence its content, then its mask
// when masked; a paint source its base when it has one; an image object its image; a
// vector object its optional reference; an output its source; an unknown record all it
// names. Every reference counts as one edge.
struct AuthoredNode {
  NodeKind kind = NodeKind::Other;
  // Only for kind Other: the record is ancillary.
  bool ancillary = false;
  std::vector<AuthoredIdentity> references;
  // Only for occurrences.
  ContentEdgeKind content_kind = ContentEdgeKind::Paint;
};

AuthoredNode composition_node(const AuthoredIdentity& result);
AuthoredNode stack_node(std::vector<AuthoredIdentity> entries);
AuthoredNode occurrence_node(ContentEdgeKind kind, const AuthoredIdentity& content,
                             const std::optional<AuthoredIdentity>& mask);
AuthoredNode paint_source_node(const std::optional<AuthoredIdentity>& base);
AuthoredNode image_object_node(const AuthoredIdentity& image);
AuthoredNode vector_object_node(const std::optional<AuthoredIdentity>& reference);
AuthoredNode output_node(const AuthoredIdentity& source);
// A node without references: image, coverage source, effect, selection or guides.
AuthoredNode leaf_node(NodeKind kind);
AuthoredNode other_node(bool ancillary, std::vector<AuthoredIdentity> references);

// The authored graph of an artwork.
struct AuthoredGraph {
  // The live outputs, in handle order.
  std::vector<AuthoredIdentity> outputs;
  std::map<AuthoredIdentity, AuthoredNode> nodes;
  // The identities of immutable resources: references to them are not dangling, but they
  // are no nodes.
  std::set<AuthoredIdentity> resources;
  std::optional<AuthoredIdentity> default_output;
};

struct TopologyLimits {
  std::uint64_t max_objects = 0;
  std::uint64_t max_edges = 0;
  std::uint64_t max_depth = 0;
};

// The limits every caller passes.
inline constexpr TopologyLimits kTopologyLimits{65536, 262144, 128};

// The texts of what leaves the artwork valid but outside the subset the editor edits, in
// byte order.
using TopologyIssues = std::set<std::string>;

// A defect (the error text, which ends the check) or the issues found.
using TopologyVerdict = Result<TopologyIssues>;

// Identities, root, default output, outputs, every node's edges, references, relationships
// and stack slots, shared content, dependency depth and cycles, and the inventory, in this
// order; the first defect ends the check and drops the issues.
TopologyVerdict validate_authored_topology(const AuthoredGraph& graph, const AuthoredIdentity& root,
                                           const TopologyLimits& limits);

// Every node's identity with its dependency edges, in stored order.
using DependencyMap = std::map<AuthoredIdentity, std::vector<AuthoredIdentity>>;

// Kahn's walk with depths (depth 0 for what nothing depends on): a node deeper than the
// limit gives "Authored dependency depth exceeded", nodes left unwalked "Cyclic authored
// dependency".
Status authored_dependency_order(const DependencyMap& dependencies, std::uint64_t max_depth);

}  // namespace quib
