/*
 * Turns artwork values into PackageJson forms for package records: sizes, points, colors, color
 * settings, rendition and proof settings, resolutions and tile lists. Most encoders validate first
 * and return a failed Result before building anything. Many leave a key out when its value equals
 * the default, so a reader must assume the same defaults. Enum values are written as names, looked
 * up by the enum's numeric value in name arrays. Proof settings and tile lists also register
 * resources in the caller's PackageInventory and embed the references it returns.
 */
#include "layer-core/record_encoding/value_forms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "layer-core/base/invariant.h"
#include "layer-core/package_resources/resource_encoders.h"

namespace quib {
namespace {

// Indexed by SampleFormat's numeric value, so each enumerator's value must be its position here;
// "u8" is never looked up by encode_color_settings because U8 is left out.
constexpr std::array<std::string_view, 4> kSampleFormatNames = {"u8", "u16", "f16", "f32"};
constexpr std::array<std::string_view, 3> kResolutionUnitNames = {"inch", "centimetre",
                                                                  "metre"};
// Measured in bytes, not characters: a 1025-byte name fails even if it holds fewer characters.
constexpr std::size_t kMaxProofNameBytes = 1024;
constexpr std::array<std::string_view, 3> kColorModeNames = {"full_color", "grayscale",
                                                             "two_tone"};

PackageJson name_text(std::string_view name) { return PackageJson::text(std::string(name)); }

// Each value becomes a JSON floating number in the order given; there is no finiteness check here,
// so callers that need one do it first.
PackageJson float_array(std::initializer_list<float> values) {
  PackageJson::Array array;
  for (float value : values)
    array.push_back(PackageJson::floating(value));
  return PackageJson::array(std::move(array));
}

}  // namespace

Result<PackageJson> encode_pixel_size(Extent size) {
  // Either side zero fails, e.g. an extent of 0 by 512; no upper limit is checked here.
  if (size.width == 0 || size.height == 0)
    return fail("Pixel size must be positive");
  return PackageJson::array(
      {PackageJson::unsigned_integer(size.width), PackageJson::unsigned_integer(size.height)});
}

Result<PackageJson> encode_domain(Extent size) {
  // TRY returns the pixel-size failure unchanged, so a zero extent yields no domain object.
  return PackageJson::object({{"size", TRY(encode_pixel_size(size))}});
}

Result<PackageJson> encode_point(float x, float y) {
  // NaN and both infinities fail; the message names F32 because each coordinate is a float.
  if (!std::isfinite(x) || !std::isfinite(y))
    return fail("Expected finite F32 values");
  return float_array({x, y});
}

Result<PackageJson> encode_color_value(const RgbColor& color) {
  // Validation comes first, so an invalid color returns before any key is inserted.
  TRY(check_color_value(color));
  PackageJson value = PackageJson::object();
  // When linear_rgb is present, its three channels replace rgba's first three, and rgba's color
  // channels are not written; alpha always comes from rgba[3].
  if (color.linear_rgb) {
    const auto& linear = *color.linear_rgb;
    value.insert("linear_rgba", float_array({linear[0], linear[1], linear[2], color.rgba[3]}));
  } else {
    value.insert("rgba", float_array({color.rgba[0], color.rgba[1], color.rgba[2], color.rgba[3]}));
  }
  // sRGB is the implied default, so a reader that finds no "space" key must assume it.
  if (color.space != WorkingSpace::Srgb)
    value.insert("space", name_text(working_space_name(color.space)));
  return value;
}

PackageJson encode_color_settings(WorkingSpace space, SampleFormat depth) {
  PackageJson settings = PackageJson::object();
  if (space != WorkingSpace::Srgb)
    settings.insert("space", name_text(working_space_name(space)));
  // 8-bit is the default and is omitted, so an sRGB, U8 pair encodes as an empty object.
  if (depth != SampleFormat::U8)
    settings.insert("depth", name_text(kSampleFormatNames[static_cast<std::size_t>(depth)]));
  return settings;
}

PackageJson blend_mode_name(BlendMode mode) {
  return name_text(kBlendModeNames[static_cast<std::size_t>(mode)]);
}

PackageJson color_mode_name(ColorMode mode) {
  return name_text(kColorModeNames[static_cast<std::size_t>(mode)]);
}

Result<PackageJson> encode_sdr_rendition(const SdrRendition& rendition) {
  TRY(check_sdr_rendition(rendition));
  // A default-constructed rendition supplies the reference values, so changing SdrRendition's
  // member initializers changes which settings get written.
  constexpr SdrRendition kDefaults;
  const std::array<std::tuple<std::string_view, float, float>, 5> settings = {{
      {"exposure", rendition.exposure, kDefaults.exposure},
      {"contrast", rendition.contrast, kDefaults.contrast},
      {"headroom", rendition.headroom, kDefaults.headroom},
      {"highlight_color", rendition.highlight_color, kDefaults.highlight_color},
      {"balance", rendition.balance, kDefaults.balance},
  }};
  PackageJson value = PackageJson::object();
  // Comparing bit patterns rather than float values means -0.0f differs from 0.0f and is written,
  // while a NaN with the default's exact bits counts as the default.
  for (const auto& [name, setting, default_setting] : settings)
    if (std::bit_cast<std::uint32_t>(setting) != std::bit_cast<std::uint32_t>(default_setting))
      value.insert(std::string(name), PackageJson::floating(setting));
  return value;
}

Result<PackageJson> encode_resolution(const ImageResolution& resolution) {
  // A None unit stops the invariant rather than returning a failure; callers leave "resolution"
  // out instead of passing None.
  require_invariant(resolution.unit != ResolutionUnit::None,
                    "a resolution written without a unit");
  TRY(check_resolution(resolution));
  auto ratio = [](std::uint32_t numerator, std::uint32_t denominator) {
    return PackageJson::array(
        {PackageJson::unsigned_integer(numerator), PackageJson::unsigned_integer(denominator)});
  };
  // For example, 300/1 horizontally and 300/1 vertically give "density": [[300, 1], [300, 1]],
  // with the unit name beside it.
  return PackageJson::object(
      {{"density", PackageJson::array({ratio(resolution.x_numerator, resolution.x_denominator),
                                       ratio(resolution.y_numerator, resolution.y_denominator)})},
       {"unit", name_text(kResolutionUnitNames[static_cast<std::size_t>(resolution.unit)])}});
}

Result<PackageJson> encode_proof_settings(PackageInventory& inventory,
                                          const ProofSettings& proof) {
  // All three rule checks run before encode_profile_reference, so a rejected proof adds nothing to
  // the inventory through this function.
  if (proof.name.size() > kMaxProofNameBytes)
    return fail("The proof target name must be at most 1024 bytes");
  if (proof.simulate_paper && !proof.simulate_black_ink)
    return fail("Paper simulation requires black-ink simulation");
  if (proof.intent == RenderingIntent::AbsoluteColorimetric && proof.black_point_compensation)
    return fail("Absolute colorimetric proofing cannot use black point compensation");
  PackageJson profile = TRY(encode_profile_reference(inventory, proof.profile));
  PackageJson value = PackageJson::object();
  value.insert("name", name_text(proof.name.view()));
  value.insert("profile", std::move(profile));
  // Each setting is written only when it differs from its default: relative colorimetric intent,
  // black point compensation on, paper simulation off, black-ink simulation on.
  if (proof.intent != RenderingIntent::RelativeColorimetric)
    value.insert("intent", name_text(kRenderingIntentNames[static_cast<std::size_t>(proof.intent)]));
  if (!proof.black_point_compensation)
    value.insert("black_point_compensation", PackageJson::boolean(false));
  if (proof.simulate_paper)
    value.insert("simulate_paper", PackageJson::boolean(true));
  if (!proof.simulate_black_ink)
    value.insert("simulate_black_ink", PackageJson::boolean(false));
  return value;
}

Result<PackageJson> encode_tile_list(PackageInventory& inventory, const TileMap& tiles) {
  // The map runs column first; the list runs by rows, each row left to right.
  std::vector<std::pair<std::uint64_t, const TileMap::value_type*>> by_row;
  by_row.reserve(tiles.size());
  // The vector holds pointers into the map, not copies, so the map must not change while the list
  // is built.
  for (const TileMap::value_type& entry : tiles)
    by_row.emplace_back(entry.first.packed(), &entry);
  // The projection sorts on the packed key only, so the written order follows from packed() and
  // not from the map's own ordering.
  std::ranges::sort(by_row, {}, &decltype(by_row)::value_type::first);
  PackageJson::Array list;
  list.reserve(tiles.size());
  for (const auto& [key, entry] : by_row) {
    const auto& [position, tile] = *entry;
    PackageJson coordinate = PackageJson::array({PackageJson::unsigned_integer(position.column),
                                                 PackageJson::unsigned_integer(position.row)});
    // Tiles are registered in written order; a failure returns at once, and tiles registered
    // before it stay in the inventory.
    PackageJson reference = TRY(register_tile_resource(inventory, tile));
    list.push_back(PackageJson::object(
        {{"coordinate", std::move(coordinate)}, {"resource", std::move(reference)}}));
  }
  return PackageJson::array(std::move(list));
}

}  // namespace quib
