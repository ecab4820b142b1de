#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/tables/cabac_tables.h"

namespace quib::hevc {

// The tables of the decision decoder, laid out for a state byte s = (pStateIdx << 1) |
// valMps: the LPS range at q × 128 + s, the next state at 128 + s after an MPS and at
// 127 − s after an LPS (so that s XOR an all-ones mask selects the LPS entry), and the
// renormalising shift of every range.
struct CabacEngineTables {
  std::array<std::uint8_t, 512> lps_range{};
  std::array<std::uint8_t, 256> next_state{};
  std::array<std::uint8_t, 512> renorm_shift{};
};

// transIdxMps of Table 9-53: the next state after an MPS; states 62 and 63 stay.
constexpr unsigned trans_idx_mps(unsigned p_state_idx) { return p_state_idx < 62 ? p_state_idx + 1 : p_state_idx; }

constexpr CabacEngineTables make_cabac_engine_tables() {
  CabacEngineTables t;
  for (int q = 0; q < 4; ++q) {
    for (int s = 0; s < 128; ++s) t.lps_range[q * 128 + s] = kRangeTabLps[s >> 1][q];
  }
  for (int s = 0; s < 128; ++s) {
    int state = s >> 1;
    int mps = s & 1;
    t.next_state[128 + s] = static_cast<std::uint8_t>(2 * trans_idx_mps(state) + mps);
    t.next_state[127 - s] = static_cast<std::uint8_t>(2 * kTransIdxLps[state] + (mps ^ (state == 0 ? 1 : 0)));
  }
  t.renorm_shift[0] = 9;
  for (int r = 1; r < 512; ++r) t.renorm_shift[r] = static_cast<std::uint8_t>(9 - std::bit_width(unsigned(r)));
  return t;
}

inline constexpr CabacEngineTables kCabacEngine = make_cabac_engine_tables();

inline constexpr std::string_view kCabacInitTooShort = "CABAC init needs at least 2 bytes";
inline constexpr std::string_view kCabacReinitTooShort = "CABAC reinit needs at least 2 bytes";

// The arithmetic decoding engine of one slice segment (H.265 9.3.4.3). `value` keeps the
// offset scaled by 2^17 (aligned with range << 17); the bits below it hold up to 16
// pre-read stream bits and a single 1 marker bit, and two more bytes are fetched when
// the marker leaves the low 16 bits. Bytes at or past the end of the data read as 0.
// Hot loops copy the whole engine into a local and write it back afterwards.
struct CabacDecoder {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  std::size_t position = 0;  // the next byte to fetch
  std::uint32_t value = 0;
  std::uint32_t range = 0;

  // A context-coded bin; the state byte moves on in place.
  [[gnu::always_inline]] unsigned decode_decision(std::uint8_t& state) {
    unsigned s = state;
    std::uint32_t lps = kCabacEngine.lps_range[((range >> 6) & 3) * 128 + s];
    std::uint32_t mps = range - lps;
    std::uint32_t scaled_mps = mps << 17;
    // All ones when the offset falls into the LPS interval.
    std::uint32_t lps_mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled_mps - value) >> 31);
    value -= scaled_mps & lps_mask;
    range = mps ^ ((mps ^ lps) & lps_mask);
    int selected = static_cast<int>(s ^ lps_mask);  // s, or -s - 1 for an LPS
    state = kCabacEngine.next_state[128 + static_cast<std::int8_t>(selected)];
    unsigned shift = kCabacEngine.renorm_shift[range];
    range <<= shift;
    value <<= shift;
    if ((value & 0xFFFF) == 0) [[unlikely]] refill_at_marker();
    return static_cast<unsigned>(selected) & 1;
  }

  [[gnu::always_inline]] unsigned decode_bypass() {
    value <<= 1;
    if ((value & 0xFFFF) == 0) [[unlikely]] value += fetch_two_bytes() - 0xFFFFu;
    std::uint32_t scaled_range = range << 17;
    std::uint32_t take = ~static_cast<std::uint32_t>(static_cast<std::int32_t>(value - scaled_range) >> 31);
    value -= scaled_range & take;
    return take & 1;
  }

  // `count` bypass bins read as a number, the first bin most significant (count ≤ 32).
  [[gnu::always_inline]] std::uint32_t decode_bypass_bits(unsigned count) {
    std::uint32_t bits = 0;
    for (unsigned i = 0; i < count; ++i) bits = (bits << 1) | decode_bypass();
    return bits;
  }

  // end_of_slice_segment_flag and pcm_flag. After a 1 the range stays two below its
  // value before the call and nothing is renormalised.
  unsigned decode_terminate() {
    range -= 2;
    if (value >= range << 17) return 1;
    if (range < 256) {
      range <<= 1;
      value <<= 1;
      if ((value & 0xFFFF) == 0) value += fetch_two_bytes() - 0xFFFFu;
    }
    return 0;
  }

  // The first byte after the bits the engine has consumed, taken after a terminate bin
  // of 1: where PCM samples start.
  std::size_t consumed_byte_end() const {
    return position - (value & 1) - ((value & 0x1FF) != 0 ? 1 : 0);
  }

 private:
  // (data[position] << 9) + (data[position + 1] << 1), then two bytes on.
  std::uint32_t fetch_two_bytes() {
    std::uint32_t bits;
    if (position + 2 <= length) [[likely]] {
      bits = (std::uint32_t(data[position]) << 9) | (std::uint32_t(data[position + 1]) << 1);
    } else {
      bits = (std::uint32_t(byte_at(position)) << 9) | (std::uint32_t(byte_at(position + 1)) << 1);
    }
    position += 2;
    return bits;
  }

  std::uint8_t byte_at(std::size_t index) const { return index < length ? data[index] : 0; }

  // Inserts two bytes just below the marker, wherever a renormalisation left it.
  void refill_at_marker() {
    unsigned zeros = static_cast<unsigned>(std::countr_zero(value));
    value += (fetch_two_bytes() - 0xFFFFu) << ((zeros - 16) & 31);
  }
};

// Starts the engine at byte `offset` of `data` (the slice data, a substream, or the byte
// after PCM samples). Needs two bytes there.
HevcResult<CabacDecoder> start_cabac(std::span<const std::uint8_t> data, std::size_t offset);
HevcStatus reinit_cabac(CabacDecoder& decoder, std::size_t offset);

}  // namespace quib::hevc
