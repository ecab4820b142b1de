/*
 * Checks that an image object or a paint base refers to a valid decoded source and is placed where
 * it must be. Both go through photo_of, which requires a decoded source through require_invariant
 * and then validates it. An image object then needs its corners to map to finite positions, and a
 * paint base must fit inside its domain and, when read as working pixels, match the document's
 * layout, depth and working space.
 */
#include "layer-core/artwork/image_placement.h"

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

// The decoded source of an image, validated.
Result<const DecodedSource*> photo_of(const ContentRef& image) {
  const DecodedSource* source = image.content ? image.content->photo() : nullptr;
  require_invariant(source != nullptr, "an image holds a decoded source");
  TRY(validate_decoded_source(*source));
  return source;
}

bool fits(std::uint32_t offset, std::uint32_t size, std::uint32_t limit) {
  // An offset plus size that overflows does not fit; for example offset 10, size 90, limit 100
  // fits with end 100, while size 91 does not.
  std::optional<std::uint32_t> end = checked_add(offset, size);
  return end && *end <= limit;
}

}  // namespace

Status check_image_placement(const ImageObject& object) {
  const DecodedSource* source = TRY(photo_of(object.image));
  return check_image_bounds(object.affine, source->width, source->height);
}

Status check_paint_base(const PaintBase& base, Extent domain, WorkingSpace space, SampleFormat depth) {
  const DecodedSource* source = TRY(photo_of(base.image));
  if (!fits(base.offset.x, source->width, domain.width) || !fits(base.offset.y, source->height, domain.height))
    return fail(kPaintBaseOutsideDomain);
  if (!base.interpretation) return {};
  const ColorDescription& description = source->description;
  if (description.layout != ChannelLayout::Rgba || description.sample_format != depth ||
      description.icc_profile || description.working_space != space || description.profile_assumed)
    return fail(kWorkingBaseDiffers);
  return {};
}

}  // namespace quib
