/*
 * Finds an item's alpha auxiliary image among the items that point at it with auxl and whose auxC
 * type names alpha in either URN. It then copies the decoded alpha luma into the colour image's
 * alpha samples. same_transformations lets a caller check that both items share rotation, mirror
 * and clean aperture.
 */
#include "layer-photo/photo/heif/items/alpha_item.h"

#include <string_view>

namespace quib {
namespace {

constexpr std::string_view kAlphaUrn = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
constexpr std::string_view kHevcAlphaUrn = "urn:mpeg:hevc:2015:auxid:1";

bool same_clean_aperture(const std::optional<CleanAperture>& a, const std::optional<CleanAperture>& b) {
  // Two absent apertures are equal; one present and one absent are not.
  if (!a || !b) return !a && !b;
  return a->width_n == b->width_n && a->width_d == b->width_d && a->height_n == b->height_n &&
         a->height_d == b->height_d && a->horizontal_offset_n == b->horizontal_offset_n &&
         a->horizontal_offset_d == b->horizontal_offset_d &&
         a->vertical_offset_n == b->vertical_offset_n && a->vertical_offset_d == b->vertical_offset_d;
}

}  // namespace

bool is_alpha_auxiliary_type(std::span<const std::uint8_t> auxiliary_type) {
  const std::string_view text(reinterpret_cast<const char*>(auxiliary_type.data()), auxiliary_type.size());
  return text == kAlphaUrn || text == kHevcAlphaUrn;
}

Result<std::optional<std::uint32_t>> find_alpha_item(const HeifContainer& container,
                                                     std::uint32_t item_id) {
  std::optional<std::uint32_t> found;
  for (const ReferenceKey& key : references_to(container.reference_index, item_id, four_cc("auxl"))) {
    const ItemReference& reference = container.references[key.reference];
    const ItemProperties properties = TRY(item_properties(container, reference.from_id));
    // auxl references whose source has no alpha auxC type are passed over rather than refused.
    if (!properties.auxiliary_type || !is_alpha_auxiliary_type(*properties.auxiliary_type)) continue;
    // A second alpha source fails the whole lookup instead of one being picked.
    if (found) return fail(kMultipleAvifAlphaImages);
    found = reference.from_id;
  }
  return found;
}

Status check_alpha_agreement(YuvImage& color, const YuvImage& alpha, const CancelFlag& cancel) {
  if (color.width != alpha.width || color.height != alpha.height || color.bit_depth != alpha.bit_depth) {
    return fail(kAvifAlphaDisagrees);
  }
  for (std::uint32_t y = 0; y < color.height; ++y) {
    TRY(check_cancelled(cancel));
    std::span<YuvPixel> target = color.row(y);
    std::span<const YuvPixel> source = alpha.row(y);
    // Only the luma plane of the alpha image is used; its chroma, if any, is ignored.
    for (std::uint32_t x = 0; x < color.width; ++x) target[x].alpha = source[x].y;
  }
  return {};
}

bool same_transformations(const ItemProperties& a, const ItemProperties& b) {
  return a.rotation == b.rotation && a.mirror == b.mirror && same_clean_aperture(a.clean_aperture, b.clean_aperture);
}

}  // namespace quib
