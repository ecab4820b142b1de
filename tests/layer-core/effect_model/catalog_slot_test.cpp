/*
 * Covers `CatalogSlot`, which builds its value on the first `get` and hands out a reference to
 * that stored value from then on. Threads calling together all wait for that single build. A build
 * that asks for its own slot ends the process with an internal error naming the slot. The texture
 * catalogue is held in such a slot, so a texture value read during that build ends the process the
 * same way. Calling `texture_catalog()` with no catalogue installed also ends the process.
 */
#include "layer-core/effect_model/catalog_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "layer-core/effect_model/texture_catalog.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::catalog_slot_test {
namespace {

TEST(CatalogSlot, BuildsOnceOnFirstUse) {
  CatalogSlot<int> slot("a test catalogue");
  int builds = 0;
  // The second builder never runs: the same stored value is returned.
  const int& first = slot.get([&] { return ++builds; });
  const int& second = slot.get([&] { return ++builds; });
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(builds, 1);
}

TEST(CatalogSlot, ThreadsAskingTogetherWaitForTheOneBuild) {
  CatalogSlot<std::vector<int>> slot("a test catalogue");
  std::atomic<int> builds = 0;
  std::vector<const std::vector<int>*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      // The sleep keeps the first build in progress while other threads arrive, so they must wait
      // for it rather than build again.
      seen[i] = &slot.get([&] {
        ++builds;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::vector<int>{1, 2, 3};
      });
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(builds.load(), 1);
  for (const std::vector<int>* catalogue : seen) EXPECT_EQ(catalogue, seen[0]);
}

TEST(CatalogSlotDeathTest, ABuildAskingForItsOwnSlotStopsTheProcess) {
  // The threadsafe style runs the death statement in a freshly started process, which suits a
  // binary that has already started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        static CatalogSlot<int> slot("the looping catalogue");
        slot.get([] { return slot.get([] { return 1; }) + 1; });
      },
      "internal error: the looping catalogue was asked for while it is being built");
}

// A texture catalogue whose build reads a texture value resolves that value against the
// catalogue being built.
class LoopingTextureCatalog final : public TextureCatalog {
 public:
  // Reading a texture value looks up the installed catalogue, so this constructor asks for the
  // catalogue while it is still being built.
  LoopingTextureCatalog() { (void)testing::value_of(R"({"kind":"texture","value":{"program":"drawing"}})"); }
  const EffectProgramRef* find_program(std::string_view) const override { return nullptr; }
};

const TextureCatalog& looping_catalog() {
  static CatalogSlot<LoopingTextureCatalog> slot("the texture catalogue");
  return slot.get([] { return LoopingTextureCatalog(); });
}

TEST(CatalogSlotDeathTest, ATextureValueReadWhileItsCatalogueIsBuiltStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // `looping_catalog` builds a `LoopingTextureCatalog`, whose constructor reads a texture and so
  // calls `looping_catalog` again inside its own build.
  EXPECT_DEATH(
      {
        install_texture_catalog(looping_catalog);
        looping_catalog();
      },
      "internal error: the texture catalogue was asked for while it is being built");
  // With no catalogue installed, asking for it ends the process instead of returning nothing.
  EXPECT_DEATH(
      {
        install_texture_catalog(nullptr);
        texture_catalog();
      },
      "internal error: no texture catalogue is installed");
}

}  // namespace
}  // namespace quib::catalog_slot_test
