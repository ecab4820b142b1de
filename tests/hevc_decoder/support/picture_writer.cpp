/*
 * Encodes a whole test picture as an Annex B byte stream: a VPS, an SPS, a PPS, then one slice
 * segment NAL unit per WrittenSegment. Every CTU is coded as a single unsplit 16×16 intra coding
 * unit, either PCM or planar/DC with no residual. tile_scan fixes the CTB order from the PPS's
 * tiles. PictureWriter is then called once per segment, in order, and carries state between calls:
 * the current slice, the map of CTBs to slices and the saved CABAC contexts. The data of each
 * segment is split into substreams at tile starts and WPP row starts. The slice header's entry
 * point offsets are then recomputed against the escaped bytes until they stop changing.
 */
#include "tests/hevc_decoder/support/picture_writer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "hevc_decoder/cabac/context_set.h"
#include "tests/hevc_decoder/support/bit_writer.h"
#include "tests/hevc_decoder/support/cabac_encoder.h"

namespace quib::hevc::test {
namespace {

constexpr std::uint32_t kCtbSize = 16;
// This value marks CTBs not yet written. It is also the end address after the last segment, since
// no CTB has this raster address.
constexpr std::uint32_t kNoSlice = 0xFFFFFFFF;
// With offset_len_minus1 = 15, each entry_point_offset_minus1 must fit in 16 bits.
constexpr unsigned kEntryOffsetBits = 16;

// The CTBs in tile scan and the tile of every CTB (H.265 6.5.1), from the PPS's tiles.
struct TileScan {
  std::uint32_t width = 0;  // in CTBs
  std::vector<std::uint32_t> order;    // raster addresses in tile scan
  std::vector<std::uint32_t> tile_of;  // by raster address
};

// Uniform spacing uses floor differences; for example, 4 CTBs in 3 columns give 4/3 - 0 = 1, 8/3 -
// 1 = 1 and 4 - 2 = 2. Explicit sizes take minus1[i] + 1 for all but the last, which gets the
// remainder, so minus1 needs count - 1 entries.
std::vector<std::uint32_t> tile_sizes(std::uint32_t count, std::uint32_t extent, bool uniform,
                                      const std::vector<std::uint32_t>& minus1) {
  std::vector<std::uint32_t> sizes;
  std::uint32_t used = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size = uniform ? ((i + 1) * extent) / count - (i * extent) / count
                                 : (i + 1 < count ? minus1[i] + 1 : extent - used);
    sizes.push_back(size);
    used += size;
  }
  return sizes;
}

TileScan tile_scan(const SpsFields& sps, const PpsFields& pps) {
  TileScan scan;
  // The picture size is counted in whole CTBs by integer division.
  scan.width = sps.pic_width / kCtbSize;
  std::uint32_t height = sps.pic_height / kCtbSize;
  // Without tiles, the picture is one tile covering every CTB.
  std::vector<std::uint32_t> columns = {scan.width}, rows = {height};
  if (pps.tiles) {
    columns = tile_sizes(pps.tiles->num_tile_columns_minus1 + 1, scan.width, pps.tiles->uniform_spacing,
                         pps.tiles->column_width_minus1);
    rows = tile_sizes(pps.tiles->num_tile_rows_minus1 + 1, height, pps.tiles->uniform_spacing,
                      pps.tiles->row_height_minus1);
  }
  scan.tile_of.resize(scan.width * height);
  std::uint32_t y0 = 0;
  // Tiles are visited in raster order and CTBs in raster order inside each tile, and tile indices
  // count across rows. For example, a 4×4-CTB picture with two uniform columns gives the order 0,
  // 1, 4, 5, 8, 9, 12, 13, 2, 3, … with tile_of 0 for the left columns.
  for (std::size_t tr = 0; tr < rows.size(); ++tr) {
    std::uint32_t x0 = 0;
    for (std::size_t tc = 0; tc < columns.size(); ++tc) {
      for (std::uint32_t y = y0; y < y0 + rows[tr]; ++y) {
        for (std::uint32_t x = x0; x < x0 + columns[tc]; ++x) {
          scan.order.push_back(y * scan.width + x);
          scan.tile_of[y * scan.width + x] = static_cast<std::uint32_t>(tr * columns.size() + tc);
        }
      }
      x0 += columns[tc];
    }
    y0 += rows[tr];
  }
  return scan;
}

// The escaped position of every RBSP byte once emulation_prevention_three_bytes are in.
std::vector<std::size_t> escaped_positions(const std::vector<std::uint8_t>& rbsp) {
  std::vector<std::size_t> positions;
  std::size_t escaped = 0;
  int zeros = 0;
  for (std::uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      ++escaped;
      zeros = 0;
    }
    positions.push_back(escaped++);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  positions.push_back(escaped);
  return positions;
}

class PictureWriter {
 public:
  // The SPS, PPS and CTU records are held by reference and must outlive the writer; every CTB
  // starts out in no slice.
  PictureWriter(const SpsFields& sps, const PpsFields& pps, const std::vector<WrittenCtu>& ctus)
      : sps_(sps), pps_(pps), ctus_(ctus), scan_(tile_scan(sps, pps)), slice_of_(scan_.tile_of.size(), kNoSlice) {}

