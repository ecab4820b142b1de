/*
 * Tests check_vector_chunks and vector_content_eq. The check reads the chunk summaries in order.
 * Each summary gives a net depth change and the lowest depth reached relative to the chunk's
 * start; the running depth must never fall below zero and must end at zero. Unknown containers may
 * open only at the top level, and item identities must not repeat across chunks. Balance is judged
 * before decode errors, and the verdict is computed once and then kept in the content.
 */
#include "layer-core/artwork/vector_content.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quib::vector_content_test {
namespace {

// A chunk with only its summary set. Each id becomes an identity whose second part is 0, and the
// item count equals the number of ids.
std::shared_ptr<const VectorChunk> chunk(std::int64_t change, std::int64_t lowest, std::vector<std::uint64_t> ids = {},
                                         bool opens_unknown = false, std::int64_t unknown_depth = 0) {
  auto made = std::make_shared<VectorChunk>();
  made->summary.depth_change = change;
  made->summary.lowest_depth = lowest;
  made->summary.opens_unknown = opens_unknown;
  made->summary.unknown_depth = unknown_depth;
  made->summary.item_count = ids.size();
  for (std::uint64_t id : ids) made->summary.item_identities.push_back({id, 0});
  return made;
}

std::shared_ptr<const VectorChunk> failed_chunk(std::string error) {
  auto made = std::make_shared<VectorChunk>();
  made->summary.decode_error = std::move(error);
  return made;
}

std::string verdict(std::vector<std::shared_ptr<const VectorChunk>> chunks) {
  // A counter of 0 and an empty second argument, so only the chunks affect the check.
  VectorContent content(std::move(chunks), {}, 0);
  const Status& checked = check_vector_chunks(content);
  return checked ? "ok" : checked.error();
}

TEST(VectorChunks, ContainersBalanceAcrossChunks) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<const VectorChunk>> chunks;
    const char* expected;
  };
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  // Trace: chunk(2, 0) then chunk(-2, -2) reaches 2 - 2 = 0, so it is accepted; in the reverse
  // order the first chunk already reaches -2 and is refused. An unknown container at relative
  // depth 0 after chunk(1, 0) sits at depth 1 and is refused; at relative depth -1 it sits at 0
  // and is accepted. kMost + kMost overflows and counts as unbalanced. A decode error in an
  // earlier chunk is reported before a duplicate found in a later one.
  for (const Case& c : std::vector<Case>{
           {"no chunk", {}, "ok"},
           {"two containers opened and closed in one chunk", {chunk(0, 0)}, "ok"},
           {"opened in one chunk, closed in the next", {chunk(2, 0), chunk(-2, -2)}, "ok"},
           {"closed before they are opened", {chunk(-2, -2), chunk(2, 0)}, "Unbalanced end marker"},
           {"one container left open", {chunk(2, 0), chunk(-1, -1)}, "Unbalanced end marker"},
           {"an unknown container at the top level", {chunk(1, 0, {}, true, 0), chunk(-1, -1)}, "ok"},
           {"an unknown container inside another", {chunk(1, 0), chunk(0, 0, {}, true, 0), chunk(-1, -1)},
            "Contents of unknown containers stay uninterpreted"},
           {"an unknown container opened after a close", {chunk(1, 0), chunk(-1, -1, {}, true, -1)}, "ok"},
           {"depths beyond 64 bits", {chunk(kMost, 0), chunk(kMost, 0)}, "Unbalanced end marker"},
           {"one id in two chunks", {chunk(0, 0, {1, 2}), chunk(0, 0, {3, 2})}, "Duplicate item identity"},
           {"distinct ids", {chunk(0, 0, {1, 2}), chunk(0, 0, {3, 4})}, "ok"},
           {"a decode error before a later duplicate", {chunk(0, 0, {1}), failed_chunk("Truncated vector item"),
                                                         chunk(0, 0, {1})},
            "Truncated vector item"},
           {"balance before decode errors", {failed_chunk("Truncated vector item"), chunk(1, 0)},
            "Unbalanced end marker"},
       }) {
    // The case name is streamed, so a failing case identifies itself.
    EXPECT_EQ(verdict(c.chunks), c.expected) << c.name;
  }
}

TEST(VectorChunks, VerdictIsKeptWithTheContent) {
  VectorContent content({chunk(0, 0, {7}), chunk(0, 0, {7})}, {}, 3);
  const Status& first = check_vector_chunks(content);
  EXPECT_EQ(first.error(), "Duplicate item identity");
  // The second call returns the same Status object by address, so the verdict is stored, not
  // recomputed.
  EXPECT_EQ(&check_vector_chunks(content), &first);
}

TEST(VectorChunks, ContentEqualityByCounterSlotsAndChunks) {
  auto item_chunk = [](float x) {
    auto made = std::make_shared<VectorChunk>();
    PathSet paths;
    paths.contours.push_back(PathContour{{{PathPoint{x, 1, 0, 0, 0, 0, 2}}}, 1, 0});
    AuthoredVectorItem item;
    item.id = 5;
    item.paths = std::make_shared<const PathSet>(std::move(paths));
    made->items = std::make_shared<const std::vector<VectorItem>>(std::vector<VectorItem>{item, EmptyVectorItem{}});
    return made;
  };
  // Equality covers the counter and the chunk contents: a moved x or a counter of 3 makes the
  // contents unequal.
  VectorContent a({item_chunk(1.5f)}, {}, 2);
  VectorContent b({item_chunk(1.5f)}, {}, 2);
  VectorContent moved({item_chunk(2.5f)}, {}, 2);
  VectorContent counted({item_chunk(1.5f)}, {}, 3);
  // A NaN coordinate is equal when both sides hold the same chunk pointer (unnumbered against
  // itself, or against twin). A separately built NaN chunk is not equal, so pointer identity
  // settles chunk equality before values are compared.
  VectorContent unnumbered({item_chunk(std::numeric_limits<float>::quiet_NaN())}, {}, 2);
  EXPECT_TRUE(vector_content_eq(a, b));
  EXPECT_FALSE(vector_content_eq(a, moved));
  EXPECT_FALSE(vector_content_eq(a, counted));
  EXPECT_TRUE(vector_content_eq(unnumbered, unnumbered));
  VectorContent twin({unnumbered.chunks()[0]}, {}, 2);
  EXPECT_TRUE(vector_content_eq(unnumbered, twin));
  VectorContent copy({item_chunk(std::numeric_limits<float>::quiet_NaN())}, {}, 2);
  EXPECT_FALSE(vector_content_eq(unnumbered, copy));
}

}  // namespace
}  // namespace quib::vector_content_test
