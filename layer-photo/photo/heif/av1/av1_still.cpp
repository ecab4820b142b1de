/*
 * Decodes one AV1 still into a picture the decoder lends. It first walks the configOBUs and the
 * payload through Av1HeaderCache and estimates the decoder's workspace against the budget, all
 * before any decoder is opened. It then opens a session limited to width × height pixels and feeds
 * it the configOBUs followed by the payload. Send and fetch rounds run until the decoder has
 * nothing more, and each returned picture is checked against the container's size. The session is
 * returned with the last picture, which keeps its planes alive.
 */
#include "layer-photo/photo/heif/av1/av1_still.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "layer-photo/photo/import_limits.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::uint64_t kWorkspaceFixedBytes = 2097152;

// Rounds up to a multiple of 128: 1000 becomes 1024.
std::uint64_t align128(std::uint32_t value) { return (std::uint64_t{value} + 127) / 128 * 128; }

// The multiplier is 24 when no frame OBU was counted, and 8 × (n + 2) with n capped at 9
// otherwise. One frame gives 24; nine or more give 88.
std::uint64_t workspace_factor(std::uint64_t frame_obu_count) {
  if (frame_obu_count == 0) return 24;
  return 8 * (std::min<std::uint64_t>(frame_obu_count, 9) + 2);
}

Status check_picture(const Av1Picture& picture, std::uint32_t width, std::uint32_t height) {
  const bool size_matches = picture.width > 0 && picture.height > 0 &&
                            static_cast<std::uint32_t>(picture.width) == width &&
                            static_cast<std::uint32_t>(picture.height) == height;
  const int bits = picture.bits_per_component;
  // The size must equal the container's exactly, at 8, 10 or 12 bits and a layout from 0 to 3.
  if (!size_matches || (bits != 8 && bits != 10 && bits != 12) || picture.layout < 0 || picture.layout > 3) {
    return fail(kAv1ImageDisagreesWithContainer);
  }
  const std::uint64_t sample_bytes = bits == 8 ? 1 : 2;
  const std::uint64_t luma_row = std::uint64_t{width} * sample_bytes;
  // Subsampled chroma rows hold half the width rounded up: width 5 gives 3 samples.
  const std::uint64_t chroma_row = picture.layout == 3 ? luma_row : (std::uint64_t{width} + 1) / 2 * sample_bytes;
  // Negative strides are allowed, so only their magnitude must cover a row.
  bool planes_valid = picture.planes[0] != nullptr && std::abs(picture.strides[0]) >= static_cast<std::ptrdiff_t>(luma_row);
  if (picture.layout != 0) {
    planes_valid = planes_valid && picture.planes[1] != nullptr && picture.planes[2] != nullptr &&
                   std::abs(picture.strides[1]) >= static_cast<std::ptrdiff_t>(chroma_row);
  }
  if (!planes_valid) return fail(kInvalidDecodedAv1Plane);
  if (!picture.color_header) return fail(kMissingDecodedAv1ColorHeader);
  return {};
}

// What can be checked before a decoder is opened: the OBUs, the workspace and the frame count.
Status check_coded_still(std::span<const std::uint8_t> payload, std::span<const std::uint8_t> config_obus,
                         std::uint32_t width, std::uint32_t height, std::uint64_t budget,
                         const Av1Decoder& decoder, Av1HeaderCache& headers, const CancelFlag& cancel) {
  // Over-long configOBUs are refused before any walk, with the missing-sequence-header message.
  if (config_obus.size() > kMaxAv1ConfigObuBytes) return fail(kMissingAv1SequenceHeader);
  const ObuSummary config = TRY(headers.config_summary(config_obus, width, height, decoder, cancel));
  const ObuSummary coded = TRY(headers.payload_summary(payload, width, height, decoder, cancel));
  // The configOBUs may hold no frames, and a sequence header must appear in them or in the
  // payload.
  if (config.frame_obu_count != 0 || !(config.sequence_header_seen || coded.sequence_header_seen)) {
    return fail(kMissingAv1SequenceHeader);
  }
  // The workspace estimate counts the bytes of both the configOBUs and the payload.
  const std::uint64_t workspace = TRY(av1_workspace_estimate(width, height, coded.frame_obu_count,
                                                             config_obus.size() + payload.size()));
  if (workspace > budget) return fail(kAv1DecoderOverBudget);
  // The frame count is checked only after the budget.
  if (coded.frame_obu_count > kMaxAv1StillFrames) return fail(kAv1TooManyFrames);
  return {};
}