  std::vector<std::uint8_t> segment_rbsp(const WrittenSegment& segment, std::uint32_t end_address,
                                         const WrittenPictureUnit& unit) {
    // An independent segment opens a new slice: its address tags later CTBs, its SAO flags apply
    // to its dependent segments, and the saved WPP contexts of the previous slice are dropped.
    if (!segment.dependent) {
      slice_address_ = segment.address;
      slice_segment_ = segment;
      wpp_state_.reset();
    }
    auto substreams = segment_data(segment, end_address);
    SliceFields fields;
    fields.first_slice_segment_in_pic = segment.address == 0;
    fields.dependent_slice_segment = segment.dependent;
    fields.slice_segment_address = segment.address;
    fields.slice_pic_order_cnt_lsb = unit.slice_pic_order_cnt_lsb;
    fields.sao_luma = segment.sao_luma;
    fields.sao_chroma = segment.sao_chroma;
    fields.deblocking_override = segment.deblocking_override;
    fields.loop_filter_across_slices = segment.loop_filter_across_slices;
    fields.entry_points.offset_len_minus1 = kEntryOffsetBits - 1;
    // Each substream but the first needs one entry point; the zero offsets are only a starting
    // guess.
    fields.entry_points.entry_point_offset_minus1.assign(substreams.size() - 1, 0);
    // Entry points count escaped bytes, and escaping depends on the header: settle both.
    for (int round = 0; round < 4; ++round) {
      auto rbsp = build_slice_header(fields, sps_, pps_, unit.nal_unit_type);
      std::size_t header = rbsp.size();
      for (const auto& substream : substreams) rbsp.insert(rbsp.end(), substream.begin(), substream.end());
      auto escaped = escaped_positions(rbsp);
      std::vector<std::uint32_t> offsets;
      std::size_t start = header;
      for (std::size_t k = 0; k + 1 < substreams.size(); ++k) {
        std::size_t next = start + substreams[k].size();
        // The offset is the escaped length of substream k minus one; a 10-byte substream that
        // gains one 0x03 gives 10.
        offsets.push_back(static_cast<std::uint32_t>(escaped[next] - escaped[start] - 1));
        start = next;
      }
      // entry_points_kept lets a test code fewer entry points than there are substreams; the check
      // below compares against this shortened list.
      offsets.resize(std::min(offsets.size(), segment.entry_points_kept));
      if (offsets == fields.entry_points.entry_point_offset_minus1) return rbsp;
      fields.entry_points.entry_point_offset_minus1 = offsets;
    }
    return {};
  }

 private:
  // The contexts are initialised from the PPS's initial QP, 26 + init_qp_minus26.
  ContextSet fresh() const { return init_contexts(26 + pps_.init_qp_minus26, 2, false); }

