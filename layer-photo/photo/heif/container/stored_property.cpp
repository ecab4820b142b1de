#include "layer-photo/photo/heif/container/stored_property.h"

#include <algorithm>

namespace quib {
namespace {

constexpr std::size_t kVersionWordBytes = 4;

// The bytes after the version word up to the first NUL, when there is one.
std::optional<std::span<const std::uint8_t>> text_before_nul(std::span<const std::uint8_t> payload) {
  if (payload.size() < kVersionWordBytes) return std::nullopt;
  const std::span<const std::uint8_t> text = payload.subspan(kVersionWordBytes);
  const auto nul = std::ranges::find(text, std::uint8_t{0});
  if (nul == text.end()) return std::nullopt;
  return text.first(static_cast<std::size_t>(nul - text.begin()));
}

}  // namespace

StoredProperty stored_property(const FourCc& type, std::span<const std::uint8_t> payload) {
  const bool auxiliary = type == four_cc("auxC");
  return {.type = type, .payload = payload, .auxiliary_type = auxiliary ? text_before_nul(payload) : std::nullopt};
}

}  // namespace quib
