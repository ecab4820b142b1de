/*
 * Validates an authored object graph. Hard failures return an error: limits, a missing root,
 * dangling references, duplicate identities or slots, and cycles. Shapes the model does not
 * support are instead collected as issues in the verdict. TopologyCheck checks the root and the
 * output list, then each node in identity order, gathering edge counts, stack slots, editable
 * users and a dependency map. Only after every node is seen does it judge shared editable content
 * and run authored_dependency_order, a queue-based topological pass that also bounds depth. The
 * node builders below lay out references in the order these checks read them.
 */
#include "layer-core/authored/authored_topology.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "layer-core/authored/handle_table.h"

namespace quib {
namespace {

constexpr char kObjectLimitExceeded[] = "Authored object limit exceeded";
constexpr char kMissingRoot[] = "Missing authored root";
constexpr char kAncillaryRoot[] = "Ancillary authored root";
constexpr char kUnsupportedRoot[] = "Unsupported authored root";
constexpr char kInvalidDefaultOutput[] = "Invalid default output";
constexpr char kDuplicateOutput[] = "Duplicate output";
constexpr char kMissingOutput[] = "Missing output";
constexpr char kAncillaryOutput[] = "Ancillary output";
constexpr char kUnsupportedOutputType[] = "Unsupported output type";
constexpr char kEdgeCountOverflow[] = "Authored edge count overflow";
constexpr char kEdgeLimitExceeded[] = "Authored edge limit exceeded";
constexpr char kDependsOnAncillary[] = "Artwork depends on ancillary data";
constexpr char kDanglingReference[] = "Dangling authored reference";
constexpr char kMultipleStackSlots[] = "Occurrence belongs to multiple stack slots";
constexpr char kUnknownReferencedType[] = "Unknown referenced type";
constexpr char kUnsupportedRelationship[] = "Unsupported authored relationship";
constexpr char kIndependentComposition[] = "Output has an independent composition";
constexpr char kUnknownAuthoredType[] = "Unknown authored type";
constexpr char kSharedEditableContent[] = "Shared editable content";
constexpr char kUnsupportedInventory[] = "Unsupported composition or output inventory";
constexpr char kDepthExceeded[] = "Authored dependency depth exceeded";
constexpr char kCyclicDependency[] = "Cyclic authored dependency";

// The ancillary flag counts only on Other nodes; a known kind with the flag set is not treated as
// ancillary.
bool is_ancillary_other(const AuthoredNode& node) { return node.kind == NodeKind::Other && node.ancillary; }

// The kinds a reference of each role may name.
bool is_composition(NodeKind kind) { return kind == NodeKind::Composition; }
bool is_stack(NodeKind kind) { return kind == NodeKind::Stack; }
bool is_occurrence(NodeKind kind) { return kind == NodeKind::Occurrence; }
bool is_paint_source(NodeKind kind) { return kind == NodeKind::PaintSource; }
bool is_placed_object(NodeKind kind) { return kind == NodeKind::ImageObject || kind == NodeKind::VectorObject; }
bool is_image(NodeKind kind) { return kind == NodeKind::Image; }
bool is_coverage_source(NodeKind kind) { return kind == NodeKind::CoverageSource; }
bool is_effect(NodeKind kind) { return kind == NodeKind::Effect; }
bool is_selection(NodeKind kind) { return kind == NodeKind::Selection; }

using KindTest = bool (*)(NodeKind);

// Maps an occurrence's content kind to the test its first reference must pass.
KindTest content_test(ContentEdgeKind kind) {
  switch (kind) {
    case ContentEdgeKind::Paint: return is_paint_source;
    case ContentEdgeKind::Object: return is_placed_object;
    case ContentEdgeKind::Stack: return is_stack;
    case ContentEdgeKind::Effect: return is_effect;
    case ContentEdgeKind::Selection: return is_selection;
  }
  // This is reached only for a value outside the listed enumerators; such content is then accepted
  // only when it names a selection.
  return is_selection;
}

// The dependency edges of a node: its references, except for vector objects, outputs and
// unknown records, which depend on nothing.
std::vector<AuthoredIdentity> dependency_edges(const AuthoredNode& node) {
  // Outputs, vector objects and Other nodes contribute no dependencies, so their references add
  // neither cycles nor depth; they are still checked by the node checks.
  switch (node.kind) {
    case NodeKind::Composition:
    case NodeKind::Stack:
    case NodeKind::Occurrence:
    case NodeKind::PaintSource:
    case NodeKind::ImageObject: return node.references;
    default: return {};
  }
}

class TopologyCheck {
 public:
  TopologyCheck(const AuthoredGraph& graph, const AuthoredIdentity& root, const TopologyLimits& limits)
      : graph_(graph), root_(root), limits_(limits) {}

