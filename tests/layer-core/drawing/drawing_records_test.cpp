/*
 * Checks the starting values of the editing records and of the admitted scene. A default
 * EditingState, as after a seal, holds nothing. new_drawing_editing_state makes the given
 * occurrence active, painted and selected, with a Paint target on the given source.
 * new_admitted_scene sizes the per-occurrence tables to the occurrence slot count and the
 * selection table to the selection slot count. It leaves the other user tables empty, places
 * nothing and knows no identities yet.
 */
#include <gtest/gtest.h>

#include "layer-core/drawing/admitted_scene.h"
#include "layer-core/drawing/drawing.h"
#include "layer-core/drawing/editing_state.h"

namespace quib::drawing_records_test {
namespace {

// Only the last byte is set and the rest stay at their defaults, so distinct numbers give distinct
// identities.
AuthoredIdentity numbered(std::uint8_t number) {
  AuthoredIdentity identity;
  identity.bytes[15] = number;
  return identity;
}

TEST(DrawingRecords, EditingStateAfterSealAndAfterNewDrawing) {
  const EditingState sealed;
  EXPECT_FALSE(sealed.pending_edit || sealed.active_occurrence || sealed.paint_occurrence ||
               sealed.auxiliary_occurrence || sealed.paint_target || sealed.selection || sealed.held);
  EXPECT_EQ(sealed.edit_marker, 0u);
  EXPECT_TRUE(sealed.first_edit_map.empty() && sealed.second_edit_map.empty() && sealed.selected_occurrences.empty());
  EXPECT_EQ(sealed.counters, (std::array<std::uint64_t, 2>{0, 0}));

  // The arguments are occurrence handle 4 and paint source handle 9, as the checks below show.
  const EditingState created = new_drawing_editing_state(4, 9);
  EXPECT_EQ(created.active_occurrence, 4u);
  EXPECT_EQ(created.paint_occurrence, 4u);
  EXPECT_EQ(created.paint_target, (PaintTarget{PaintTarget::Kind::Paint, 9}));
  EXPECT_EQ(created.selected_occurrences, std::set<AuthoredHandle>{4});
  EXPECT_FALSE(created.pending_edit || created.auxiliary_occurrence || created.selection || created.held);
  EXPECT_EQ(created.edit_marker, 0u);
  EXPECT_TRUE(created.first_edit_map.empty() && created.second_edit_map.empty());
  EXPECT_EQ(created.counters, (std::array<std::uint64_t, 2>{0, 0}));

  // A default Drawing starts at artwork revision 0 but at generation 1.
  const Drawing drawing;
  EXPECT_EQ(drawing.artwork_revision, 0u);
  EXPECT_EQ(drawing.generation, 1u);
}

TEST(DrawingRecords, SceneListsFollowTheTableSlots) {
  Artwork artwork = new_artwork(8, 8).value();
  // Three occurrence slots, one of them reserved without an object; two selections.
  ASSERT_TRUE(artwork.occurrences.insert_object(numbered(1), Occurrence{}));
  ASSERT_TRUE(artwork.occurrences.reserve_handle(numbered(2)));
  ASSERT_TRUE(artwork.occurrences.insert_object(numbered(3), Occurrence{}));
  ASSERT_TRUE(artwork.selections.reserve_handle(numbered(4)));
  ASSERT_TRUE(artwork.selections.reserve_handle(numbered(5)));
  // Reserved slots count too: there are three occurrence entries though only two objects exist.
  // Slot 1, the reserved one, and slot 2 have no placement or parent because nothing is admitted.
  const AdmittedScene scene = new_admitted_scene(artwork);
  EXPECT_TRUE(scene.placed.empty());
  for (std::size_t size : {scene.placed_position.size(), scene.parent_group.size(), scene.containing_stack.size(),
                           scene.attached_to.size(), scene.attachments.size(), scene.clip_base.size(),
                           scene.clipped.size()})
    EXPECT_EQ(size, 3u);
  EXPECT_EQ(scene.selection_user.size(), 2u);
  for (std::size_t size : {scene.paint_source_user.size(), scene.image_object_user.size(),
                           scene.vector_object_user.size(), scene.mask_user.size()})
    EXPECT_EQ(size, 0u);
  EXPECT_FALSE(scene.placed_position[1] || scene.parent_group[2] || scene.selection_user[1]);
  EXPECT_TRUE(scene.known_identities.empty());
}

}  // namespace
}  // namespace quib::drawing_records_test
