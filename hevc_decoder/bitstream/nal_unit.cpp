#include "hevc_decoder/bitstream/nal_unit.h"

#include <optional>

namespace quib::hevc {
namespace {

constexpr std::size_t kHeaderBytes = 2;

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The position of the first 00 00 `last` at or after `from`, or kNotFound. A byte that
// is neither 0 nor `last` cannot belong to a match ending at, one or two past it.
std::size_t find_zero_zero(std::span<const std::uint8_t> bytes, std::size_t from, std::uint8_t last) {
  std::size_t i = from + 2;
  while (i < bytes.size()) {
    std::uint8_t byte = bytes[i];
    if (byte == 0) {
      i += 1;
    } else if (byte == last && bytes[i - 1] == 0 && bytes[i - 2] == 0) {
      return i - 2;
    } else {
      i += 3;
    }
  }
  return kNotFound;
}

// A start code is 00 00 01; a fourth leading zero needs no test of its own: it ends the
// unit before and is trimmed with the other zero bytes there.
std::size_t find_start_code(std::span<const std::uint8_t> bytes, std::size_t from) {
  return find_zero_zero(bytes, from, 1);
}

// Copies the payload without its emulation_prevention_three_bytes, from `first` (the
// first 00 00 03) on, in one forward pass.
void remove_emulation_prevention(std::span<const std::uint8_t> payload, std::size_t first, NalUnit& unit) {
  std::vector<std::uint8_t> copy;
  copy.reserve(payload.size());
  std::size_t copied = 0;
  for (std::size_t match = first; match != kNotFound; match = find_zero_zero(payload, copied, 3)) {
    copy.insert(copy.end(), payload.begin() + copied, payload.begin() + match + 2);
    unit.emulation_prevention_positions.push_back(static_cast<std::uint32_t>(match + 2));
    copied = match + 3;
  }
  copy.insert(copy.end(), payload.begin() + copied, payload.end());
  unit.own_payload(std::move(copy));
}

std::optional<NalUnit> make_unit(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  bool forbidden_zero_bit = (bytes[0] & 0x80) != 0;
  std::uint8_t temporal_id_plus1 = bytes[1] & 7;
  if (forbidden_zero_bit || temporal_id_plus1 == 0) return std::nullopt;

  NalUnit unit;
  unit.nal_unit_type = (bytes[0] >> 1) & 0x3F;
  unit.nuh_layer_id = static_cast<std::uint8_t>((bytes[0] & 1) << 5 | bytes[1] >> 3);
  unit.temporal_id = temporal_id_plus1 - 1;
  unit.unit_type = map_nal_unit_type(unit.nal_unit_type);
  auto payload = bytes.subspan(kHeaderBytes);
  std::size_t first = find_zero_zero(payload, 0, 3);
  if (first == kNotFound) {
    unit.borrow_payload(payload);
  } else {
    remove_emulation_prevention(payload, first, unit);
  }
  return unit;
}

}  // namespace

NalUnitType map_nal_unit_type(std::uint8_t nal_unit_type) {
  if (nal_unit_type <= 9) return static_cast<NalUnitType>(nal_unit_type);
  if (nal_unit_type >= 16 && nal_unit_type <= 21)
    return static_cast<NalUnitType>(nal_unit_type - 16 + std::uint8_t(NalUnitType::BlaWLp));
  if (nal_unit_type >= 32 && nal_unit_type <= 40)
    return static_cast<NalUnitType>(nal_unit_type - 32 + std::uint8_t(NalUnitType::VpsNut));
  return NalUnitType::Reserved;
}

std::vector<NalUnit> split_annexb(std::span<const std::uint8_t> stream) {
  std::vector<NalUnit> units;
  if (stream.size() < 3) return units;
  std::size_t start_code = find_start_code(stream, 0);
  while (start_code != kNotFound) {
    std::size_t begin = start_code + 3;
    start_code = find_start_code(stream, begin);
    std::size_t end = stream.size();
    if (start_code != kNotFound) {
      end = start_code;
      while (end > begin && stream[end - 1] == 0) --end;
    }
    if (auto unit = make_unit(stream.subspan(begin, end - begin))) units.push_back(std::move(*unit));
  }
  return units;
}

}  // namespace quib::hevc
