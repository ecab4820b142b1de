#pragma once

#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/package_resources/resource_encoders.h"
#include "layer-core/raster/color_description.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// An embedded profile, or else the named working space, of a colour description.
ProfileSource color_profile_source(const ColorDescription& description);

// Registers the "quib.image/1" record of a shared image (its tiles and embedded profile as
// resources, the record itself once per identity) and answers the image's reference.
Result<PackageJson> encode_image_record(const ContentRef& image, PackageInventory& inventory);

}  // namespace quib
