/*
 * Builds the authored graph of an artwork: one node per live object in its tables, keyed by
 * identity, with edges resolved from handles, plus the set of resource identities. It then
 * validates the graph's topology from the root composition. GraphAssembly holds the artwork by
 * reference and accumulates the graph and an identity-to-image map over one run, which moves the
 * graph out, so one object yields one graph. Any unresolved handle, duplicate identity or
 * conflicting image stops the run with an error.
 */
#include "layer-core/drawing_invariants/authored_graph_assembly.h"

#include <map>

#include "layer-core/drawing/resource_inventory.h"

namespace quib {
namespace {

class GraphAssembly {
 public:
  explicit GraphAssembly(const Artwork& artwork) : artwork_(artwork) {}

  Result<AuthoredGraph> run() {
    // The default output and the root composition are resolved first, so a dangling reference
    // fails before any node is built. The root's identity is discarded here and resolved again
    // before validation.
    graph_.default_output = TRY(resolve_graph_identity(artwork_.outputs, artwork_.default_output));
    TRY(resolve_graph_identity(artwork_.compositions, artwork_.root_composition));
    TRY(add_nodes(artwork_.compositions, [&](const Composition& composition) -> Result<AuthoredNode> {
      return composition_node(TRY(resolve_graph_identity(artwork_.stacks, composition.result)));
    }));
    TRY(add_nodes(artwork_.stacks, [&](const Stack& stack) -> Result<AuthoredNode> {
      return stack_node(TRY(collect_entry_identities(artwork_.occurrences, stack.entries)));
    }));
    TRY(add_nodes(artwork_.occurrences, [&](const Occurrence& occurrence) { return occurrence_graph_node(occurrence); }));
    TRY(add_nodes(artwork_.paint_sources, [&](const PaintSource& source) -> Result<AuthoredNode> {
      if (!source.base) return paint_source_node(std::nullopt);
      return paint_source_node(TRY(index_image(source.base->image)));
    }));
    TRY(add_nodes(artwork_.image_objects, [&](const ImageObject& object) -> Result<AuthoredNode> {
      return image_object_node(TRY(index_image(object.image)));
    }));
    // Images are indexed after paint sources and image objects have filled images_, so each
    // distinct image identity gets one Image leaf.
    TRY(add_leaves(artwork_.vector_objects, NodeKind::VectorObject));
    for (const auto& [identity, image] : images_) TRY(index_identity(identity, leaf_node(NodeKind::Image)));
    TRY(add_leaves(artwork_.coverage_sources, NodeKind::CoverageSource));
    TRY(add_leaves(artwork_.effects, NodeKind::Effect));
    TRY(add_leaves(artwork_.selections, NodeKind::Selection));
    TRY(add_leaves(artwork_.guides, NodeKind::Guides));
    TRY(add_nodes(artwork_.outputs, [&](const Output& output) -> Result<AuthoredNode> {
      return output_node(TRY(resolve_graph_identity(artwork_.compositions, output.source)));
    }));
    // Output identities are listed in slot order, skipping empty slots.
    for (const auto& slot : artwork_.outputs.slots())
      if (slot.object) graph_.outputs.push_back(slot.identity);
    TRY(index_resources());
    const AuthoredIdentity root = TRY(resolve_graph_identity(artwork_.compositions, artwork_.root_composition));
    // Validation runs last, over the finished node map and resources.
    if (TopologyVerdict verdict = validate_authored_topology(graph_, root, kTopologyLimits); !verdict)
      return fail(std::move(verdict).error());
    return std::move(graph_);
  }

 private:
  template <typename T, typename MakeNode>
  Status add_nodes(const HandleTable<T>& table, MakeNode make_node) {
    for (const auto& slot : table.slots()) {
      if (!slot.object) continue;
      AuthoredNode node = TRY(make_node(*slot.object));
      TRY(index_identity(slot.identity, std::move(node)));
    }
    return {};
  }

  template <typename T>
  Status add_leaves(const HandleTable<T>& table, NodeKind kind) {
    return add_nodes(table, [&](const T&) -> Result<AuthoredNode> {
      // Vector objects take a vector-object node built from nullopt; the other leaf tables take a
      // plain leaf of the given kind.
      return kind == NodeKind::VectorObject ? vector_object_node(std::nullopt) : leaf_node(kind);
    });
  }

