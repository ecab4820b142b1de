/*
 * Checks import_limits_from_arguments and check_dimensions against case tables, each case run
 * under SCOPED_TRACE so that a failure names its inputs.
 */
#include "layer-photo/photo/import_limits.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib::import_limits_test {
namespace {

TEST(ImportLimits, DerivesBudgetsWithIntegerDivision) {
  struct Case {
    PhotoDecoderArguments arguments;
    std::uint64_t decoded, codec;
  };
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  // The expected values follow the decoded budget being the smaller of the first argument and an
  // eighth of the second, and the codec budget a third of the second, all rounded down: 800 gives
  // min(1000, 100) = 100 and 266, and 7 gives 0 and 2.
  for (const Case& c : std::vector<Case>{
           {{1000, 800, 4096}, 100, 266},
           {{50, 800, 4096}, 50, 266},
           {{1000, 7, 1}, 0, 2},
           {{kMax, kMax, 1}, kMax / 8, kMax / 3},
           {{0, kMax, 1}, 0, kMax / 3},
       }) {
    SCOPED_TRACE(::testing::Message() << c.arguments.max_decoded_bytes << " " << c.arguments.codec_memory_budget);
    ImportLimits limits = import_limits_from_arguments(c.arguments);
    EXPECT_EQ(limits.decoded_budget, c.decoded);
    EXPECT_EQ(limits.codec_budget, c.codec);
    EXPECT_EQ(limits.max_dimension, c.arguments.max_dimension);
  }
}

TEST(CheckDimensions, UsesTheSmallerOfTheLimitAnd131072) {
  struct Case {
    std::uint32_t max_dimension, width, height;
    bool passes;
  };
  // A side passes only when it lies between 1 and the smaller of max_dimension and 131072, so a
  // max_dimension of 0 refuses even 1 × 1, and a zero side always fails.
  for (const Case& c : std::vector<Case>{
           {4294967295u, 131072, 1, true},
           {4294967295u, 131073, 1, false},
           {4294967295u, 1, 131073, false},
           {0, 1, 1, false},
           {100, 100, 100, true},
           {100, 101, 1, false},
           {100, 0, 10, false},
           {100, 10, 0, false},
       }) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " within " << c.max_dimension);
    ImportLimits limits{.decoded_budget = 0, .codec_budget = 0, .max_dimension = c.max_dimension};
    Status checked = check_dimensions(limits, c.width, c.height);
    EXPECT_EQ(checked.has_value(), c.passes) << c.width << "x" << c.height << " / " << c.max_dimension;
    if (!c.passes) {
      EXPECT_EQ(checked.error(), "This image exceeds the dimension limit");
    }
  }
}

}  // namespace
}  // namespace quib::import_limits_test
