/*
 * Builds the "quib.image/1" record of a shared decoded image and registers it under the image's
 * identity through register_image_record. The record holds the colour interpretation (channel
 * layout, sample depth and profile reference), the pixel extent and the tile list. It also holds
 * the resolution, but only when a unit is set. The referenced profile is the embedded ICC profile
 * when one is present, else the description's working space.
 */
#include "layer-core/record_encoding/image_record.h"

#include <array>
#include <string>

#include "layer-core/base/invariant.h"
#include "layer-core/package_records/record_envelope.h"
#include "layer-core/package_resources/resource_encoders.h"
#include "layer-core/package_resources/resource_registration.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/record_encoding/value_forms.h"

namespace quib {
namespace {

// Each name sits at the index of the enum value it stands for, so these arrays must keep the order
// of the layout and sample-format enums.
constexpr std::array<std::string_view, 5> kChannelNames = {"gray", "gray_alpha", "rgb", "rgba", "cmyk"};
constexpr std::array<std::string_view, 4> kDepthNames = {"u8", "u16", "f16", "f32"};

Result<PackageJson> encode_interpretation(const ColorDescription& description, PackageInventory& inventory) {
  PackageJson interpretation =
      PackageJson::object({{"channels", json_name(kChannelNames[static_cast<std::size_t>(description.layout)])},
                           {"depth", json_name(kDepthNames[static_cast<std::size_t>(description.sample_format)])}});
  // The profile reference is encoded through the inventory, and a failure there fails the whole
  // image record.
  interpretation.insert("profile", TRY(encode_profile_reference(inventory, color_profile_source(description))));
  // Written only when the profile was assumed; otherwise the key is absent.
  if (description.profile_assumed) interpretation.insert("profile_assumed", PackageJson::boolean(true));
  return interpretation;
}

}  // namespace

ProfileSource color_profile_source(const ColorDescription& description) {
  if (description.icc_profile) return *description.icc_profile;
  return description.working_space;
}

Result<PackageJson> encode_image_record(const ContentRef& image, PackageInventory& inventory) {
  const DecodedSource* source = image.content ? image.content->photo() : nullptr;
  // Content whose photo() gives no decoded source breaks the invariant rather than returning an
  // error result.
  require_invariant(source != nullptr, "an image holds a decoded source");
  TRY(validate_decoded_source(*source));
  PackageJson data = PackageJson::object({{"interpretation", TRY(encode_interpretation(source->description, inventory))}});
  data.insert("extent", TRY(encode_pixel_size({source->width, source->height})));
  data.insert("tiles", TRY(encode_tile_list(inventory, source->tiles)));
  if (source->resolution.unit != ResolutionUnit::None) data.insert("resolution", TRY(encode_resolution(source->resolution)));
  return register_image_record(inventory, image.identity,
                               record_envelope(image.identity, "quib.image/1", std::move(data)));
}

}  // namespace quib