  // A CTB starts a tile when it is first in tile scan or when its tile-scan predecessor lies in
  // another tile; this is a linear search over the scan.
  bool starts_tile(std::uint32_t rs) const {
    for (std::size_t ts = 0; ts < scan_.order.size(); ++ts)
      if (scan_.order[ts] == rs) return ts == 0 || scan_.tile_of[scan_.order[ts - 1]] != scan_.tile_of[rs];
    return false;
  }
  bool starts_tile_row(std::uint32_t rs) const {
    // A CTB starts a row of its tile when it is at the picture's left edge or its left neighbour
    // is in another tile.
    return rs % scan_.width == 0 || scan_.tile_of[rs - 1] != scan_.tile_of[rs];
  }
  bool second_in_tile_row(std::uint32_t rs) const {
    std::uint32_t x = rs % scan_.width;
    // This is the CTB after which WPP saves its contexts: the second CTB of a row inside its tile.
    return x >= 1 && scan_.tile_of[rs - 1] == scan_.tile_of[rs] && (x == 1 || scan_.tile_of[rs - 2] != scan_.tile_of[rs]);
  }
  // The CTB above and to the right: in the picture, the slice and the tile.
  bool above_right_available(std::uint32_t rs) const {
    // CTBs in the top row or the last column have no above-right neighbour.
    if (rs < scan_.width || rs % scan_.width + 1 >= scan_.width) return false;
    std::uint32_t neighbour = rs - scan_.width + 1;
    // Only CTBs already written in the current slice match slice_address_, so CTBs of earlier
    // slices or later in the picture count as unavailable.
    return slice_of_[neighbour] == slice_address_ && scan_.tile_of[neighbour] == scan_.tile_of[rs];
  }
  // The contexts at a segment's or substream's first CTB.
  ContextSet starting_contexts(std::uint32_t rs, bool segment_start, bool dependent) const {
    // A new slice always restarts the contexts, and so does a tile start.
    if (segment_start && !dependent) return fresh();
    if (pps_.tiles && starts_tile(rs)) return fresh();
    // The above-right CTB of a row's first CTB is the second CTB of the row above, whose contexts
    // wpp_state_ saved; if it is unavailable, the contexts restart.
    if (pps_.entropy_coding_sync_enabled && starts_tile_row(rs)) return above_right_available(rs) ? *wpp_state_ : fresh();
    // This is reached only for a dependent segment that starts inside a tile row, and it continues
    // from the contexts where the previous segment ended.
    return *end_state_;
  }

  std::vector<std::vector<std::uint8_t>> segment_data(const WrittenSegment& segment, std::uint32_t end_address) {
    std::vector<std::vector<std::uint8_t>> substreams;
    BitWriter out;
    auto encoder = std::make_unique<CabacEncoder>(out);
    std::size_t ts = 0;
    while (scan_.order[ts] != segment.address) ++ts;
    contexts_ = starting_contexts(segment.address, true, segment.dependent);
    // CTBs run in tile scan from the segment's address up to, but not including, end_address or
    // the end of the picture.
    for (bool first = true; ts < scan_.order.size() && scan_.order[ts] != end_address; ++ts, first = false) {
      std::uint32_t rs = scan_.order[ts];
      bool new_substream = (pps_.tiles && starts_tile(rs)) || (pps_.entropy_coding_sync_enabled && starts_tile_row(rs));
      // The segment's first CTB already has an open substream. A later tile or row start closes
      // the current one, opens a new writer and encoder and resets the contexts.
      if (!first && new_substream) {
        encoder->encode_terminate(1);  // end_of_subset_one_bit
        substreams.push_back(out.bytes());
        out = BitWriter();
        encoder = std::make_unique<CabacEncoder>(out);
        contexts_ = starting_contexts(rs, false, segment.dependent);
      }
      // The slice map is updated as CTBs are coded, so the SAO merge and WPP availability checks
      // of later CTBs see this one.
      slice_of_[rs] = slice_address_;
      // SAO uses the independent segment's flags, because dependent segments share their slice's
      // header.
      if (slice_segment_.sao_luma || slice_segment_.sao_chroma) write_sao(*encoder, rs, ctus_[rs].sao);
      write_ctu(*encoder, out, ctus_[rs]);
      bool last = ts + 1 == scan_.order.size() || scan_.order[ts + 1] == end_address;
      encoder->encode_terminate(last && segment.end_flag ? 1 : 0);  // end_of_slice_segment_flag
      // If the segment does not end the slice, end_of_slice_segment_flag is 0, and the following
      // terminate bin of 1 closes the arithmetic coder so the bytes are complete.
      if (last && !segment.end_flag) encoder->encode_terminate(1);  // flushes the encoder
      if (pps_.entropy_coding_sync_enabled && second_in_tile_row(rs)) wpp_state_ = contexts_;
    }
    substreams.push_back(out.bytes());
    // The final contexts are kept for a following dependent segment.
    end_state_ = contexts_;
    return substreams;
  }

  bool in_slice_and_tile(std::uint32_t neighbour, std::uint32_t rs) const {
    return slice_of_[neighbour] == slice_address_ && scan_.tile_of[neighbour] == scan_.tile_of[rs];
  }