  Status index_identity(const AuthoredIdentity& identity, AuthoredNode node) {
    // An identity may name only one node, and never the drawing's own identity; either clash fails
    // with the duplicate-identity error.
    if (identity == artwork_.drawing_identity || !graph_.nodes.emplace(identity, std::move(node)).second)
      return fail(kDuplicateArtworkIdentity);
    return {};
  }

  Result<AuthoredNode> occurrence_graph_node(const Occurrence& occurrence) const {
    const AuthoredIdentity content = TRY(content_identity(occurrence.content));
    std::optional<AuthoredIdentity> mask;
    // The mask, when present, must resolve to a live coverage source.
    if (occurrence.mask) mask = TRY(resolve_graph_identity(artwork_.coverage_sources, occurrence.mask->source));
    return occurrence_node(content_edge_kind(occurrence.content.kind), content, mask);
  }

  Result<AuthoredIdentity> content_identity(const OccurrenceContent& content) const {
    switch (content.kind) {
      case ContentKind::Paint: return resolve_graph_identity(artwork_.paint_sources, content.handle);
      case ContentKind::ImageObject: return resolve_graph_identity(artwork_.image_objects, content.handle);
      case ContentKind::VectorObject: return resolve_graph_identity(artwork_.vector_objects, content.handle);
      case ContentKind::Stack: return resolve_graph_identity(artwork_.stacks, content.handle);
      case ContentKind::Effect: return resolve_graph_identity(artwork_.effects, content.handle);
      case ContentKind::Selection: return resolve_graph_identity(artwork_.selections, content.handle);
    }
    // Reached only if the kind holds a value outside the listed enumerators.
    return fail(kMissingAuthoredReference);
  }

  static ContentEdgeKind content_edge_kind(ContentKind kind) {
    switch (kind) {
      case ContentKind::Paint: return ContentEdgeKind::Paint;
      // Image and vector objects share the Object edge kind.
      case ContentKind::ImageObject:
      case ContentKind::VectorObject: return ContentEdgeKind::Object;
      case ContentKind::Stack: return ContentEdgeKind::Stack;
      case ContentKind::Effect: return ContentEdgeKind::Effect;
      case ContentKind::Selection: return ContentEdgeKind::Selection;
    }
    // Fallback for a value outside the listed kinds.
    return ContentEdgeKind::Paint;
  }

  // The image's identity, kept with its content; a second content under one identity must
  // be the same shared content or an equal one.
  Result<AuthoredIdentity> index_image(const ContentRef& image) {
    // For example, two paint sources that place one image identity with the same shared content
    // pass at once; different contents pass only if raster_content_eq finds them equal.
    auto [found, inserted] = images_.emplace(image.identity, &image);
    if (!inserted && found->second->content != image.content && !raster_content_eq(*found->second, image))
      return fail(kConflictingImmutableImageIdentity);
    return image.identity;
  }

  Status index_resources() {
    ResourceInventory inventory;
    collect_artwork_resources(inventory, artwork_);
    graph_.resources = index_inventory_contents(inventory);
    // Resource identities may not coincide with the drawing identity or with any preserved
    // record's identity.
    if (graph_.resources.contains(artwork_.drawing_identity)) return fail(kIdentitiesOverlap);
    for (const auto& [identity, record] : artwork_.preserved->records)
      if (graph_.resources.contains(identity)) return fail(kIdentitiesOverlap);
    return {};
  }

  const Artwork& artwork_;
  AuthoredGraph graph_;
  std::map<AuthoredIdentity, const ContentRef*> images_;
};

}  // namespace

Result<std::vector<AuthoredIdentity>> collect_entry_identities(const HandleTable<Occurrence>& occurrences,
                                                              const std::vector<AuthoredHandle>& entries) {
  std::vector<AuthoredIdentity> identities;
  identities.reserve(entries.size());
  // Entries keep their order, and the first unresolvable handle fails the whole list.
  for (AuthoredHandle entry : entries) identities.push_back(TRY(resolve_graph_identity(occurrences, entry)));
  return identities;
}

Result<AuthoredGraph> assemble_authored_graph(const Artwork& artwork) { return GraphAssembly(artwork).run(); }

}  // namespace quib
