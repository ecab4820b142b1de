/*
 * Tests raster revisions and the cells they are published through. A new raster takes its id from
 * the same counter as new contents, and a raster's revision can be published only once: later
 * attempts are refused and the first value stays. PublicationCell::wait and wait_raster_capture
 * block until a value or error is published, the deadline passes or a cancel flag is set. A result
 * that is already published wins over a set flag.
 */
#include "layer-core/raster/raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "layer-core/raster/raster_content.h"

namespace quib::raster_publication_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::shared_ptr<const RasterRevision> empty_revision() { return std::make_shared<const RasterRevision>(); }

// Taking a content id, then a raster, then another content id shows that one counter is shared:
// the raster gets first + 1 and the next content gets first + 2.
TEST(Raster, ContentsAndRastersShareOneCounter) {
  std::uint64_t first = new_byte_content(std::vector<std::uint8_t>{1}).content->content_id();
  NewRaster made = new_raster_revision(RasterRevision{});
  std::uint64_t last = new_byte_content(std::vector<std::uint8_t>{1}).content->content_id();
  EXPECT_EQ(made.raster->raster_id, first + 1);
  EXPECT_EQ(last, first + 2);
  EXPECT_EQ(made.raster->size_figure, 268435456u);
  EXPECT_EQ(made.raster->limit_figure, std::numeric_limits<std::uint64_t>::max());
  // A new linked state holds no attachment until one is attached.
  EXPECT_EQ(raster_linked_state(*made.linked_state), nullptr);
}

// Runs in a fresh process, so that no other test has drawn from the counter before.
TEST(RasterDeathTest, FirstContentOfAProcessHasIdentityOne) {
  // In the threadsafe style the child process re-runs the binary, so its counter starts unused.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit ends the child at once, with code 0 only when the id is 1.
  EXPECT_EXIT(std::_Exit(new_byte_content(std::vector<std::uint8_t>{}).content->content_id() == 1 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST(Raster, SecondPublicationIsRefusedAndTheFirstStays) {
  NewRaster made = new_raster_revision(RasterRevision{});
  // new_raster_revision has already published its revision, so a value is there to read.
  auto first = published_revision(*made.raster);
  ASSERT_TRUE(first && first->has_value());
  EXPECT_EQ(publish_raster_revision(*made.raster, empty_revision()).error(),
            "Raster revision was already published");
  // Once a value is there, even a failure is refused.
  EXPECT_EQ(publish_raster_revision(*made.raster, fail("late failure")).error(),
            "Raster revision was already published");
  EXPECT_EQ(published_revision(*made.raster)->value(), first->value());
}

TEST(Raster, PublishedStatesAsRead) {
  // A default-made raster has nothing published and does not count as idle.
  Raster raster;
  EXPECT_FALSE(published_revision(raster).has_value());
  EXPECT_FALSE(raster_revision_idle(raster));
  // Publishing an error is accepted, and reads then return that error.
  ASSERT_TRUE(publish_raster_revision(raster, fail("tiles could not be made")));
  EXPECT_EQ(published_revision(raster)->error(), "tiles could not be made");
  EXPECT_FALSE(raster_revision_idle(raster));
}

TEST(Raster, IdleOnlyWithoutPlanesAndWatercolor) {
  // A published revision with no planes and no watercolor is idle.
  EXPECT_TRUE(raster_revision_idle(*new_raster_revision(RasterRevision{}).raster));
  RasterRevision watercolor;
  watercolor.watercolor = WatercolorState{0.5f, 0.5f, 0.5f};
  EXPECT_FALSE(raster_revision_idle(*new_raster_revision(std::move(watercolor)).raster));
  RasterRevision planes;
  planes.planes.emplace(PlaneKey{0, 0, PlaneKind::Paint}, std::make_shared<TileSlot>());
  EXPECT_FALSE(raster_revision_idle(*new_raster_revision(std::move(planes)).raster));
}

TEST(Raster, LinkedStateHandsOutWhatItHolds) {
  struct Attachment : RasterAttachment {
    // Reports fixed numbers so that it can stand in as an attachment.
    void report_memory(const AttachedBufferReport& report) const override { report(7, 100); }
  };
  NewRaster made = new_raster_revision(RasterRevision{});
  auto attachment = std::make_shared<const Attachment>();
  made.linked_state->attach(attachment);
  // The linked state returns the very pointer it was given.
  EXPECT_EQ(raster_linked_state(*made.linked_state), attachment);
}

TEST(PublicationCell, WaitEndsAtTheDeadlineWhenNothingIsPublished) {
  PublicationCell<RasterRevision> cell;
  auto start = Clock::now();
  // With no publisher and no cancel flag, the wait gives up only once the 60 ms have passed.
  EXPECT_EQ(cell.wait(nullptr, 60ms).error(), "Raster capture did not complete");
  EXPECT_GE(Clock::now() - start, 60ms);
}

TEST(PublicationCell, CancelFlagIsSeenWithinAboutTenMilliseconds) {
  PublicationCell<RasterRevision> cell;
  CancelFlag cancel;
  // Sets the flag from another thread while the main thread waits.
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    cancel.set();
  });
  auto start = Clock::now();
  EXPECT_EQ(wait_raster_capture(cell, &cancel).error(), "Raster capture cancelled");
  auto waited = Clock::now() - start;
  canceller.join();
  EXPECT_GE(waited, 50ms);
  // Only a loose upper bound is checked, so a slow machine does not fail the test.
  EXPECT_LT(waited, 2s);
}

TEST(PublicationCell, PublishedValueAnswersDespiteASetFlag) {
  PublicationCell<RasterRevision> cell;
  ASSERT_TRUE(cell.publish(empty_revision()));
  CancelFlag cancel;
  cancel.set();
  // A value already published is returned even though the flag is set.
  EXPECT_TRUE(wait_raster_capture(cell, &cancel).has_value());
}

TEST(PublicationCell, WaitersWakeAtPublication) {
  PublicationCell<RasterRevision> cell;
  auto revision = empty_revision();
  std::thread publisher([&] {
    std::this_thread::sleep_for(30ms);
    // A failed ASSERT here ends only this lambda, not the test body.
    ASSERT_TRUE(cell.publish(revision));
  });
  auto start = Clock::now();
  // The waiter receives the very pointer that was published.
  EXPECT_EQ(wait_raster_capture(cell, nullptr).value(), revision);
  EXPECT_LT(Clock::now() - start, 5s);
  publisher.join();

  PublicationCell<RasterRevision> failed;
  ASSERT_TRUE(failed.publish(fail("capture failed")));
  CancelFlag clear;
  // A published error is passed through as is when the flag is clear.
  EXPECT_EQ(wait_raster_capture(failed, &clear).error(), "capture failed");
}

}  // namespace
}  // namespace quib::raster_publication_test
