#pragma once

#include <cstdint>
#include <vector>

#include "hevc_decoder/cabac/context_set.h"
#include "tests/hevc_decoder/support/cabac_encoder.h"

namespace quib::hevc::test {

// What residual_coding() of one block codes besides its levels.
struct ResidualSyntax {
  unsigned log2_size = 2;
  unsigned c_idx = 0;
  unsigned scan_idx = 0;
  bool transform_skip_enabled = false;
  bool transform_skip_flag = false;
  bool sign_data_hiding = false;
  bool cu_transquant_bypass = false;
};

// Writes residual_coding() (H.265 7.3.8.11, first edition) for TransCoeffLevel values in
// raster order (at least one nonzero), choosing every bin and context as the syntax
// and H.265 9.3.4.2 prescribe. A sign that sign data hiding leaves out is not written:
// the decoder infers it from the parity of the sub-block's level sum.
void write_residual_coding(CabacEncoder& encoder, ContextSet& contexts, const ResidualSyntax& syntax,
                           const std::vector<std::int64_t>& levels);

// coeff_abs_level_remaining with Rice parameter `rice`: the truncated-Rice prefix of at
// most four ones, then an Exp-Golomb code of order rice + 1 for the rest.
void write_abs_level_remaining(CabacEncoder& encoder, std::uint32_t value, unsigned rice);

// The levels the decoder reconstructs: those written, with each sign that sign data
// hiding leaves out taken from the parity of its sub-block's level sum.
std::vector<std::int64_t> levels_after_sign_hiding(const ResidualSyntax& syntax, std::vector<std::int64_t> levels);

}  // namespace quib::hevc::test
