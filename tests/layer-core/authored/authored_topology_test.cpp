/*
 * Tests validate_authored_topology and authored_dependency_order on hand-built AuthoredGraphs.
 * Each case starts from a new artwork's graph, applies one change and compares the verdict as
 * text. A defect ends the check with a single error. A valid verdict may list issues, each named
 * once, in the order the validator gives them. Some cases fix which of two defects is reported:
 * the object limit comes before anything else, even a missing root, and the edge limit comes
 * before a dangling reference. Dependency depth counts from zero, and 128 is the deepest allowed.
 */
#include "layer-core/authored/authored_topology.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quib::authored_topology_test {
namespace {

// Identities numbered big-endian, so that their order is the order of the numbers.
AuthoredIdentity id(std::uint32_t number) {
  AuthoredIdentity made;
  // Byte 0 takes the top 8 bits; for example id(258) begins 00 00 01 02, followed by twelve zero
  // bytes.
  for (int i = 0; i < 4; ++i) made.bytes[i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
  return made;
}

// Numbers 1 to 3 belong to the new artwork's nodes; cases use 9 and up for the nodes they add.
const AuthoredIdentity kComposition = id(1);
const AuthoredIdentity kStack = id(2);
const AuthoredIdentity kOutput = id(3);

// The graph of a new artwork: a composition, its empty stack and the default output.
AuthoredGraph new_artwork_graph() {
  AuthoredGraph graph;
  // The composition points at the stack, the output at the composition, and the stack starts
  // empty.
  graph.nodes[kComposition] = composition_node(kStack);
  graph.nodes[kStack] = stack_node({});
  graph.nodes[kOutput] = output_node(kComposition);
  graph.outputs = {kOutput};
  graph.default_output = kOutput;
  return graph;
}

// A paint layer: occurrence `occurrence` showing paint source `paint`, listed in the root stack.
void add_paint_layer(AuthoredGraph& graph, std::uint32_t occurrence, std::uint32_t paint) {
  // No mask is given here; the third argument is where "a masked image base" puts its coverage
  // source.
  graph.nodes[id(occurrence)] = occurrence_node(ContentEdgeKind::Paint, id(paint), std::nullopt);
  graph.nodes[id(paint)] = paint_source_node(std::nullopt);
  // Appending the occurrence to the root stack's references gives it a stack slot.
  graph.nodes[kStack].references.push_back(id(occurrence));
}

std::string verdict_text(const TopologyVerdict& verdict) {
  // A defect prints as "defect: " plus its error; a valid verdict prints "valid" followed by its
  // issues, each after "; ".
  if (!verdict) return "defect: " + verdict.error();
  std::string text = "valid";
  for (const std::string& issue : *verdict) text += "; " + issue;
  return text;
}

struct Case {
  const char* name;
  std::function<void(AuthoredGraph&)> change;
  std::string expected;
  // By default the root is kComposition and the limits are kTopologyLimits; cases override them
  // positionally.
  AuthoredIdentity root = kComposition;
  TopologyLimits limits = kTopologyLimits;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Each case gets a fresh graph, so no change leaks into the next case.
    AuthoredGraph graph = new_artwork_graph();
    c.change(graph);
    EXPECT_EQ(verdict_text(validate_authored_topology(graph, c.root, c.limits)), c.expected) << c.name;
  }
}

TEST(AuthoredTopology, EachDefectEndsTheCheck) {
  // The edge-limit case lowers the edge limit to 3 while the graph has five references
  // (composition to stack, output to composition, stack to three missing nodes), so the limit
  // fires before the dangling targets are reached. The root-not-a-node case changes only the root,
  // to id(99).
  run_cases({
      {"a node identity that is also a resource", [](AuthoredGraph& g) { g.resources.insert(kStack); },
       "defect: Duplicate authored identity"},
      {"root not a node", [](AuthoredGraph&) {}, "defect: Missing authored root", id(99)},
      {"ancillary root", [](AuthoredGraph& g) { g.nodes[id(9)] = other_node(true, {}); },
       "defect: Ancillary authored root", id(9)},
      {"default output without outputs", [](AuthoredGraph& g) { g.outputs.clear(); },
       "defect: Invalid default output"},
      {"outputs without default output", [](AuthoredGraph& g) { g.default_output.reset(); },
       "defect: Invalid default output"},
      {"default output not listed", [](AuthoredGraph& g) { g.default_output = kStack; },
       "defect: Invalid default output"},
      {"an output listed twice", [](AuthoredGraph& g) { g.outputs.push_back(kOutput); }, "defect: Duplicate output"},
      {"an output that is no node",
       [](AuthoredGraph& g) {
         // The default output moves along with the list, so the default-output check passes and
         // the missing node is what fails.
         g.outputs = {id(50)};
         g.default_output = id(50);
       },
       "defect: Missing output"},
      {"an ancillary output",
       [](AuthoredGraph& g) {
         // other_node(true, ...) marks the node as ancillary; here it is listed as a second
         // output.
         g.nodes[id(50)] = other_node(true, {});
         g.outputs.push_back(id(50));
       },
       "defect: Ancillary output"},
      {"edges over the limit before a dangling reference",
       [](AuthoredGraph& g) { g.nodes[kStack] = stack_node({id(60), id(61), id(62)}); },
       "defect: Authored edge limit exceeded", kComposition, TopologyLimits{65536, 3, 128}},
      {"a dependency on ancillary data",
       [](AuthoredGraph& g) {
         // The composition's result now points at an ancillary node.
         g.nodes[id(9)] = other_node(true, {});
         g.nodes[kComposition] = composition_node(id(9));
       },
       "defect: Artwork depends on ancillary data"},
      {"ancillary data may depend on ancillary data",
       [](AuthoredGraph& g) {
         // Node 10 depends on ancillary node 9, and no artwork node depends on either, so the
         // graph stays valid.
         g.nodes[id(9)] = other_node(true, {});
         g.nodes[id(10)] = other_node(true, {id(9)});
       },
       "valid"},
      {"a dangling reference", [](AuthoredGraph& g) { g.nodes[kStack] = stack_node({id(70)}); },
       "defect: Dangling authored reference"},
      {"one stack lists an occurrence twice",
       [](AuthoredGraph& g) {
         // The same occurrence appears twice in one stack.
         add_paint_layer(g, 10, 11);
         g.nodes[kStack].references.push_back(id(10));
       },
       "defect: Occurrence belongs to multiple stack slots"},
      {"two stacks share an occurrence",
       [](AuthoredGraph& g) {
         // Stack 20 lists occurrence 10 and is reached through group occurrence 21 in the root
         // stack, so occurrence 10 sits in two stacks.
         add_paint_layer(g, 10, 11);
         g.nodes[id(20)] = stack_node({id(10)});
         g.nodes[id(21)] = occurrence_node(ContentEdgeKind::Stack, id(20), std::nullopt);
         g.nodes[kStack].references.push_back(id(21));
       },
       "defect: Occurrence belongs to multiple stack slots"},
      {"a stack that holds itself through its occurrence",
       [](AuthoredGraph& g) {
         // Occurrence 10 shows the root stack and is itself listed in it, giving the loop stack →
         // occurrence → stack.
         g.nodes[id(10)] = occurrence_node(ContentEdgeKind::Stack, kStack, std::nullopt);
         g.nodes[kStack].references.push_back(id(10));
       },
       "defect: Cyclic authored dependency"},
  });
}

TEST(AuthoredTopology, IssuesLeaveTheArtworkValid) {
  run_cases({
      {"a new artwork", [](AuthoredGraph&) {}, "valid"},
      {"a paint layer with a masked image base",
       [](AuthoredGraph& g) {
         // Paint source 11 is re-made with image 12 as its base, and occurrence 10 with coverage
         // source 13 as its mask.
         add_paint_layer(g, 10, 11);
         g.nodes[id(11)] = paint_source_node(id(12));
         g.nodes[id(12)] = leaf_node(NodeKind::Image);
         g.nodes[id(13)] = leaf_node(NodeKind::CoverageSource);
         g.nodes[id(10)] = occurrence_node(ContentEdgeKind::Paint, id(11), id(13));
       },
       "valid"},
      {"a root of another kind", [](AuthoredGraph&) {},
       "valid; Output has an independent composition; Unsupported authored root", kStack},
      {"an output of another kind",
       [](AuthoredGraph& g) {
         // A Guides leaf listed as an output brings two issues, one about the inventory and one
         // about the output's type.
         g.nodes[id(40)] = leaf_node(NodeKind::Guides);
         g.outputs.push_back(id(40));
       },
       "valid; Unsupported composition or output inventory; Unsupported output type"},
      {"a reference to an unknown record",
       [](AuthoredGraph& g) {
         // A non-ancillary record of unknown type, referenced from the composition, is named both
         // as an unknown type and as an unknown referenced type.
         g.nodes[id(40)] = other_node(false, {});
         g.nodes[kComposition] = composition_node(id(40));
       },
       "valid; Unknown authored type; Unknown referenced type"},
      {"paint content that is an image",
       [](AuthoredGraph& g) {
         // A paint occurrence that points at an image instead of a paint source is an issue, not a
         // defect.
         g.nodes[id(12)] = leaf_node(NodeKind::Image);
         g.nodes[id(10)] = occurrence_node(ContentEdgeKind::Paint, id(12), std::nullopt);
         g.nodes[kStack].references.push_back(id(10));
       },
       "valid; Unsupported authored relationship"},
      {"a reference to a resource is no relationship",
       [](AuthoredGraph& g) {
         // Node 81 references resource 80, which is no node, yet this gives an issue rather than a
         // dangling-reference defect.
         g.resources.insert(id(80));
         g.nodes[id(81)] = image_object_node(id(80));
       },
       "valid; Unsupported authored relationship"},
      {"two layers show one paint source",
       [](AuthoredGraph& g) {
         // Occurrences 10 and 12 both show paint source 11.
         add_paint_layer(g, 10, 11);
         add_paint_layer(g, 12, 11);
       },
       "valid; Shared editable content"},
      {"a stack that is a result and a group",
       [](AuthoredGraph& g) {
         // Stack 30 is both the result of composition 31 and the content of group 32.
         g.nodes[id(30)] = stack_node({});
         g.nodes[id(31)] = composition_node(id(30));
         g.nodes[id(32)] = occurrence_node(ContentEdgeKind::Stack, id(30), std::nullopt);
         g.nodes[kStack].references.push_back(id(32));
       },
       "valid; Shared editable content; Unsupported composition or output inventory"},
      {"no outputs at all",
       [](AuthoredGraph& g) {
         // Removing the only output altogether is valid, with an inventory issue.
         g.nodes.erase(kOutput);
         g.outputs.clear();
         g.default_output.reset();
       },
       "valid; Unsupported composition or output inventory"},
      {"a second output of a second composition",
       [](AuthoredGraph& g) {
         // A second composition with its own stack and output.
         g.nodes[id(30)] = stack_node({});
         g.nodes[id(31)] = composition_node(id(30));
         g.nodes[id(32)] = output_node(id(31));
         g.outputs.push_back(id(32));
       },
       "valid; Output has an independent composition; Unsupported composition or output inventory"},
      {"several problems, each named once",
       [](AuthoredGraph& g) {
         // Three occurrences share source 11, and two unknown records exist, one of them shown
         // through occurrence 42; each issue is still named only once.
         add_paint_layer(g, 10, 11);
         add_paint_layer(g, 12, 11);
         add_paint_layer(g, 14, 11);
         g.nodes[id(40)] = other_node(false, {});
         g.nodes[id(41)] = other_node(false, {});
         g.nodes[id(42)] = occurrence_node(ContentEdgeKind::Selection, id(40), std::nullopt);
         g.nodes[kStack].references.push_back(id(42));
       },
       "valid; Shared editable content; Unknown authored type; Unknown referenced type"},
  });
}

TEST(AuthoredTopology, ObjectLimitComesBeforeEverythingElse) {
  // 65536 nodes pass and 65537 are refused, so the object limit includes 65536.
  for (std::uint32_t count : {65536u, 65537u}) {
    AuthoredGraph graph = new_artwork_graph();
    // Image leaves from id(100) upward are added until the node count reaches count; the artwork's
    // three nodes count towards it.
    for (std::uint32_t n = 100; graph.nodes.size() < count; ++n) graph.nodes[id(n)] = leaf_node(NodeKind::Image);
    EXPECT_EQ(verdict_text(validate_authored_topology(graph, kComposition, kTopologyLimits)),
              count == 65536 ? "valid" : "defect: Authored object limit exceeded");
    // With a missing root the object limit still speaks first.
    if (count == 65537) {
      // id(1u << 31) is no node, yet the object limit is reported instead of the missing root.
      EXPECT_EQ(verdict_text(validate_authored_topology(graph, id(1u << 31), kTopologyLimits)),
                "defect: Authored object limit exceeded");
    }
  }
}

TEST(AuthoredTopology, DependencyDepthFromZeroTo128) {
  for (std::uint32_t deepest : {128u, 129u}) {
    DependencyMap chain;
    // The chain runs id(1) → id(2) → … → id(deepest + 1); at limit 128, 128 links pass and 129
    // fail.
    for (std::uint32_t n = 0; n < deepest; ++n) chain[id(n + 1)] = {id(n + 2)};
    EXPECT_EQ(authored_dependency_order(chain, 128) ? std::string("ok") : authored_dependency_order(chain, 128).error(),
              deepest == 128 ? "ok" : "Authored dependency depth exceeded");
  }
  // Nested groups: every group adds two levels (an occurrence and its stack).
  for (std::uint32_t groups : {62u, 63u}) {
    // Using the depth formula for the paint source, 62 groups give 3 + 124 = 127, within 128,
    // while 63 groups give 129, past it.
    AuthoredGraph graph = new_artwork_graph();
    AuthoredIdentity stack = kStack;
    // Each level adds occurrence 1000 + 2·level to the current stack, showing the new stack 1001 +
    // 2·level, which then becomes the current stack.
    for (std::uint32_t level = 0; level < groups; ++level) {
      AuthoredIdentity occurrence = id(1000 + 2 * level);
      AuthoredIdentity inner = id(1001 + 2 * level);
      graph.nodes[occurrence] = occurrence_node(ContentEdgeKind::Stack, inner, std::nullopt);
      graph.nodes[inner] = stack_node({});
      graph.nodes[stack].references.push_back(occurrence);
      stack = inner;
    }
    // A paint layer in the innermost group; its paint source is the deepest node.
    graph.nodes[id(9000)] = occurrence_node(ContentEdgeKind::Paint, id(9001), std::nullopt);
    graph.nodes[id(9001)] = paint_source_node(std::nullopt);
    graph.nodes[stack].references.push_back(id(9000));
    // Depth of the paint source: 3 + 2 × groups.
    EXPECT_EQ(verdict_text(validate_authored_topology(graph, kComposition, kTopologyLimits)),
              groups == 62 ? "valid" : "defect: Authored dependency depth exceeded");
  }
}

TEST(AuthoredTopology, CyclesAreFoundWhereNothingStarts) {
  // Every node has an incoming edge, so no walk has a natural start, and the cycle must still be
  // found.
  DependencyMap ring = {{id(1), {id(2)}}, {id(2), {id(3)}}, {id(3), {id(1)}}};
  EXPECT_EQ(authored_dependency_order(ring, 128).error(), "Cyclic authored dependency");
  // id(1) leads into the loop between 2 and 3.
  DependencyMap tail = {{id(1), {id(2)}}, {id(2), {id(3)}}, {id(3), {id(2)}}};
  EXPECT_EQ(authored_dependency_order(tail, 128).error(), "Cyclic authored dependency");
  // A target that is no key is walked like any other identity.
  DependencyMap open = {{id(1), {id(5), id(6)}}, {id(2), {id(5)}}};
  EXPECT_TRUE(authored_dependency_order(open, 128));
}

}  // namespace
}  // namespace quib::authored_topology_test