  TopologyVerdict run() {
    // The object limit is checked before any per-node work.
    if (graph_.nodes.size() > limits_.max_objects) return fail(kObjectLimitExceeded);
    for (const auto& [identity, node] : graph_.nodes)
      if (graph_.resources.contains(identity)) return fail(kDuplicateAuthoredIdentity);
    // Each TRY returns the first hard failure, discarding any issues gathered so far; the root and
    // outputs are checked before any node.
    TRY(check_root());
    TRY(check_default_output());
    TRY(check_outputs());
    for (const auto& [identity, node] : graph_.nodes) TRY(check_node(identity, node));
    // Shared editable content can only be judged once every composition and occurrence has been
    // counted.
    for (const auto& [target, users] : editable_users_)
      if (users > 1) issues_.insert(kSharedEditableContent);
    // This runs after all nodes have been visited, so dependencies_ is complete; a cycle or excess
    // depth is a hard failure.
    TRY(authored_dependency_order(dependencies_, limits_.max_depth));
    // The supported inventory is exactly one listed output, one composition node and one output
    // node. Two compositions, for example, add an issue but do not fail.
    if (graph_.outputs.size() != 1 || count_nodes(NodeKind::Composition) != 1 || count_nodes(NodeKind::Output) != 1)
      issues_.insert(kUnsupportedInventory);
    return std::move(issues_);
  }

 private:
  const AuthoredNode* find_node(const AuthoredIdentity& identity) const {
    auto found = graph_.nodes.find(identity);
    // Returns null when the identity is not a node; it may still name a resource.
    return found == graph_.nodes.end() ? nullptr : &found->second;
  }

  std::size_t count_nodes(NodeKind kind) const {
    return static_cast<std::size_t>(std::count_if(graph_.nodes.begin(), graph_.nodes.end(),
                                                  [kind](const auto& entry) { return entry.second.kind == kind; }));
  }

  Status check_root() {
    const AuthoredNode* root = find_node(root_);
    if (!root) return fail(kMissingRoot);
    if (is_ancillary_other(*root)) return fail(kAncillaryRoot);
    // A root that is neither missing nor ancillary but is not a composition is accepted with an
    // issue.
    if (root->kind != NodeKind::Composition) issues_.insert(kUnsupportedRoot);
    return {};
  }

  Status check_default_output() const {
    const auto& outputs = graph_.outputs;
    // With no default output the output list must be empty; with one, the default must appear in
    // the list.
    if (!graph_.default_output) {
      if (!outputs.empty()) return fail(kInvalidDefaultOutput);
      return {};
    }
    if (std::find(outputs.begin(), outputs.end(), *graph_.default_output) == outputs.end())
      return fail(kInvalidDefaultOutput);
    return {};
  }

  Status check_outputs() {
    std::set<AuthoredIdentity> seen;
    for (const AuthoredIdentity& identity : graph_.outputs) {
      if (!seen.insert(identity).second) return fail(kDuplicateOutput);
      const AuthoredNode* node = find_node(identity);
      if (!node) return fail(kMissingOutput);
      // Output nodes and non-ancillary unknown records are accepted as they are; any other known
      // kind is recorded as unsupported.
      if (node->kind == NodeKind::Output) continue;
      if (node->kind == NodeKind::Other) {
        if (node->ancillary) return fail(kAncillaryOutput);
        continue;
      }
      issues_.insert(kUnsupportedOutputType);
    }
    return {};
  }

