/*
 * Turns a published drawing into a Capture for saving. capture_output keeps only the context's
 * effect phases whose effects are still live and refuses non-finite values. It then copies the
 * artwork into a shared snapshot whose default output takes the context, and registers a memory
 * measurement of the drawing with the drawing's memory record. capture_key packs the capture's
 * 16-byte identity and five numbers into a fixed 56-byte key, each number little-endian.
 */
#include "layer-core/drawing_publication/capture.h"

#include <algorithm>
#include <cmath>

#include "layer-core/base/invariant.h"
#include "layer-core/drawing_publication/memory_measurement.h"

namespace quib {
namespace {

// A pair is live when the artwork's effect table still resolves its effect handle to an object.
bool names_live_effect(const Artwork& artwork, const EffectPhase& pair) {
  return artwork.effects.get(pair.effect) != nullptr;
}

// The list without the pairs naming effects that are not live; the shared list itself when
// every pair is live.
EffectPhases live_phases(const Artwork& artwork, EffectPhases phases) {
  // A null list becomes a new empty list, so the result can always be dereferenced;
  // capture_output's finiteness check depends on this.
  if (!phases) return std::make_shared<const std::vector<EffectPhase>>();
  const auto live = [&](const EffectPhase& pair) { return names_live_effect(artwork, pair); };
  // When nothing would be dropped, the same shared list is returned without a copy; otherwise only
  // a fresh filtered copy is built, and the caller's shared list is never changed.
  if (std::ranges::all_of(*phases, live)) return phases;
  auto kept = std::make_shared<std::vector<EffectPhase>>();
  std::ranges::copy_if(*phases, std::back_inserter(*kept), live);
  return kept;
}

// Writes value least significant byte first into key[offset] to key[offset + 7]; e.g. 0x0102 at
// offset 16 sets key[16] to 0x02, key[17] to 0x01 and the other six bytes to 0.
void put_u64(CaptureKey& key, std::size_t offset, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) key[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Artwork clone_document_snapshot(const Artwork& artwork) { return artwork; }

std::expected<Capture, DrawingError> capture_output(const PublishedDrawing& published, std::uint64_t caller_value,
                                                    CaptureContext context) {
  const Drawing& drawing = published.drawing;
  // Filtering runs before the finiteness check, so a non-finite phase that belongs to an effect
  // that is no longer live does not cause a refusal.
  context.effect_phases = live_phases(drawing.artwork, std::move(context.effect_phases));
  const bool finite = std::isfinite(context.value) &&
                      std::ranges::all_of(*context.effect_phases, [](const EffectPhase& pair) {
                        return std::isfinite(pair.phase);
                      });
  // The refusal comes before any copy or registration, so a failed capture registers no memory
  // snapshot.
  if (!finite) return std::unexpected(DrawingError{DrawingError::InvalidLayerOperation{kInvalidCaptureContext}});

  auto artwork = std::make_shared<Artwork>(clone_document_snapshot(drawing.artwork));
  // The copy's default output is looked up for writing; a missing one is an invariant failure, not
  // an error return.
  Output* output = artwork->outputs.object_mut(artwork->default_output);
  if (!output) invariant_failed("published output");
  output->context = std::move(context);

  // The measurement is taken from the published drawing, not from the copy. The handle is moved
  // into the Capture, so the registration lasts as long as the capture.
  SnapshotHandle registration =
      register_snapshot(drawing.memory, memory_inventory_of(measure_drawing_memory(drawing)));
  return Capture{std::move(artwork),
                 drawing.artwork.drawing_identity,
                 drawing.owner,
                 caller_value,
                 drawing.artwork_revision,
                 drawing.editing.edit_marker,
                 published.publication_marker,
                 std::move(registration)};
}

CaptureKey capture_key(const Capture& capture) {
  CaptureKey key{};
  // Bytes 0 to 15 of the key receive the identity bytes.
  std::ranges::copy(capture.drawing_identity.bytes, key.begin());
  const std::array<std::uint64_t, 5> numbers = {capture.owner, capture.caller_value, capture.artwork_revision,
                                                capture.edit_marker, capture.publication_marker};
  // The numbers land at offsets 16, 24, 32, 40 and 48, so the last one ends exactly at byte 56.
  for (std::size_t i = 0; i < numbers.size(); ++i) put_u64(key, 16 + 8 * i, numbers[i]);
  return key;
}

}  // namespace quib
