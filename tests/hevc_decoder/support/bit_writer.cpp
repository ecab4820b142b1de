/*
 * Builds HEVC test bitstreams bit by bit. BitWriter packs values most significant bit first into a
 * byte vector, and its Exp-Golomb, alignment and append helpers are all built on bits(). The
 * finished RBSP bytes then pass through escape_rbsp inside nal_unit, and annexb joins the
 * resulting units behind start codes.
 */
#include "tests/hevc_decoder/support/bit_writer.h"

namespace quib::hevc::test {

void BitWriter::bits(std::uint64_t value, unsigned count) {
  // Counts i from count - 1 down to 0, so the top bit of the field is written first; a count of 0
  // writes nothing.
  for (unsigned i = count; i-- > 0;) {
    // A zero byte is appended only at a byte boundary. bytes_ therefore always holds
    // ceil(bit_count_ / 8) bytes, and any bits not yet written stay zero.
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bit_count_ % 8));
    ++bit_count_;
  }
}

void BitWriter::ue(std::uint64_t value) {
  std::uint64_t code = value + 1;
  // length is the bit width of value + 1. For example, value 3 gives code 4 (binary 100) and
  // length 3, so the output is 00 then 100, or 00100.
  unsigned length = 64 - static_cast<unsigned>(__builtin_clzll(code));
  bits(0, length - 1);
  bits(code, length);
}

void BitWriter::se(std::int64_t value) {
  // Positive k maps to 2k - 1, and zero or negative k maps to -2k. So se(2) writes ue(3), se(-2)
  // writes ue(4), and se(0) writes ue(0).
  ue(value > 0 ? std::uint64_t(2 * value - 1) : std::uint64_t(-2 * value));
}

void BitWriter::trailing_bits() {
  flag(true);
  zero_to_byte_end();
}

void BitWriter::zero_to_byte_end() {
  while (!byte_aligned()) flag(false);
}

void BitWriter::append(const BitWriter& other) {
  // Copies one bit at a time, so the other writer's bits land correctly at any alignment and its
  // zero padding is not copied.
  for (std::size_t i = 0; i < other.bit_count_; ++i)
    bits((other.bytes_[i / 8] >> (7 - i % 8)) & 1, 1);
}

std::vector<std::uint8_t> escape_rbsp(std::span<const std::uint8_t> rbsp) {
  std::vector<std::uint8_t> escaped;
  int zeros = 0;
  for (std::uint8_t byte : rbsp) {
    // After two zero bytes, any byte from 0 to 3 gets a 0x03 written before it. The zero run then
    // restarts, because the inserted byte is nonzero. For example, 00 00 01 becomes 00 00 03 01.
    if (zeros >= 2 && byte <= 3) {
      escaped.push_back(3);
      zeros = 0;
    }
    escaped.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return escaped;
}

std::vector<std::uint8_t> nal_unit(std::uint8_t nal_unit_type, std::span<const std::uint8_t> rbsp,
                                   std::uint8_t nuh_layer_id, std::uint8_t temporal_id_plus1) {
  // The first header byte holds a zero forbidden bit, six type bits and the top bit of the six-bit
  // layer id. The second holds the low five layer bits and the three-bit temporal_id_plus1. Type
  // 32 with the defaults gives 0x40 0x01.
  std::vector<std::uint8_t> unit{static_cast<std::uint8_t>(nal_unit_type << 1 | nuh_layer_id >> 5),
                                 static_cast<std::uint8_t>((nuh_layer_id & 31) << 3 | temporal_id_plus1)};
  auto escaped = escape_rbsp(rbsp);
  unit.insert(unit.end(), escaped.begin(), escaped.end());
  return unit;
}

std::vector<std::uint8_t> annexb(std::initializer_list<std::vector<std::uint8_t>> units) {
  std::vector<std::uint8_t> stream;
  for (const auto& unit : units) {
    // Every unit, including the first, is preceded by the four-byte start code 00 00 00 01.
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  return stream;
}

}  // namespace quib::hevc::test
