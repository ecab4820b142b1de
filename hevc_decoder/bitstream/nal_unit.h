#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quib::hevc {

// The decoder's own numbering of nal_unit_type values: the VCL types in order, the
// IRAP types, the non-VCL types, and one value for every reserved or unspecified type.
enum class NalUnitType : std::uint8_t {
  TrailN = 0,
  TrailR = 1,
  TsaN = 2,
  TsaR = 3,
  StsaN = 4,
  StsaR = 5,
  RadlN = 6,
  RadlR = 7,
  RaslN = 8,
  RaslR = 9,
  BlaWLp = 10,
  BlaWRadl = 11,
  BlaNLp = 12,
  IdrWRadl = 13,
  IdrNLp = 14,
  CraNut = 15,
  VpsNut = 16,
  SpsNut = 17,
  PpsNut = 18,
  AudNut = 19,
  EosNut = 20,
  EobNut = 21,
  FdNut = 22,
  PrefixSeiNut = 23,
  SuffixSeiNut = 24,
  Reserved = 25,
};

NalUnitType map_nal_unit_type(std::uint8_t nal_unit_type);

inline bool is_irap(NalUnitType type) {
  return type >= NalUnitType::BlaWLp && type <= NalUnitType::CraNut;
}
inline bool is_idr(NalUnitType type) {
  return type == NalUnitType::IdrWRadl || type == NalUnitType::IdrNLp;
}
inline bool is_bla(NalUnitType type) {
  return type >= NalUnitType::BlaWLp && type <= NalUnitType::BlaNLp;
}

// One NAL unit of an Annex-B stream. The payload (the bytes after the 2-byte header)
// points into the stream when nothing had to be removed; otherwise the unit owns a copy
// without its emulation_prevention_three_bytes, whose offsets (counted from the first
// payload byte, before removal) it keeps for locating entry points in slice data.
class NalUnit {
 public:
  std::vector<std::uint32_t> emulation_prevention_positions;
  NalUnitType unit_type = NalUnitType::Reserved;
  std::uint8_t nal_unit_type = 0;
  std::uint8_t nuh_layer_id = 0;
  std::uint8_t temporal_id = 0;

  std::span<const std::uint8_t> payload() const {
    return owns_payload_ ? std::span<const std::uint8_t>(owned_payload_) : borrowed_payload_;
  }
  bool owns_payload() const { return owns_payload_; }

  void borrow_payload(std::span<const std::uint8_t> bytes) {
    borrowed_payload_ = bytes;
    owned_payload_.clear();
    owns_payload_ = false;
  }
  void own_payload(std::vector<std::uint8_t> bytes) {
    owned_payload_ = std::move(bytes);
    borrowed_payload_ = {};
    owns_payload_ = true;
  }

 private:
  std::span<const std::uint8_t> borrowed_payload_;
  std::vector<std::uint8_t> owned_payload_;
  bool owns_payload_ = false;
};

// The VCL types, the reserved ones (10 to 15, 22 to 31) included.
inline bool is_vcl(const NalUnit& nal) {
  return nal.unit_type <= NalUnitType::CraNut || (nal.unit_type == NalUnitType::Reserved && nal.nal_unit_type < 32);
}

// Splits an Annex-B byte stream at its start codes. Bytes before the first start code,
// units shorter than the header and units with a bad header are dropped silently; the
// zero bytes before a start code are trimmed, the last unit keeps its trailing zeros.
// The units may borrow from `stream`, which must outlive them.
std::vector<NalUnit> split_annexb(std::span<const std::uint8_t> stream);

}  // namespace quib::hevc
