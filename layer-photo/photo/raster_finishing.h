#pragma once

#include <cstdint>
#include <vector>

#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-photo/photo/import_limits.h"
#include "layer-core/base/function_ref.h"
#include "layer-core/base/uninitialized_bytes.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/source_builder.h"

namespace quib {

inline constexpr char kDecodedOverCodecBudget[] = "The decoded image exceeds the codec budget";
inline constexpr char kImageAllocationFailed[] = "Image allocation failed";
inline constexpr char kIncompleteDecodedImage[] = "Incomplete decoded image";
inline constexpr char kInvalidSourceOrientation[] = "Invalid source orientation";

// The working-memory terms of one importer's whole-frame decode.
struct DecodeBudgetTerms {
  // Bytes per pixel of the interleaved buffer.
  std::uint64_t bpp = 0;
  // Further working bytes per pixel.
  std::uint64_t extra = 0;
  std::uint64_t variable = 0;
  std::uint64_t fixed = 0;
};

// Checks the picture size against the side limit and the decode's working memory,
// pixels x (bpp + extra) + 256 x width x bpp + fixed + variable, against codec_budget.
// Returns the length of the interleaved buffer, width x height x bpp.
Result<std::uint64_t> check_decoded_budget(std::uint32_t width, std::uint32_t height,
                                           const DecodeBudgetTerms& terms, const ImportLimits& limits);

// `length` zero bytes, or "Image allocation failed" when the memory cannot be had. Large
// buffers are asked for huge pages before their first touch.
Result<std::vector<std::uint8_t>> zeroed_buffer(std::uint64_t length);

// `length` bytes that the caller overwrites in full, taken without filling them; the same
// failure and huge-page advice as `zeroed_buffer`.
Result<UninitializedBytes> uninitialized_buffer(std::uint64_t length);

// Turns a whole interleaved picture (rows from the top, each pixel the layout's channels in
// the sample format) into a decoded source under decoded_budget, then stores the resolution
// and applies the orientation. Formats without such data pass unit None and orientation 1.
Result<DecodedSource> finish_decoded_raster(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height, ColorDescription description,
                                            const ExifOrientation& placement, const ImportLimits& limits);

// The same over rows that `push_rows` hands to the builder, width × height of them from the
// top, without the whole picture in one buffer.
Result<DecodedSource> build_decoded_raster(std::uint32_t width, std::uint32_t height, ColorDescription description,
                                           const ExifOrientation& placement, const ImportLimits& limits,
                                           FunctionRef<Status(SourceBuilder&)> push_rows);

// Stores the resolution in the source (unit None leaves it without one) and turns an
// orientation other than 1 upright by re-tiling the source under the byte limit.
Result<DecodedSource> apply_orientation(DecodedSource source, const ImageResolution& resolution,
                                        std::uint16_t orientation, std::uint64_t byte_limit);

}  // namespace quib
