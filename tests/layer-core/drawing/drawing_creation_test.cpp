/*
 * Tests document owner numbering and new_effect_object. take_document_owner returns the
 * process-wide counter and advances it, and it refuses once the counter reaches the all-ones
 * value. OwnerCounterGuard restores the counter so later tests are unaffected. new_effect_object
 * keeps the program, fills one value per program parameter and sets a spatial reference by
 * program: millimetres for the paper generator, pixels for vignette, none for curves.
 */
#include <gtest/gtest.h>

#include <limits>

#include "layer-core/artwork/effect_object.h"
#include "layer-core/drawing/document_owner.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"

namespace quib::drawing_creation_test {
namespace {

constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

// Restores the process-wide counter after a test moved it.
class OwnerCounterGuard {
 public:
  // The counter is saved on construction and restored in the destructor, which also runs when an
  // ASSERT leaves the test early.
  OwnerCounterGuard() : saved_(peek_document_owner_counter()) {}
  ~OwnerCounterGuard() { set_document_owner_counter_for_test(saved_); }

 private:
  std::uint64_t saved_;
};

TEST(DocumentOwner, NumbersCountUpAndStopBeforeAllOnes) {
  OwnerCounterGuard guard;
  struct Case {
    std::uint64_t counter;
    std::optional<std::uint64_t> taken;
    std::uint64_t after;
  };
  // At kAllOnes - 1 a number is still handed out and the counter becomes kAllOnes. At kAllOnes the
  // call fails and the counter stays put, so the all-ones value itself is never handed out.
  const Case cases[] = {
      {1, 1, 2},
      {41, 41, 42},
      {kAllOnes - 1, kAllOnes - 1, kAllOnes},
      {kAllOnes, std::nullopt, kAllOnes},
  };
  for (const Case& c : cases) {
    set_document_owner_counter_for_test(c.counter);
    auto taken = take_document_owner();
    if (c.taken) {
      ASSERT_TRUE(taken) << c.counter;
      EXPECT_EQ(*taken, *c.taken);
    } else {
      ASSERT_FALSE(taken) << c.counter;
      EXPECT_EQ(drawing_error_text(taken.error()), "Document owner exhausted");
    }
    EXPECT_EQ(peek_document_owner_counter(), c.after) << c.counter;
  }
}

const EffectProgramRef& builtin_program(std::string_view id) {
  const EffectDefinition* definition = find_catalog_entry(builtin_filter_catalog(), id);
  EXPECT_NE(definition, nullptr) << id;
  return definition->program;
}

TEST(NewEffectObject, PaperIsMeasuredInMillimetresOtherProgramsInPixels) {
  constexpr double k = 11.811023622047244;
  struct Case {
    std::string_view id;
    std::uint32_t width, height;
    std::optional<SpatialReference> spatial;
  };
  // Paper sizes are pixels divided by k: 3000 / k = 254.0 and 2000 / k = 169.33, and 1 / k =
  // 0.0847. The affine scales by k to return to pixels. Vignette keeps the pixel size with a
  // default affine, and curves gets no reference.
  const Case cases[] = {
      {"paper", 3000, 2000, SpatialReference{ImageAffine{k, 0, 0, k, 0, 0}, 254.0, 169.33333333333331}},
      {"paper", 1, 1, SpatialReference{ImageAffine{k, 0, 0, k, 0, 0}, 0.08466666666666667, 0.08466666666666667}},
      {"paper", 131072, 131072, SpatialReference{ImageAffine{k, 0, 0, k, 0, 0}, 131072 / k, 131072 / k}},
      {"vignette", 640, 480, SpatialReference{ImageAffine{}, 640.0, 480.0}},
      {"curves", 640, 480, std::nullopt},
  };
  for (const Case& c : cases) {
    const EffectProgramRef& program = builtin_program(c.id);
    const EffectObject object = new_effect_object(effect_with_defaults(program), c.width, c.height);
    EXPECT_EQ(object.program, program) << c.id;
    EXPECT_EQ(object.values.size(), program->parameters.size()) << c.id;
    EXPECT_EQ(object.spatial, c.spatial) << c.id << " " << c.width;
  }
  // The test's k must equal the library's pixels-per-millimetre constant exactly.
  EXPECT_EQ(kPaperPixelsPerMillimetre, k);
}

TEST(NewEffectObject, OnlyAGeneratorNamedPaperIsTheDefaultPaper) {
  EffectProgram program = *builtin_program("paper");
  EXPECT_TRUE(is_default_paper(program));
  // The same paper program stops qualifying once its kind is changed to Adjustment, and vignette
  // never qualifies.
  program.kind = EffectKind::Adjustment;
  EXPECT_FALSE(is_default_paper(program));
  program = *builtin_program("vignette");
  EXPECT_FALSE(is_default_paper(program));
}

}  // namespace
}  // namespace quib::drawing_creation_test
