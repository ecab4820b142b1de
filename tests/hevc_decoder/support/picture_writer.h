#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/hevc_decoder/support/parameter_set_builders.h"
#include "tests/hevc_decoder/support/slice_header_builder.h"

namespace quib::hevc::test {

// The SAO parameters of one colour component of a CTB: type 0 (none), 1 (band offset) or 2
// (edge offset); the four offsets (signed for band offsets, their signs implied for edge
// offsets); the band position or edge class. Cr takes Cb's type and edge class.
struct WrittenSaoComponent {
  unsigned type = 0;
  std::array<int, 4> offsets{};
  unsigned band_position = 0;
  unsigned eo_class = 0;
};

// The SAO syntax of a CTB, written when its slice enables SAO: merged with the CTB on the
// left or above (which must lie in the same slice and tile), or its own parameters.
struct WrittenSao {
  enum class Merge { None, Left, Up };
  Merge merge = Merge::None;
  std::array<WrittenSaoComponent, 3> components{};
};

// One CTB of a written picture, coded as a single coding unit of the CTB's size: a PCM
// unit of uniform samples (given at the PCM bit depths), or an intra unit predicted with
// planar or DC (luma and chroma alike) and no residual.
struct WrittenCtu {
  enum class Kind { Pcm, Planar, Dc };
  Kind kind = Kind::Dc;
  std::uint32_t pcm_y = 0;
  std::uint32_t pcm_cb = 0;
  std::uint32_t pcm_cr = 0;
  WrittenSao sao = {};
};

// A slice segment starting at a CTB's raster address. The loop-filter fields of an
// independent segment hold for its dependent ones.
struct WrittenSegment {
  std::uint32_t address = 0;
  bool dependent = false;
  std::size_t entry_points_kept = SIZE_MAX;  // fewer make a damaged header
  bool end_flag = true;  // false codes end_of_slice_segment_flag 0 after the last CTU
  bool sao_luma = false;
  bool sao_chroma = false;
  std::optional<DeblockingOverride> deblocking_override = std::nullopt;  // with the PPS's override flag
  bool loop_filter_across_slices = true;  // written when the PPS enables the flag
};

// The NAL unit type and POC LSB of every slice segment of a written picture.
struct WrittenPictureUnit {
  std::uint8_t nal_unit_type = 20;  // IDR_N_LP
  std::uint32_t slice_pic_order_cnt_lsb = 0;
};

// Writes the VPS, SPS, PPS and the slice segments of one IRAP picture as an Annex-B
// stream: the slice data CABAC-coded with the test encoder, every substream (tile, and
// with wavefronts CTB row) ended and found through entry points counted in escaped
// bytes, contexts initialised, synchronised and carried as H.265 9.3.1 says. The SPS
// must give CTBs of 16 × 16 with 8 × 8 minimum coding blocks, transform blocks up to 16,
// no intra transform hierarchy and, for PCM CTBs, PCM units of 16 × 16. `ctus` lists
// every CTB in raster order; the segments are in decoding order, the first at address 0.
std::vector<std::uint8_t> write_picture(const SpsFields& sps, const PpsFields& pps, const std::vector<WrittenCtu>& ctus,
                                        const std::vector<WrittenSegment>& segments,
                                        const WrittenPictureUnit& unit = {});

// SPS fields for written pictures of `width` × `height` samples at `bit_depth`, with PCM
// units of 16 × 16 at the given PCM depths.
SpsFields written_picture_sps(std::uint32_t width, std::uint32_t height, std::uint32_t bit_depth,
                              std::uint32_t pcm_bit_depth_luma, std::uint32_t pcm_bit_depth_chroma);

// PPS fields without deblocking.
PpsFields written_picture_pps();

}  // namespace quib::hevc::test