  Status check_node(const AuthoredIdentity& identity, const AuthoredNode& node) {
    // The edge total accumulates over all nodes visited so far. It is checked for overflow, then
    // against the limit, before this node's references are examined.
    if (__builtin_add_overflow(edges_, std::uint64_t{node.references.size()}, &edges_))
      return fail(kEdgeCountOverflow);
    if (edges_ > limits_.max_edges) return fail(kEdgeLimitExceeded);
    TRY(check_references(node));
    check_relationships(node);
    TRY(count_stack_slots(node));
    count_editable_users(node);
    // An output may read only the root; any other source, such as a second composition, is an
    // issue rather than a failure.
    if (node.kind == NodeKind::Output && !std::ranges::all_of(node.references, [this](const auto& source) {
          return source == root_;
        }))
      issues_.insert(kIndependentComposition);
    if (node.kind == NodeKind::Other && !node.ancillary) issues_.insert(kUnknownAuthoredType);
    // Every visited node gets an entry, even with no edges, so it takes part in the topological
    // pass.
    dependencies_.emplace(identity, dependency_edges(node));
    return {};
  }

  Status check_references(const AuthoredNode& node) const {
    for (const AuthoredIdentity& reference : node.references) {
      const AuthoredNode* target = find_node(reference);
      // Only ancillary records may depend on ancillary records; a stack naming one, for example,
      // fails.
      if (target && is_ancillary_other(*target) && !is_ancillary_other(node)) return fail(kDependsOnAncillary);
      // A reference may name a resource instead of a node; only a name found in neither is
      // dangling.
      if (!target && !graph_.resources.contains(reference)) return fail(kDanglingReference);
    }
    return {};
  }

  // Adds an issue when the reference names an unknown type or a kind the test refuses.
  void check_relationship(const AuthoredIdentity& reference, KindTest accepts) {
    const AuthoredNode* target = find_node(reference);
    // Unknown non-ancillary targets get their own issue. Resources, ancillary records and kinds
    // the test refuses all count as unsupported relationships.
    if (target && target->kind == NodeKind::Other && !target->ancillary)
      issues_.insert(kUnknownReferencedType);
    else if (!target || !accepts(target->kind))
      issues_.insert(kUnsupportedRelationship);
  }

  void check_all(const std::vector<AuthoredIdentity>& references, KindTest accepts) {
    for (const AuthoredIdentity& reference : references) check_relationship(reference, accepts);
  }

  void check_relationships(const AuthoredNode& node) {
    // Each known kind has one rule for what its references may name. For occurrences, position 0
    // is checked against the content kind and every later position as a mask.
    switch (node.kind) {
      case NodeKind::Composition: check_all(node.references, is_stack); break;
      case NodeKind::Stack: check_all(node.references, is_occurrence); break;
      case NodeKind::Occurrence:
        // The content, then the mask.
        for (std::size_t i = 0; i < node.references.size(); ++i)
          check_relationship(node.references[i], i == 0 ? content_test(node.content_kind) : is_coverage_source);
        break;
      case NodeKind::PaintSource:
      case NodeKind::ImageObject: check_all(node.references, is_image); break;
      case NodeKind::Output: check_all(node.references, is_composition); break;
      default: break;
    }
  }

  Status count_stack_slots(const AuthoredNode& node) {
    // An occurrence may fill only one slot, across all stacks and within one stack; a repeat is a
    // hard failure.
    if (node.kind != NodeKind::Stack) return {};
    for (const AuthoredIdentity& entry : node.references)
      if (!stack_slots_.insert(entry).second) return fail(kMultipleStackSlots);
    return {};
  }

  void count_editable_users(const AuthoredNode& node) {
    // Only compositions and occurrences count as editable users. A target counted twice, such as a
    // paint source named by two occurrences, later adds the shared-content issue.
    if (node.kind == NodeKind::Composition || node.kind == NodeKind::Occurrence)
      for (const AuthoredIdentity& target : node.references) ++editable_users_[target];
  }

