#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layer-core/artwork/artwork.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/raster/decoded_source.h"

namespace quib::testing {

// "ok", or the failure's text.
template <typename T>
std::string outcome_text(const Result<T>& result) {
  if (result) return "ok";
  return result.error();
}

// Builds artworks for tests: every add_* inserts one object under a new random identity and
// gives its handle; layer structures are put together from the handles.
class ArtworkBuilder {
 public:
  ArtworkBuilder(std::uint32_t width = 64, std::uint32_t height = 64);

  Artwork& artwork() { return artwork_; }
  AuthoredHandle root_stack() const;
  void set_entries(AuthoredHandle stack, std::vector<AuthoredHandle> entries);

  AuthoredHandle add_paint_source(std::optional<PaintBase> base = std::nullopt);
  AuthoredHandle add_coverage_source();
  AuthoredHandle add_stack(std::vector<AuthoredHandle> entries = {});
  AuthoredHandle add_effect(EffectKind kind);
  AuthoredHandle add_selection();
  AuthoredHandle add_occurrence(Occurrence occurrence);

  // A paint source shown by a new occurrence with the given attachment.
  AuthoredHandle add_paint_layer(Attachment attachment = Attachment::None);
  // An effect of the kind shown by a new occurrence.
  AuthoredHandle add_effect_layer(EffectKind kind, Attachment attachment = Attachment::None);
  AuthoredHandle add_selection_layer(Attachment attachment = Attachment::None);
  // A new stack of the entries shown by a new group occurrence.
  AuthoredHandle add_group(std::vector<AuthoredHandle> entries, BlendMode blend = BlendMode::Normal,
                           Attachment attachment = Attachment::None);

 private:
  Artwork artwork_;
};

// A program of the kind with nothing else set.
std::shared_ptr<const EffectProgram> program_of_kind(EffectKind kind);

// A photo's content as placement makes it.
ContentRef photo_content(DecodedSource source);

// The same photo under the same identity, but its first tile carries the given identity.
ContentRef with_first_tile_identity(const ContentRef& photo, const AuthoredIdentity& tile_identity);

// The artwork photo placement makes of a photo: a composition of the photo's size in its
// working space and depth (perceptual blending for U8 and U16, the photo's resolution when
// it has one), a stack with one occurrence named "Photo" showing a paint source whose base
// is the photo at (0, 0), read through its own description, and the default output; the
// metadata as given.
Artwork photo_artwork(const ContentRef& photo, PhotoMetadata metadata = {});

}  // namespace quib::testing
