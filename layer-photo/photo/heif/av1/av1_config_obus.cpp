/*
 * Memoises parse_av1_obus walks of `av1C` configOBUs in a map keyed by the bytes' address, length,
 * width and height. A failed walk is stored and returned again, and equal bytes at two addresses
 * are walked twice.
 */
#include "layer-photo/photo/heif/av1/av1_config_obus.h"

namespace quib {

Result<ObuSummary> Av1ConfigObuCache::summary(std::span<const std::uint8_t> config_obus, std::uint32_t width,
                                              std::uint32_t height, const Av1Decoder& decoder,
                                              const CancelFlag& cancel) {
  const auto key = std::tuple(config_obus.data(), config_obus.size(), width, height);
  auto found = walks_.find(key);
  if (found == walks_.end()) {
    found = walks_.emplace(key, parse_av1_obus(config_obus, kMaxAv1ConfigObus, width, height, decoder, cancel)).first;
  }
  return found->second;
}

}  // namespace quib
