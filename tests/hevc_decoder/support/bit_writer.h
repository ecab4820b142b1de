#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace quib::hevc::test {

// Writes syntax elements most significant bit first, as an encoder would.
class BitWriter {
 public:
  void bits(std::uint64_t value, unsigned count);
  void flag(bool value) { bits(value ? 1 : 0, 1); }
  void ue(std::uint64_t value);  // up to 2^32 - 2
  void se(std::int64_t value);
  // rbsp_trailing_bits() and byte_alignment(): a one bit, then zeros to the byte end.
  void trailing_bits();
  // Zeros to the byte end (a no-op when aligned).
  void zero_to_byte_end();
  void append(const BitWriter& other);

  std::size_t bit_count() const { return bit_count_; }
  bool byte_aligned() const { return bit_count_ % 8 == 0; }
  // The bytes written so far; a partial last byte is padded with zeros.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bit_count_ = 0;
};

// An RBSP with emulation_prevention_three_bytes inserted.
std::vector<std::uint8_t> escape_rbsp(std::span<const std::uint8_t> rbsp);
// A NAL unit: the two header bytes followed by the escaped RBSP.
std::vector<std::uint8_t> nal_unit(std::uint8_t nal_unit_type, std::span<const std::uint8_t> rbsp,
                                   std::uint8_t nuh_layer_id = 0, std::uint8_t temporal_id_plus1 = 1);
// Units joined with four-byte start codes.
std::vector<std::uint8_t> annexb(std::initializer_list<std::vector<std::uint8_t>> units);

}  // namespace quib::hevc::test
