/*
 * Turns one image item of a HEIF container into a YuvImage, recursing through grid and identity
 * derivations and then attaching an auxiliary alpha image. decode_item sets up a DecodeContext
 * whose chain and header caches every nested call shares. decode_in_context checks cancellation,
 * nesting depth and cycles, then dispatches on the item type to decode_coded_item, decode_grid or
 * decode_identity; the last two call back into it for their inputs. Each image made first takes
 * its pixel count from the container's allowance. Each step passes a byte budget down to the
 * decodes beneath it, less what it has already spent.
 */
#include "layer-photo/photo/heif/items/item_decoding.h"

#include <algorithm>

#include "layer-photo/photo/heif/av1/av1_item.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/container/item_references.h"
#include "layer-photo/photo/heif/hevc/hevc_item.h"
#include "layer-photo/photo/heif/items/alpha_item.h"
#include "layer-photo/photo/heif/items/grid_tile_decodes.h"
#include "layer-photo/photo/heif/items/image_grid.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/import_limits.h"

namespace quib {
namespace {

// Holds one id on the chain for as long as its item is decoded.
class ChainEntry {
 public:
  // Pushing in the constructor and popping in the destructor keeps the chain balanced on every
  // return path, including the early returns that TRY makes, so the chain ends as the caller left
  // it.
  ChainEntry(DerivationChain& chain, std::uint32_t id) : chain_(chain) { chain_.push_back(id); }
  ChainEntry(const ChainEntry&) = delete;
  ChainEntry& operator=(const ChainEntry&) = delete;
  ~ChainEntry() { chain_.pop_back(); }