// The send and fetch rounds; on success the session holds the last picture returned.
Status run_decode_loop(Av1Session& session, std::uint32_t width, std::uint32_t height,
                       const CancelFlag& cancel) {
  bool picture_held = false;
  for (std::uint64_t round = 1;; ++round) {
    TRY(check_cancelled(cancel));
    // The round cap bounds a decoder that keeps answering without finishing.
    if (round > kMaxAv1DecodeRounds) return fail(kAv1DecoderDidNotFinish);
    // Data is sent only while input remains; later rounds only fetch pictures.
    if (session.remaining_input() != 0) {
      const int sent = session.send_data();
      if (sent != 0 && sent != kAv1TryAgain) return fail("Invalid AV1 image (" + std::to_string(sent) + ")");
    }
    const int fetched = session.get_picture();
    if (fetched == 0) {
      TRY(check_picture(session.picture(), width, height));
      picture_held = true;
    } else if (fetched == kAv1TryAgain) {
      // A request to try again while input is still unsent means nothing moved forward.
      if (session.remaining_input() != 0) return fail(kAv1DecoderMadeNoProgress);
      TRY(check_cancelled(cancel));
      // Finishing with no picture returned is a failure.
      if (!picture_held) return fail(no_decoded_av1_image_error());
      return {};
    } else {
      return fail("Cannot decode AV1 image (" + std::to_string(fetched) + ")");
    }
  }
}

}  // namespace

Result<std::uint64_t> av1_workspace_estimate(std::uint32_t width, std::uint32_t height,
                                             std::uint64_t frame_obu_count,
                                             std::uint64_t coded_bytes) {
  // For 1000×1000 with one frame: 1024 × 1024 × 24 = 25,165,824, plus 2,097,152 fixed bytes, plus
  // the coded bytes. An overflow at any step fails.
  std::optional<std::uint64_t> area = checked_mul(align128(width), align128(height));
  if (area) area = checked_mul(*area, workspace_factor(frame_obu_count));
  if (area) area = checked_add(*area, kWorkspaceFixedBytes);
  if (area) area = checked_add(*area, coded_bytes);
  if (!area) return fail(kAv1WorkspaceOverflow);
  return *area;
}

std::string no_decoded_av1_image_error() { return "AV1 payload contains no decoded image"; }

Result<Av1StillPicture> decode_av1_still(std::span<const std::uint8_t> payload,
                                         std::span<const std::uint8_t> config_obus,
                                         std::uint32_t width, std::uint32_t height,
                                         std::uint64_t budget, const CancelFlag& cancel,
                                         const Av1Decoder& decoder, Av1HeaderCache& headers) {
  TRY(check_cancelled(cancel));
  TRY(check_sides_within(width, height, kMaxSourceSide));
  TRY(check_coded_still(payload, config_obus, width, height, budget, decoder, headers, cancel));
  // The product must fit in 32 bits because it is the decoder's pixel limit: 65536 × 65536 would
  // overflow.
  const std::optional<std::uint32_t> frame_size_limit = checked_mul(width, height);
  if (!frame_size_limit) return fail(kAv1ImageSizeOverflow);
  std::unique_ptr<Av1Session> session;
  const int opened = decoder.open(*frame_size_limit, session);
  if (opened != 0 || !session) return fail("Cannot initialise the AV1 decoder (" + std::to_string(opened) + ")");
  // The configOBUs go first so their sequence header comes before the payload's frames.
  const std::span<std::uint8_t> input = session->create_data(config_obus.size() + payload.size());
  if (input.empty()) return fail(kAv1PacketAllocationFailed);
  std::copy(config_obus.begin(), config_obus.end(), input.begin());
  std::copy(payload.begin(), payload.end(), input.begin() + static_cast<std::ptrdiff_t>(config_obus.size()));
  TRY(run_decode_loop(*session, width, height, cancel));
  const Av1Picture picture = session->picture();
  // The held picture passed check_picture when it was fetched, so its colour header is present.
  const Av1ColorHeader& color = *picture.color_header;
  // The session is moved into the result because the picture only borrows its planes, which stay
  // valid while the session lives.
  return Av1StillPicture{.session = std::move(session),
                         .picture = picture,
                         .code_points = {.colour_primaries = color.colour_primaries,
                                         .transfer_characteristics = color.transfer_characteristics,
                                         .matrix_coefficients = color.matrix_coefficients,
                                         .full_range_flag = color.full_range}};
}

}  // namespace quib
