#pragma once

// The HEVC still-picture decoder as its callers see it: a decoding run takes the NAL units
// of one Annex-B stream in stream order and hands out each picture its last slice segment
// completes. Everything else under hevc_decoder/ is the decoder's own.

#include <cstdint>
#include <memory>
#include <optional>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/params/vui_info.h"
#include "hevc_decoder/picture/cancel_predicate.h"
#include "hevc_decoder/picture/decoder_config.h"
#include "hevc_decoder/state/pixel_data.h"

namespace quib::hevc {

struct DecoderState;

// What the active sequence parameter set says about its pictures beside their samples.
struct SequenceInfo {
  VuiInfo colour;
  std::uint32_t chroma_sample_loc_type_top_field = 0;
  std::uint8_t BitDepthY = 8;
};

// One decoding run under its settings. Its state is private; after an error the run is
// over and the decoder is dropped.
class HevcDecoder {
 public:
  explicit HevcDecoder(const DecoderConfig& config);
  HevcDecoder(const HevcDecoder&) = delete;
  HevcDecoder& operator=(const HevcDecoder&) = delete;
  ~HevcDecoder();

  // Takes one NAL unit in stream order: keeps parameter sets, refuses what the still
  // picture rule forbids and decodes slice segments, asking `cancel` at its poll points.
  // Returns the picture once its last slice segment is decoded, nothing before, or the
  // error that ends the run.
  HevcResult<std::optional<OutputPicture>> push_nal(const NalUnit& nal, CancelPredicate cancel);

  // The values of the active SPS; none before the first SPS is accepted.
  std::optional<SequenceInfo> active_sequence() const;

 private:
  std::unique_ptr<DecoderState> state_;
};

}  // namespace quib::hevc