  // A merge flag where H.265 7.3.8.3 codes one; true when the CTB merges.
  bool write_merge_flag(CabacEncoder& encoder, bool coded, bool merge) {
    if (!coded) {
      if (merge) throw std::logic_error("an SAO merge with a CTB of another slice or tile");
      return false;
    }
    encoder.encode_decision(contexts_[ctx::kSaoMergeFlag], merge ? 1 : 0);
    return merge;
  }

  void write_sao(CabacEncoder& encoder, std::uint32_t rs, const WrittenSao& sao) {
    const std::uint32_t x = rs % scan_.width;
    // The left merge is tried first, then the merge with the CTB above. Either merge means that no
    // SAO parameters follow for this CTB.
    if (write_merge_flag(encoder, x > 0 && in_slice_and_tile(rs - 1, rs), sao.merge == WrittenSao::Merge::Left))
      return;
    if (write_merge_flag(encoder, rs >= scan_.width && in_slice_and_tile(rs - scan_.width, rs),
                         sao.merge == WrittenSao::Merge::Up))
      return;
    for (unsigned c = 0; c < 3; ++c) {
      if (c == 0 ? !slice_segment_.sao_luma : !slice_segment_.sao_chroma) continue;
      // Cr (c == 2) passes Cb as shared, since it takes Cb's type and edge class while keeping its
      // own offsets.
      write_sao_component(encoder, c, sao.components[c], sao.components[c == 2 ? 1 : c]);
    }
  }

  // `shared` is the component whose type and edge class this one takes (Cb for Cr).
  void write_sao_component(CabacEncoder& encoder, unsigned c, const WrittenSaoComponent& own,
                           const WrittenSaoComponent& shared) {
    if (c < 2) {
      // sao_type_idx is coded only for luma and Cb: a context bin for a non-zero type, then a
      // bypass bin that is 1 for edge offset (2) and 0 for band offset (1).
      encoder.encode_decision(contexts_[ctx::kSaoTypeIdx], shared.type != 0);
      if (shared.type != 0) encoder.encode_bypass(shared.type == 2);
    }
    if (shared.type == 0) return;
    const unsigned depth = 8 + (c == 0 ? sps_.bit_depth_luma_minus8 : sps_.bit_depth_chroma_minus8);
    // cMax is (1 << (min(depth, 10) - 5)) - 1, so 8-bit samples give 7 and 10-bit or deeper
    // samples give 31. The magnitudes are truncated unary: with cMax 7, 3 codes as 1110 and 7 as
    // seven ones.
    const unsigned c_max = (1u << (std::min(depth, 10u) - 5)) - 1;
    for (int offset : own.offsets) {
      const unsigned magnitude = static_cast<unsigned>(std::abs(offset));
      for (unsigned i = 0; i < magnitude; ++i) encoder.encode_bypass(1);
      if (magnitude < c_max) encoder.encode_bypass(0);
    }
    // Only band offsets carry signs, one for each non-zero offset, then a 5-bit band position.
    // Edge offsets code an edge class for luma and Cb only.
    if (shared.type == 1) {
      for (int offset : own.offsets)
        if (offset != 0) encoder.encode_bypass(offset < 0);
      encoder.encode_bypass_bits(own.band_position, 5);
    } else if (c < 2) {
      encoder.encode_bypass_bits(own.eo_class, 2);
    }
  }

