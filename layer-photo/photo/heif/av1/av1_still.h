#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "layer-photo/photo/heif/av1/av1_header_cache.h"
#include "layer-photo/photo/heif/av1/av1_decoder.h"
#include "layer-photo/photo/heif/av1/av1_obus.h"
#include "layer-photo/photo/heif/yuv/color_code_points.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kMissingAv1SequenceHeader[] =
    "Missing AV1 sequence header or invalid configuration OBUs";
inline constexpr char kAv1WorkspaceOverflow[] = "AV1 workspace size overflow";
inline constexpr char kAv1DecoderOverBudget[] = "AV1 decoder exceeds the codec budget";
inline constexpr char kAv1ImageSizeOverflow[] = "AV1 image size overflow";
inline constexpr char kAv1PacketAllocationFailed[] = "AV1 packet allocation failed";
inline constexpr char kAv1DecoderDidNotFinish[] = "AV1 decoder did not finish the image";
inline constexpr char kAv1DecoderMadeNoProgress[] = "AV1 decoder made no progress";
inline constexpr char kAv1ImageDisagreesWithContainer[] = "Decoded AV1 image disagrees with its container";
inline constexpr char kInvalidDecodedAv1Plane[] = "Invalid decoded AV1 plane";
inline constexpr char kMissingDecodedAv1ColorHeader[] = "Missing decoded AV1 color header";
inline constexpr char kAv1TooManyFrames[] = "AV1 image holds too many frames";

// The most frame OBUs one still may hold. A still holds one, a layered still one per layer (at
// most four); every frame costs the decoder about the picture's area however few its bytes (a
// frame header that shows a held frame again applies its film grain anew), so a still costs at
// most a few times what decoding its picture once costs.
inline constexpr std::uint64_t kMaxAv1StillFrames = 16;

// The most send and fetch rounds one still may take.
inline constexpr std::uint64_t kMaxAv1DecodeRounds = 65536;

// The decoded still: the session keeps the picture's planes alive.
struct Av1StillPicture {
  std::unique_ptr<Av1Session> session;
  Av1Picture picture;
  ColorCodePoints code_points;
};

// The decoder's working memory for a `width` × `height` still whose payload holds
// `frame_obu_count` frame OBUs and `coded_bytes` bytes in all.
Result<std::uint64_t> av1_workspace_estimate(std::uint32_t width, std::uint32_t height,
                                             std::uint64_t frame_obu_count,
                                             std::uint64_t coded_bytes);

std::string no_decoded_av1_image_error();

// Decodes the coded still (`config_obus` first, then `payload`, as one input buffer) with one
// decoder instance; the last picture returned wins. The walk of `config_obus` and the parse of
// each sequence header are taken from `headers`, which keeps them for the stills that share them.
Result<Av1StillPicture> decode_av1_still(std::span<const std::uint8_t> payload,
                                         std::span<const std::uint8_t> config_obus,
                                         std::uint32_t width, std::uint32_t height,
                                         std::uint64_t budget, const CancelFlag& cancel,
                                         const Av1Decoder& decoder, Av1HeaderCache& headers);

}  // namespace quib