 private:
  DerivationChain& chain_;
};

// What travels down to an item's inputs.
struct DecodeContext {
  const HeifContainer& container;
  DerivationChain& chain;
  const CancelFlag& cancel;
  // The `hvcC` and `av1C` records and AV1 sequence headers met so far: a grid's tiles share theirs.
  HevcParameterSetCache& hevc_parameter_sets;
  Av1HeaderCache& av1_headers;
};

// Declared ahead because decode_identity, decode_grid and attach_alpha call back into it for their
// inputs.
Result<YuvImage> decode_in_context(const DecodeContext& context, std::uint32_t item_id,
                                   const std::optional<ColorCodePoints>& inherited, bool alpha,
                                   std::uint64_t budget);

// Every image made, a coded item decoded or a grid assembled, takes its pixels from the import's
// allowance before it is made: items may share what they decode, so each is made again.
Status take_decoded_pixels(const HeifContainer& container, const SpatialExtent& extent) {
  if (!container.allowances) return {};
  // Without allowances nothing is charged. The product is taken in 64 bits, because 65536 × 65536
  // is 2^32 and would wrap in 32 bits.
  return container.allowances->decoded_pixels.take(std::uint64_t{extent.width} * extent.height);
}

// A coded item's data and what is left of the budget once a copy of it is charged.
struct CodedItemData {
  ItemData data;
  std::uint64_t budget_left = 0;
};

Result<CodedItemData> read_coded_item_data(const HeifContainer& container, std::uint32_t item_id,
                                           std::uint64_t budget) {
  ItemData data = TRY(read_item_data(container, item_id, budget));
  std::uint64_t left = budget;
  // Borrowed data costs nothing here; only an owned copy is charged. Example: a budget of 1000
  // with an owned 300-byte copy leaves 700 for the decoder, and a 1200-byte copy fails.
  if (!data.is_borrowed()) {
    if (data.bytes().size() > left) return fail(kAvifItemOverBudget);
    left -= data.bytes().size();
  }
  return CodedItemData{std::move(data), left};
}

Result<YuvImage> decode_coded_item(const DecodeContext& context, const ItemInfo& info,
                                   const ItemProperties& properties,
                                   const std::optional<ColorCodePoints>& code_points, bool alpha,
                                   std::uint64_t budget) {
  // The pixels are taken before the data is read, so an item over the allowance fails without its
  // data being read.
  TRY(take_decoded_pixels(context.container, *properties.spatial_extent));
  const CodedItemData coded = TRY(read_coded_item_data(context.container, info.item_id, budget));
  const std::span<const std::uint8_t> bytes = coded.data.bytes();
  if (info.item_type == four_cc("av01")) {
    return decode_av1_item(bytes, properties, code_points, alpha, coded.budget_left, context.cancel,
                           context.av1_headers);
  }
  // Only `hvc1` items reach this check. A `pixi` with four channels needs an alpha item.
  // find_alpha_item is consulted only in that case, and its failure is returned as is.
  if (properties.pixel_info && properties.pixel_info->channels == 4 &&
      !TRY(find_alpha_item(context.container, info.item_id))) {
    return fail(kHeifAlphaWithoutAuxiliary);
  }
  return decode_hevc_item(bytes, properties, code_points, alpha, coded.budget_left, context.cancel,
                          context.hevc_parameter_sets);
}

Result<YuvImage> decode_identity(const DecodeContext& context, const ItemInfo& info,
                                 const SpatialExtent& extent,
                                 const std::optional<ColorCodePoints>& code_points, bool alpha,
                                 std::uint64_t budget) {
  const std::span<const std::uint32_t> inputs =
      TRY(single_reference(context.container, info.item_id, four_cc("dimg")));
  // An identity derivation takes exactly one input, which is decoded with this item's code points,
  // alpha flag and budget.
  if (inputs.size() != 1) return fail(kInvalidAvifIdentityDerivation);
  YuvImage image = TRY(decode_in_context(context, inputs[0], code_points, alpha, budget));
  // Nothing is scaled or cropped here, so the input must already have this item's `ispe` size.
  if (image.width != extent.width || image.height != extent.height) return fail(kAvifIdentityExtentMismatch);
  return image;
}

Result<YuvImage> decode_grid(const DecodeContext& context, const ItemInfo& info,
                             const ItemProperties& properties,
                             const std::optional<ColorCodePoints>& code_points, bool alpha,
                             std::uint64_t budget) {
  // The payload is read with kMaxImageGridBytes as its budget, then parsed into rows, columns and
  // the output size.
  const ImageGrid grid = TRY(parse_image_grid(
      TRY(read_item_data(context.container, info.item_id, kMaxImageGridBytes)).bytes()));
  const SpatialExtent extent = *properties.spatial_extent;
  if (grid.output_width != extent.width || grid.output_height != extent.height) {
    return fail(kAvifGridDisagreesWithExtent);
  }
  const std::span<const std::uint32_t> tiles =
      TRY(single_reference(context.container, info.item_id, four_cc("dimg")));
  // The product is taken in 64 bits, so rows × columns cannot wrap before the comparison.
  if (tiles.size() != std::uint64_t{grid.rows} * grid.columns) return fail(kAvifGridTileCountMismatch);
  TRY(take_decoded_pixels(context.container, extent));
  YuvImage image = TRY(allocate_yuv_image(extent.width, extent.height, budget));
  // The assembled image is charged against the budget first, and each tile decode gets only what
  // is left. Example: a budget of 10 000 bytes and a grid image of 6 000 bytes give each tile 4
  // 000.
  const std::uint64_t grid_bytes = kYuvImageBytesPerPixel * image.pixel_count();
  if (grid_bytes > budget) return fail(kAvifGridOverBudget);
  const std::uint64_t tile_budget = budget - grid_bytes;
  std::optional<GridTileShape> first_tile;
  // Decoding a tile item again would give the same picture.
  GridTileDecodes decodes(tiles);
  for (std::size_t index = 0; index < tiles.size(); ++index) {
    // A tile's transformations must match those of an empty property set, so a tile with a clean
    // aperture, rotation or mirror is refused.
    if (!same_transformations(TRY(item_properties(context.container, tiles[index])), ItemProperties{})) {
      return fail(kUnsupportedAvifGridTileTransformation);
    }
    // A tile id seen at an earlier index may be copied instead of decoded again. first_tile is
    // always set when earlier is, because an index is recorded only after its tile was placed.
    // When copy_placed_tile answers false, the tile is decoded anew.
    const std::optional<std::size_t> earlier = decodes.last_decoded(tiles[index]);
    if (earlier && TRY(copy_placed_tile(grid, *earlier, index, *first_tile, image, context.cancel))) continue;
    const YuvImage tile = TRY(decode_in_context(context, tiles[index], code_points, alpha, tile_budget));
    // value_or keeps the shape of the first decoded tile, and place_grid_tile checks every later
    // tile against it.
    first_tile = first_tile.value_or(grid_tile_shape(tile));
    TRY(place_grid_tile(grid, index, tile, *first_tile, image, context.cancel));
    decodes.decoded(tiles[index], index);
  }
  // The grid's own `pixi` precision, when present, must equal the tiles' bit depth.
  if (properties.pixel_info && properties.pixel_info->bits_per_channel != first_tile->bit_depth) {
    return fail(kAvifGridPrecisionMismatch);
  }
  // The assembled image takes its representation from the first tile. premultiplied starts false;
  // attach_alpha sets it later when the grid has an alpha item.
  image.code_points = first_tile->code_points;
  image.chroma_layout = first_tile->chroma_layout;
  image.bit_depth = first_tile->bit_depth;
  image.chroma_sample_position = first_tile->chroma_sample_position;
  image.premultiplied = false;
  return image;
}

Status attach_alpha(const DecodeContext& context, std::uint32_t item_id, const ItemProperties& properties,
                    YuvImage& image, std::uint64_t budget) {
  // An item without an alpha item is left as decoded.
  const std::optional<std::uint32_t> alpha_id = TRY(find_alpha_item(context.container, item_id));
  if (!alpha_id) return {};
  // The alpha item's transformations must agree with the colour item's properties.
  if (!same_transformations(TRY(item_properties(context.container, *alpha_id)), properties)) {
    return fail(kAvifTransformationsDisagree);
  }
  // The colour image's bytes are subtracted before alpha is decoded. Example: a budget of 100 000
  // with a colour image of 40 000 bytes leaves 60 000 for the alpha decode.
  const std::uint64_t color_bytes = kYuvImageBytesPerPixel * image.pixel_count();
  if (color_bytes > budget) return fail(kAvifAlphaOverBudget);
  // It is decoded as alpha with no inherited code points, so decode_in_context attaches no alpha
  // to it in turn.
  const YuvImage alpha = TRY(decode_in_context(context, *alpha_id, std::nullopt, true, budget - color_bytes));
  TRY(check_alpha_agreement(image, alpha, context.cancel));
  const std::span<const std::uint32_t> premultiplied_by =
      TRY(single_reference(context.container, item_id, four_cc("prem")));
  // The colour image is marked premultiplied only when its `prem` references name this alpha item.
  image.premultiplied = std::find(premultiplied_by.begin(), premultiplied_by.end(), *alpha_id) != premultiplied_by.end();
  return {};
}

// What every decode of an item starts from.
struct ItemToDecode {
  const ItemInfo& info;
  ItemProperties properties;
  std::optional<ColorCodePoints> code_points;
};

// The item's record and properties, its size checked; the item's own code points, else the
// inherited ones.
Result<ItemToDecode> item_to_decode(const HeifContainer& container, std::uint32_t item_id,
                                    const std::optional<ColorCodePoints>& inherited) {
  // info refers to the container's own record, and ItemToDecode keeps that reference, so the
  // container must outlive it.
  const ItemInfo& info = *TRY(find_item(container, item_id));
  ItemProperties properties = TRY(item_properties(container, item_id));
  // Every decoded item needs an `ispe`, because later steps dereference spatial_extent without
  // checking it.
  if (!properties.spatial_extent) return fail(kMissingAvifSpatialExtent);
  TRY(check_sides_within(properties.spatial_extent->width, properties.spatial_extent->height, kMaxSourceSide));
  // An item's own `nclx` wins. Otherwise the code points handed down from the deriving item apply,
  // so grid tiles without an `nclx` take the grid's.
  std::optional<ColorCodePoints> code_points = properties.nclx ? properties.nclx : inherited;
  return ItemToDecode{info, std::move(properties), std::move(code_points)};
}

Result<YuvImage> decode_in_context(const DecodeContext& context, std::uint32_t item_id,
                                   const std::optional<ColorCodePoints>& inherited, bool alpha,
                                   std::uint64_t budget) {
  // Cancellation is checked once per item before any work, so each grid tile and alpha item checks
  // it too.
  TRY(check_cancelled(context.cancel));
  const DerivationChain& chain = context.chain;
  // The test runs before this id is pushed: with eight items already on the chain, the ninth is
  // refused. An id already on the chain is a cycle. A tile listed twice in one grid is not, since
  // its entry is popped after each decode.
  if (chain.size() >= kMaxDerivationDepth || std::find(chain.begin(), chain.end(), item_id) != chain.end()) {
    return fail(kCyclicAvifDerivation);
  }
  const ChainEntry entry(context.chain, item_id);
  const ItemToDecode item = TRY(item_to_decode(context.container, item_id, inherited));
  const ItemInfo& info = item.info;
  const ItemProperties& properties = item.properties;
  const std::optional<ColorCodePoints>& code_points = item.code_points;
  YuvImage image;
  if (info.item_type == four_cc("av01") || info.item_type == four_cc("hvc1")) {
    image = TRY(decode_coded_item(context, info, properties, code_points, alpha, budget));
  } else if (info.item_type == four_cc("grid")) {
    image = TRY(decode_grid(context, info, properties, code_points, alpha, budget));
  } else if (info.item_type == four_cc("iden")) {
    image = TRY(decode_identity(context, info, *properties.spatial_extent, code_points, alpha, budget));
  } else if (info.item_type == four_cc("tmap")) {
    return fail(kAvifToneMapNotAvailable);
  } else {
    return fail(kUnsupportedAvifItemType);
  }
  // Alpha is attached only when this decode is not itself of an alpha item. The full budget is
  // passed because attach_alpha subtracts the colour bytes itself.
  if (!alpha) TRY(attach_alpha(context, item_id, properties, image, budget));
  return image;
}

}  // namespace

Result<YuvImage> decode_item(const HeifContainer& container, std::uint32_t item_id,
                             const std::optional<ColorCodePoints>& inherited, bool alpha,
                             DerivationChain& chain, std::uint64_t budget, const CancelFlag& cancel) {
  // The caches live for this one call. Every grid tile and nested item within it shares them, and
  // no later decode sees them.
  HevcParameterSetCache hevc_parameter_sets;
  Av1HeaderCache av1_headers;
  return decode_in_context(DecodeContext{container, chain, cancel, hevc_parameter_sets, av1_headers}, item_id,
                           inherited, alpha, budget);
}

Result<std::optional<Av1ItemPicture>> decode_plain_av1_item(const HeifContainer& container, std::uint32_t item_id,
                                                            std::uint64_t budget, const CancelFlag& cancel) {
  // A lookup failure gives nullopt rather than an error, which leaves decode_item to report it.
  const Result<const ItemInfo*> info = find_item(container, item_id);
  if (!info || (*info)->item_type != four_cc("av01")) return std::nullopt;
  const Result<std::optional<std::uint32_t>> alpha_id = find_alpha_item(container, item_id);
  // An item with an alpha item, or whose alpha lookup fails, is left to decode_item.
  if (!alpha_id || *alpha_id) return std::nullopt;
  TRY(check_cancelled(cancel));
  const ItemToDecode item = TRY(item_to_decode(container, item_id, std::nullopt));
  TRY(take_decoded_pixels(container, *item.properties.spatial_extent));
  const CodedItemData coded = TRY(read_coded_item_data(container, item_id, budget));
  // A fresh header cache, since no other item takes part in this decode.
  Av1HeaderCache headers;
  return TRY(decode_av1_item_picture(coded.data.bytes(), item.properties, item.code_points, false,
                                     coded.budget_left, cancel, headers));
}

}  // namespace quib
