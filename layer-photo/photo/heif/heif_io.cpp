#include "layer-photo/photo/heif/heif_io.h"

#include <algorithm>

#include "layer-photo/icc/format_profiles.h"
#include "layer-photo/icc/icc_acceptance.h"
#include "layer-photo/photo/heif/av1/av1_item.h"
#include "layer-photo/photo/heif/avif_item_metadata.h"
#include "layer-photo/photo/heif/avif_picture.h"
#include "layer-photo/photo/heif/avif_rows.h"
#include "layer-photo/photo/heif/avif_top_level_items.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/items/item_decoding.h"
#include "layer-photo/photo/heif/container/exif_item.h"
#include "layer-photo/photo/heif/gainmap/avif_gainmap.h"
#include "layer-photo/photo/heif/gainmap/tone_map_selection.h"
#include "layer-photo/photo/heif/properties/display_geometry.h"
#include "layer-photo/photo/heif/sequence/image_sequence.h"
#include "layer-photo/photo/heif/yuv/avif_color_profile.h"
#include "layer-photo/photo/color_description_checks.h"
#include "layer-photo/photo/image_stream.h"
#include "layer-photo/photo/photo_metadata_merge.h"
#include "layer-photo/photo/raster_finishing.h"

namespace quib {
namespace {

constexpr std::size_t kReadChunkBytes = 65536;
// Set aside for every shown column before anything is decoded.
constexpr std::uint64_t kBytesPerShownColumn = 2056;
// The pixels the items of an import may decode for every pixel of its picture.
constexpr std::uint64_t kDecodedPixelsPerPicturePixel = 16;

// The whole file, read in chunks with the cancel flag polled before each.
Result<std::vector<std::uint8_t>> read_file_bytes(ImageStream& stream, const CancelFlag& cancel) {
  std::vector<std::uint8_t> bytes = TRY(zeroed_buffer(stream.len()));
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t count = std::min(bytes.size() - done, kReadChunkBytes);
    TRY(check_cancelled(cancel));
    TRY(stream.read_exact(std::span(bytes).subspan(done, count)));
    done += count;
  }
  return bytes;
}

// What is left of the codec budget for decoding once the file, its metadata, the shown
// columns and the profile are set aside.
Result<std::uint64_t> decoding_budget(const ImportLimits& limits, std::uint64_t file_length,
                                      std::uint64_t metadata_charged, std::uint32_t shown_width,
                                      const ItemProperties& properties) {
  const std::uint64_t profile_length = properties.icc_profile ? properties.icc_profile->size() : 0;
  std::uint64_t left = limits.codec_budget;
  for (const std::uint64_t set_aside :
       {file_length, metadata_charged, std::uint64_t{shown_width} * kBytesPerShownColumn, profile_length}) {
    if (set_aside > left) return fail(kAvifOverCodecBudget);
    left -= set_aside;
  }
  return left;
}

bool is_hdr_transfer(const ItemProperties& properties) {
  if (!properties.nclx) return false;
  const std::uint16_t transfer = properties.nclx->transfer_characteristics;
  return transfer == 16 || transfer == 18;
}

// The colour description of the output rows: the picture's profile or working space, with
// alpha always, gray when the profile is gray, 16-bit samples above 8 bits.
Result<ColorDescription> output_description(const YuvImage& image, const ItemProperties& properties) {
  const AvifColorSpace space = TRY(avif_color_profile(image.code_points, properties.icc_profile));
  ColorDescription description{.icc_profile = space.icc_profile,
                               .working_space = space.working_space,
                               .layout = ChannelLayout::Rgba,
                               .sample_format = image.bit_depth == 8 ? SampleFormat::U8 : SampleFormat::U16,
                               .profile_assumed = space.profile_assumed};
  const ColorClass color_class = TRY(accept_embedded_icc(profile_source(description)));
  if (color_class == ColorClass::Cmyk) return fail(kAvifPixelsDisagreeWithProfile);
  if (color_class == ColorClass::Gray) description.layout = ChannelLayout::GrayAlpha;
  return description;
}

// A base image raised by its gain map: linear sRGB half floats with alpha, no profile.
ColorDescription hdr_description() {
  return {.icc_profile = std::nullopt,
          .working_space = WorkingSpace::Srgb,
          .layout = ChannelLayout::Rgba,
          .sample_format = SampleFormat::F16,
          .profile_assumed = false};
}

// What is left of `budget` once `image` is kept, never below 0.
std::uint64_t budget_after(std::uint64_t budget, const YuvImage& image) {
  return budget - std::min(budget, kYuvImageBytesPerPixel * image.pixel_count());
}

void exchange_axes(ImageResolution& resolution) {
  std::swap(resolution.x_numerator, resolution.y_numerator);
  std::swap(resolution.x_denominator, resolution.y_denominator);
}

// The image the import shows: an item of the meta box, or the first frame of a sequence.
struct ChosenImage {
  ItemProperties properties;
  std::uint32_t item_id = 0;
  std::optional<ImageSequence> sequence;
  // The HDR rendition whose base image `item_id` is.
  std::optional<ToneMapSelection> tone_map;
};

// An AV1 item that nothing derives from, shown in its own orientation, is converted straight
// from its decoder's planes; anything else is decoded whole.
Result<AvifPicture> decode_chosen(const HeifContainer& container, const ChosenImage& chosen, std::uint64_t budget,
                                  const CancelFlag& cancel) {
  if (chosen.sequence) return AvifPicture(TRY(decode_sequence_sample(*chosen.sequence, budget, cancel)));
  if (!chosen.tone_map && keeps_orientation(chosen.properties)) {
    if (std::optional<Av1ItemPicture> planes = TRY(decode_plain_av1_item(container, chosen.item_id, budget, cancel))) {
      return AvifPicture::banded(std::move(*planes));
    }
  }
  DerivationChain chain;
  return AvifPicture(TRY(decode_item(container, chosen.item_id, std::nullopt, false, chain, budget, cancel)));
}

// A sequence gives only the resolution of its image track's Exif; an item gives the Exif
// and XMP items that describe it.
Result<AvifItemMetadata> read_chosen_metadata(const HeifContainer& container, const ChosenImage& chosen,
                                              std::uint64_t byte_limit, const CancelFlag& cancel) {
  if (!chosen.sequence) return read_item_metadata(container, chosen.item_id, byte_limit);
  const std::optional<ImageResolution> resolution =
      TRY(read_exif_item(chosen.sequence->image.metadata, container, byte_limit, cancel));
  AvifItemMetadata metadata;
  metadata.resolution = resolution.value_or(ImageResolution{});
  return metadata;
}

// Items may share their bytes and what they decode: reading them may take the file's length and
// the decoded picture's bytes besides, decoding them 16 times the picture's pixels (an image and
// its alpha image, each a grid of tiles overhanging it by up to 4 times its size, and a gain map).
void grant_picture(ItemAllowances& allowances, const SpatialExtent& extent) {
  const std::uint64_t pixels = std::uint64_t{extent.width} * extent.height;
  allowances.item_bytes.grant(kYuvImageBytesPerPixel * pixels);
  allowances.decoded_pixels.grant(kDecodedPixelsPerPicturePixel * pixels);
}

// `container` carries the import's allowances.
Result<PhotoImport> import_chosen(const HeifContainer& container, const ChosenImage& chosen,
                                  std::uint64_t file_length, const ImportLimits& limits, const CancelFlag& cancel) {
  const ItemProperties& properties = chosen.properties;
  if (!properties.spatial_extent) return fail(kMissingAvifSpatialExtent);
  const SpatialExtent extent = *properties.spatial_extent;
  TRY(check_dimensions(limits, extent.width, extent.height));
  grant_picture(*container.allowances, extent);
  const ImageSize shown = TRY(displayed_size(properties, extent.width, extent.height));
  TRY(check_dimensions(limits, shown.width, shown.height));
  const std::uint64_t budget =
      TRY(decoding_budget(limits, file_length, container.metadata_charged, shown.width, properties));
  if (is_hdr_transfer(properties)) return fail(kHdrHeifNeedsSdrConversion);
  AvifPicture picture = TRY(decode_chosen(container, chosen, budget, cancel));
  const YuvImage& image = picture.shape();
  ColorDescription description = TRY(output_description(image, properties));
  std::optional<DecodedGainMap> gain_map;
  if (chosen.tone_map) {
    gain_map = TRY(decode_gainmap_item(*chosen.tone_map, container, picture.whole_image(), properties, description,
                                       budget_after(budget, image), cancel));
    description = hdr_description();
  }
  TRY(check_icc_channels(description.layout, profile_source(description)));
  std::uint64_t metadata_limit = budget_after(budget, image);
  if (gain_map) metadata_limit = budget_after(metadata_limit, gain_map->image);
  AvifItemMetadata metadata = TRY(read_chosen_metadata(container, chosen, metadata_limit, cancel));
  if (properties.rotation % 2 == 1) exchange_axes(metadata.resolution);
  DecodedSource source =
      gain_map ? TRY(build_avif_hdr_source(picture.whole_image(), properties, shown, *gain_map, description,
                                           limits.decoded_budget, cancel))
               : TRY(build_avif_source(picture, properties, shown, description, limits.decoded_budget, cancel));
  source.resolution = metadata.resolution;
  TRY(check_cancelled(cancel));
  const bool sequence = chosen.sequence.has_value();
  return PhotoImport{
      .photo_metadata = merge_photo_metadata(std::move(metadata.exif), std::move(metadata.xmp), std::nullopt),
      .decoded_source = std::move(source),
      .more_frames = sequence,
      .more_images =
          !sequence && avif_count_top_level_items(container.item_infos, chosen.item_id, container.references) >= 2};
}

// The first frame of an AVIF sequence, else the base of the primary item's HDR rendition,
// else the primary item; a HEIF file is not searched for a sequence, and one with a movie is
// refused. `metadata_budget` is what the container parse had to spend.
Result<ChosenImage> choose_image(const HeifContainer& container, std::uint64_t metadata_budget,
                                 const CancelFlag& cancel) {
  if (container.heif_brand && container.movie) return fail(kHeifSequencesUnsupported);
  ChosenImage chosen;
  if (!container.heif_brand) chosen.sequence = TRY(parse_sequence(container, cancel));
  if (chosen.sequence) {
    chosen.properties = chosen.sequence->image.properties;
    return chosen;
  }
  const std::uint32_t primary = container.primary_item.value_or(0);
  chosen.tone_map = TRY(parse_alternative_groups(container, primary, metadata_budget - container.metadata_charged, cancel));
  chosen.item_id = chosen.tone_map ? chosen.tone_map->base_item : primary;
  chosen.properties = TRY(item_properties(container, chosen.item_id));
  return chosen;
}

}  // namespace

Result<PhotoImport> import_heif(ImportRequest request) {
  TRY(check_cancelled(request.cancel));
  ImageStream stream = TRY(ImageStream::open(std::move(request.input), request.limits));
  const std::vector<std::uint8_t> file = TRY(read_file_bytes(stream, request.cancel));
  const std::uint64_t metadata_budget_bytes = request.limits.codec_budget - file.size();
  HeifContainer container = TRY(parse_heif_top_level(file, metadata_budget_bytes, request.cancel));
  ItemAllowances allowances;
  allowances.item_bytes.grant(file.size());
  container.allowances = &allowances;
  const ChosenImage chosen = TRY(choose_image(container, metadata_budget_bytes, request.cancel));
  return import_chosen(container, chosen, file.size(), request.limits, request.cancel);
}

}  // namespace quib