  const AuthoredGraph& graph_;
  // The graph and root are held by reference, so they must outlive the check.
  const AuthoredIdentity& root_;
  TopologyLimits limits_;
  TopologyIssues issues_;
  std::uint64_t edges_ = 0;
  std::set<AuthoredIdentity> stack_slots_;
  std::map<AuthoredIdentity, std::uint64_t> editable_users_;
  DependencyMap dependencies_;
};

AuthoredNode node_of(NodeKind kind, std::vector<AuthoredIdentity> references) {
  AuthoredNode node;
  node.kind = kind;
  node.references = std::move(references);
  return node;
}

std::vector<AuthoredIdentity> present(const std::optional<AuthoredIdentity>& identity) {
  // An absent optional gives no reference, so the node carries none.
  if (!identity) return {};
  return {*identity};
}

}  // namespace

AuthoredNode composition_node(const AuthoredIdentity& result) { return node_of(NodeKind::Composition, {result}); }
AuthoredNode stack_node(std::vector<AuthoredIdentity> entries) {
  return node_of(NodeKind::Stack, std::move(entries));
}
AuthoredNode occurrence_node(ContentEdgeKind kind, const AuthoredIdentity& content,
                             const std::optional<AuthoredIdentity>& mask) {
  // The content goes first and the mask second, the order check_relationships reads them in.
  AuthoredNode node = node_of(NodeKind::Occurrence, {content});
  if (mask) node.references.push_back(*mask);
  node.content_kind = kind;
  return node;
}
AuthoredNode paint_source_node(const std::optional<AuthoredIdentity>& base) {
  return node_of(NodeKind::PaintSource, present(base));
}
AuthoredNode image_object_node(const AuthoredIdentity& image) { return node_of(NodeKind::ImageObject, {image}); }
AuthoredNode vector_object_node(const std::optional<AuthoredIdentity>& reference) {
  return node_of(NodeKind::VectorObject, present(reference));
}
AuthoredNode output_node(const AuthoredIdentity& source) { return node_of(NodeKind::Output, {source}); }
AuthoredNode leaf_node(NodeKind kind) { return node_of(kind, {}); }
AuthoredNode other_node(bool ancillary, std::vector<AuthoredIdentity> references) {
  AuthoredNode node = node_of(NodeKind::Other, std::move(references));
  node.ancillary = ancillary;
  return node;
}

TopologyVerdict validate_authored_topology(const AuthoredGraph& graph, const AuthoredIdentity& root,
                                           const TopologyLimits& limits) {
  // The check is built and run in one expression, so its references to graph and root stay valid
  // throughout.
  return TopologyCheck(graph, root, limits).run();
}

Status authored_dependency_order(const DependencyMap& dependencies, std::uint64_t max_depth) {
  // Every identity, keys and targets, numbered in ascending order.
  std::map<AuthoredIdentity, std::size_t> index;
  // Targets without an entry of their own are numbered too; emplace ignores repeats.
  for (const auto& [identity, targets] : dependencies) {
    index.emplace(identity, 0);
    for (const AuthoredIdentity& target : targets) index.emplace(target, 0);
  }
  std::size_t next = 0;
  // Numbering in map order gives each identity a dense index into the vectors below.
  for (auto& [identity, number] : index) number = next++;
  std::vector<std::vector<std::size_t>> edges(index.size());
  std::vector<std::uint64_t> in_degree(index.size(), 0);
  std::vector<std::uint64_t> depth(index.size(), 0);
  for (const auto& [identity, targets] : dependencies) {
    std::vector<std::size_t>& out = edges[index.at(identity)];
    // A target listed twice adds two edges and raises its in-degree twice; the queue pass removes
    // both, one edge at a time.
    for (const AuthoredIdentity& target : targets) {
      out.push_back(index.at(target));
      ++in_degree[out.back()];
    }
  }
  std::deque<std::pair<std::size_t, std::uint64_t>> queue;
  for (std::size_t i = 0; i < index.size(); ++i)
    if (in_degree[i] == 0) queue.emplace_back(i, 0);
  std::size_t processed = 0;
  while (!queue.empty()) {
    const auto [node, node_depth] = queue.front();
    queue.pop_front();
    // Depth is checked when a node leaves the queue, after all its predecessors have been
    // processed. With max_depth 2, a chain a to b to c to d fails at d, whose depth is 3.
    if (node_depth > max_depth) return fail(kDepthExceeded);
    ++processed;
    for (std::size_t target : edges[node]) {
      // Taking the maximum keeps the longest chain seen so far, so a node reached by paths of
      // length 1 and 3 gets depth 3.
      depth[target] = std::max(depth[target], node_depth + 1);
      if (--in_degree[target] == 0) queue.emplace_back(target, depth[target]);
    }
  }
  // Nodes on or behind a cycle never reach in-degree zero, so fewer than all are processed; a to b
  // to a leaves both unprocessed.
  if (processed < index.size()) return fail(kCyclicDependency);
  return {};
}

}  // namespace quib
