#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/filters/loop_filter_bands.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/params/vps.h"
#include "hevc_decoder/picture/decoder_config.h"
#include "hevc_decoder/picture/reference_picture_set.h"
#include "hevc_decoder/slice/slice_header.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/ctb_scan_tables.h"
#include "hevc_decoder/state/decoded_picture.h"

namespace quib::hevc {

// The picture being decoded: its maps and loop filters in the sample width chosen at its
// first slice segment, the header of its last slice segment and that of its last independent
// one (dependent segments inherit from it), both without their entry points.
struct CurrentPicture {
  std::variant<CodingMaps<std::uint8_t>, CodingMaps<std::uint16_t>> maps;
  SliceHeader slice_header;
  SliceHeader independent_header;
  std::variant<LoopFilterBands<std::uint8_t>, LoopFilterBands<std::uint16_t>> filters;
};

// The state of one decoding run, private to HevcDecoder (hevc_decoder.h). Its owner sets
// `config`; every other field starts empty or 0.
struct DecoderState {
  std::optional<CurrentPicture> current_picture;
  std::optional<ContextSet> saved_contexts;      // end of the last slice segment
  std::optional<ContextSet> saved_wpp_contexts;  // wavefront state of the last slice segment
  std::uint32_t ctus_decoded = 0;                // tile-scan address after the last decoded CTU
  std::uint32_t pic_size_in_ctbs = 0;
  PictureList dpb;
  ReferencePictureSet current_rps;
  PictureList ref_pic_list0;
  PictureList ref_pic_list1;
  std::optional<Sps> sps;
  std::optional<Pps> pps;
  std::optional<CtbScanTables> ctb_scan;  // of the active SPS and PPS; dropped when either changes
  DecoderConfig config;
  std::optional<Vps> vps;
  std::int32_t prev_poc_tid0 = 0;
};

}  // namespace quib::hevc