  void write_ctu(CabacEncoder& encoder, BitWriter& out, const WrittenCtu& ctu) {
    encoder.encode_decision(contexts_[ctx::kSplitCuFlag], 0);  // no neighbour is ever split
    // pcm_flag is a terminate bin and exists only when the SPS has PCM. written_picture_sps sets
    // the PCM size to exactly 16 so every CTB qualifies.
    if (sps_.pcm) encoder.encode_terminate(ctu.kind == WrittenCtu::Kind::Pcm ? 1 : 0);
    if (ctu.kind == WrittenCtu::Kind::Pcm) {
      unsigned luma_bits = sps_.pcm->sample_bit_depth_luma_minus1 + 1;
      unsigned chroma_bits = sps_.pcm->sample_bit_depth_chroma_minus1 + 1;
      // PCM samples go straight into the writer the encoder shares, each plane repeating one
      // value: 256 luma samples and 64 per chroma plane for 4:2:0.
      for (std::uint32_t i = 0; i < kCtbSize * kCtbSize; ++i) out.bits(ctu.pcm_y, luma_bits);
      for (std::uint32_t i = 0; i < kCtbSize * kCtbSize / 4; ++i) out.bits(ctu.pcm_cb, chroma_bits);
      for (std::uint32_t i = 0; i < kCtbSize * kCtbSize / 4; ++i) out.bits(ctu.pcm_cr, chroma_bits);
      return;
    }
    // The candidates of a CTB-sized unit are always planar, DC, vertical: the above one is
    // DC across the CTB row, the left one planar, DC or unavailable.
    encoder.encode_decision(contexts_[ctx::kPrevIntraLumaPredFlag], 1);
    // mpm_idx is truncated unary in bypass bins: 0 picks planar, the first candidate, and 10 picks
    // DC, the second.
    if (ctu.kind == WrittenCtu::Kind::Planar) {
      encoder.encode_bypass(0);
    } else {
      encoder.encode_bypass_bits(0b10, 2);
    }
    encoder.encode_decision(contexts_[ctx::kIntraChromaPredMode], 0);  // chroma as luma
    encoder.encode_decision(contexts_[ctx::kCbfChroma], 0);           // cbf_cb
    encoder.encode_decision(contexts_[ctx::kCbfChroma], 0);           // cbf_cr
    // At transform depth 0, cbf_luma uses context increment 1. All three cbfs are 0, so no
    // residual follows.
    encoder.encode_decision(contexts_[ctx::kCbfLuma + 1], 0);         // cbf_luma
  }

  const SpsFields& sps_;
  const PpsFields& pps_;
  const std::vector<WrittenCtu>& ctus_;
  TileScan scan_;
  std::vector<std::uint32_t> slice_of_;
  std::uint32_t slice_address_ = 0;
  WrittenSegment slice_segment_;  // the independent segment of the current slice
  ContextSet contexts_{};
  // These are the contexts at the end of the last segment written, used by starting_contexts for
  // dependent segments.
  std::optional<ContextSet> end_state_;
  // These are the contexts saved after the second CTB of a tile row, for the first CTB of the next
  // row.
  std::optional<ContextSet> wpp_state_;
};

}  // namespace

// Segments must be given in tile-scan order: each one ends where the next one's address begins,
// and the last runs to the picture's end. Units 32, 33 and 34 are the VPS, SPS and PPS, and every
// unit gets a four-byte start code.
std::vector<std::uint8_t> write_picture(const SpsFields& sps, const PpsFields& pps, const std::vector<WrittenCtu>& ctus,
                                        const std::vector<WrittenSegment>& segments,
                                        const WrittenPictureUnit& unit) {
  PictureWriter writer(sps, pps, ctus);
  std::vector<std::vector<std::uint8_t>> units = {nal_unit(32, build_vps()), nal_unit(33, build_sps(sps)),
                                                  nal_unit(34, build_pps(pps))};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::uint32_t end = i + 1 < segments.size() ? segments[i + 1].address : kNoSlice;
    units.push_back(nal_unit(unit.nal_unit_type, writer.segment_rbsp(segments[i], end, unit)));
  }
  std::vector<std::uint8_t> stream;
  for (const auto& unit : units) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  return stream;
}

// bit_depth must be at least 8. PCM is limited to 16×16 blocks (log2 size 3 + 1 with no range) to
// match the writer's CTB size.
SpsFields written_picture_sps(std::uint32_t width, std::uint32_t height, std::uint32_t bit_depth,
                              std::uint32_t pcm_bit_depth_luma, std::uint32_t pcm_bit_depth_chroma) {
  SpsFields sps;
  sps.pic_width = width;
  sps.pic_height = height;
  sps.bit_depth_luma_minus8 = sps.bit_depth_chroma_minus8 = bit_depth - 8;
  PcmFields pcm;
  pcm.sample_bit_depth_luma_minus1 = pcm_bit_depth_luma - 1;
  pcm.sample_bit_depth_chroma_minus1 = pcm_bit_depth_chroma - 1;
  pcm.log2_min_pcm_minus3 = 1;
  pcm.log2_diff_max_min_pcm = 0;
  sps.pcm = pcm;
  return sps;
}

PpsFields written_picture_pps() {
  PpsFields pps;
  // In field order, this leaves the override disabled and sets pps_deblocking_filter_disabled, so
  // the pictures are written without deblocking.
  pps.deblocking_control = DeblockingControlFields{false, true, 0, 0};
  return pps;
}

}  // namespace quib::hevc::test
