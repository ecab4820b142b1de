/*
 * Runs the OBU walks of one decode through a shared Av1SequenceHeaders, so each distinct sequence
 * header is parsed once whether it comes from configOBUs or a payload. ConfigOBU walks are also
 * memoised by address, length, width and height; payload walks are not.
 */
#include "layer-photo/photo/heif/av1/av1_header_cache.h"

namespace quib {

Result<ObuSummary> Av1HeaderCache::config_summary(std::span<const std::uint8_t> config_obus, std::uint32_t width,
                                                  std::uint32_t height, const Av1Decoder& decoder,
                                                  const CancelFlag& cancel) {
  const auto key = std::tuple(config_obus.data(), config_obus.size(), width, height);
  auto found = config_walks_.find(key);
  if (found == config_walks_.end()) {
    // The walk's Result is stored even when it failed, so the same record at the same size fails
    // again without a second walk.
    Result<ObuSummary> walk =
        parse_av1_obus(config_obus, kMaxAv1ConfigObus, width, height, decoder, sequence_headers_, cancel);
    found = config_walks_.emplace(key, std::move(walk)).first;
  }
  return found->second;
}

Result<ObuSummary> Av1HeaderCache::payload_summary(std::span<const std::uint8_t> payload, std::uint32_t width,
                                                   std::uint32_t height, const Av1Decoder& decoder,
                                                   const CancelFlag& cancel) {
  // Nothing is memoised here, but any sequence header in the payload that was already met is
  // answered from sequence_headers_.
  return parse_av1_obus(payload, kMaxAv1Obus, width, height, decoder, sequence_headers_, cancel);
}

}  // namespace quib
