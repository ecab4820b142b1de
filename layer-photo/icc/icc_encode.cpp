/*
 * Serialises a profile through the colour engine, then overwrites the header's date, illuminant
 * and profile ID so the bytes depend only on the profile's content. The EngineCall is created
 * first so that a failure reports this save's own description.
 */
#include "layer-photo/icc/icc_encode.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "layer-photo/icc/icc_engine_call.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr std::size_t kDateOffset = 24;
constexpr std::array<std::uint8_t, 12> kFixedDate = {0x07, 0xEA, 0x00, 0x01, 0x00, 0x01,
                                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr std::size_t kIlluminantOffset = 68;
constexpr std::size_t kProfileIdOffset = 84;
constexpr std::size_t kProfileIdSize = 16;

void store_s15_fixed16(double value, std::uint8_t* out) {
  // Rounds to the nearest 1/65536 and writes big-endian through int32, so negative values come out
  // as two's complement. For example, 0.9642 gives 63190, written as bytes 00 00 F6 D6.
  const auto fixed = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(value * 65536.0 + 0.5)));
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(fixed >> (24 - 8 * i));
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_icc_profile(const IccProfile& profile) {
  EngineCall call;
  cmsUInt32Number size = 0;
  // The first save, with a null buffer, only reports the size needed.
  if (!cmsSaveProfileToMem(profile.handle(), nullptr, &size))
    return fail(call.failure_text(kInvalidIccProfile));
  std::vector<std::uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile.handle(), bytes.data(), &size))
    return fail(call.failure_text(kInvalidIccProfile));
  require_invariant(size == bytes.size() && size >= kProfileIdOffset + kProfileIdSize,
                    "The engine writes a whole ICC header");
  std::copy(kFixedDate.begin(), kFixedDate.end(), bytes.begin() + kDateOffset);
  const Vector3 white = profile.white_point();
  for (std::size_t i = 0; i < 3; ++i) store_s15_fixed16(white[i], &bytes[kIlluminantOffset + 4 * i]);
  std::fill_n(bytes.begin() + kProfileIdOffset, kProfileIdSize, 0);
  return bytes;
}

}  // namespace quib
