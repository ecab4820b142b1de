#include "hevc_decoder/bitstream/nal_unit.h"

#include <algorithm>
#include <optional>

namespace quib::hevc {
namespace {

constexpr std::size_t kHeaderBytes = 2;

struct StartCode {
  std::size_t position;  // first byte of the 00 00 01 pattern
  std::size_t next;      // first byte after it
};

// The first 00 00 01 at or after `from`. A fourth leading zero needs no test of its
// own: it ends the unit before and is trimmed with the other zero bytes there.
std::optional<StartCode> find_start_code(std::span<const std::uint8_t> bytes, std::size_t from) {
  std::size_t i = from + 2;
  while (i < bytes.size()) {
    std::uint8_t byte = bytes[i];
    if (byte > 1) {
      i += 3;
    } else if (byte == 0) {
      i += 1;
    } else if (bytes[i - 1] == 0 && bytes[i - 2] == 0) {
      return StartCode{i - 2, i + 1};
    } else {
      i += 3;
    }
  }
  return std::nullopt;
}

bool has_emulation_prevention(std::span<const std::uint8_t> payload) {
  static constexpr std::uint8_t kPattern[] = {0, 0, 3};
  return std::search(payload.begin(), payload.end(), std::begin(kPattern), std::end(kPattern)) !=
         payload.end();
}

// Copies the payload without its emulation_prevention_three_bytes in one forward pass.
void remove_emulation_prevention(std::span<const std::uint8_t> payload, NalUnit& unit) {
  std::vector<std::uint8_t> copy;
  copy.reserve(payload.size());
  std::size_t i = 0;
  while (i < payload.size()) {
    if (i + 2 < payload.size() && payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 3) {
      copy.push_back(0);
      copy.push_back(0);
      unit.emulation_prevention_positions.push_back(static_cast<std::uint32_t>(i + 2));
      i += 3;
    } else {
      copy.push_back(payload[i]);
      i += 1;
    }
  }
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
  if (payload.size() >= 3 && has_emulation_prevention(payload)) {
    remove_emulation_prevention(payload, unit);
  } else {
    unit.borrow_payload(payload);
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
  auto start_code = find_start_code(stream, 0);
  while (start_code) {
    std::size_t begin = start_code->next;
    start_code = find_start_code(stream, begin);
    std::size_t end = stream.size();
    if (start_code) {
      end = start_code->position;
      while (end > begin && stream[end - 1] == 0) --end;
    }
    if (auto unit = make_unit(stream.subspan(begin, end - begin))) units.push_back(std::move(*unit));
  }
  return units;
}

}  // namespace quib::hevc
