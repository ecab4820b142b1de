#include "hevc_decoder/residual/residual_coding.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "hevc_decoder/tables/quantization_tables.h"
#include "hevc_decoder/tables/residual_tables.h"
#include "hevc_decoder/tables/scan_order.h"

namespace quib::hevc {
namespace {

constexpr unsigned kChromaSigCtxOffset = 27;
constexpr unsigned kMaxGreater1Flags = 8;
constexpr unsigned kMaxRiceParam = 4;
constexpr unsigned kMaxRemainingPrefix = 32;

// sigCtx of a position inside a sub-block of a block larger than 4 × 4, before the
// block's offsets, by prevCsbf and raster position yP × 4 + xP (H.265 9.3.4.2.5).
constexpr std::uint8_t sub_block_sig_ctx(unsigned prev_csbf, unsigned x, unsigned y) {
  switch (prev_csbf) {
    case 0:
      return x + y == 0 ? 2 : x + y < 3 ? 1 : 0;
    case 1:
      return y == 0 ? 2 : y == 1 ? 1 : 0;
    case 2:
      return x == 0 ? 2 : x == 1 ? 1 : 0;
    default:
      return 2;
  }
}

// The sigCtx before offsets of every scan position n of a sub-block: [scanIdx][pattern][n],
// patterns 0..3 being prevCsbf of larger blocks and pattern 4 the ctxIdxMap of 4 × 4 blocks.
constexpr auto make_sig_ctx_by_scan_position() {
  std::array<std::array<std::array<std::uint8_t, 16>, 5>, 3> table{};
  for (unsigned scan = 0; scan < 3; ++scan) {
    for (unsigned n = 0; n < 16; ++n) {
      ScanPosition p = kScanOrder4x4[scan][n];
      for (unsigned pattern = 0; pattern < 4; ++pattern) table[scan][pattern][n] = sub_block_sig_ctx(pattern, p.x, p.y);
      table[scan][4][n] = kCtxIdxMap[(p.y << 2) + p.x];
    }
  }
  return table;
}
constexpr auto kSigCtxByScanPosition = make_sig_ctx_by_scan_position();

template <int kSize>
constexpr auto make_scan_indices(const std::array<std::array<ScanPosition, kSize * kSize>, 3>& scans) {
  std::array<std::array<std::uint8_t, kSize * kSize>, 3> indices{};
  for (unsigned scan = 0; scan < 3; ++scan) indices[scan] = make_scan_index<kSize>(scans[scan]);
  return indices;
}
constexpr auto kScanIndex2x2 = make_scan_indices<2>(kScanOrder2x2);
constexpr auto kScanIndex4x4 = make_scan_indices<4>(kScanOrder4x4);
constexpr auto kScanIndex8x8 = make_scan_index<8>(kDiagonalScan8x8);
constexpr std::array<ScanPosition, 1> kScanOrder1x1 = {ScanPosition{0, 0}};
constexpr std::array<std::uint8_t, 1> kScanIndex1x1 = {0};

// The sub-blocks of a block in scan order, and the scan index of each (by yS × width + xS).
struct SubBlockScan {
  const ScanPosition* order;
  const std::uint8_t* index;
  unsigned width_log2;
};

// 4 × 4 and 8 × 8 blocks scan their sub-blocks as scanIdx says; 16 × 16 and 32 × 32 blocks
// always diagonally.
SubBlockScan sub_block_scan(unsigned log2_size, unsigned scan_idx) {
  switch (log2_size) {
    case 2:
      return {kScanOrder1x1.data(), kScanIndex1x1.data(), 0};
    case 3:
      return {kScanOrder2x2[scan_idx].data(), kScanIndex2x2[scan_idx].data(), 1};
    case 4:
      return {kDiagonalScan4x4.data(), kScanIndex4x4[kScanDiagonal].data(), 2};
    default:
      return {kDiagonalScan8x8.data(), kScanIndex8x8.data(), 3};
  }
}

// The scaling of decoded levels into transform coefficients (H.265 8.6.3), with the
// factor m of a scaling list or 16.
class LevelScaler {
 public:
  LevelScaler(const ResidualSettings& settings, const ResidualRequest& request, unsigned bit_depth) {
    std::int32_t qp = request.qp + 6 * (static_cast<std::int32_t>(bit_depth) - 8);
    std::int64_t level_scale = std::int64_t(kLevelScale[qp % 6]) << (qp / 6);
    shift_ = bit_depth + request.log2TrafoSize - 5;
    round_ = std::int64_t(1) << (shift_ - 1);
    log2_size_ = request.log2TrafoSize;
    factor_ = level_scale * 16;
    if (settings.scaling_lists != nullptr) {
      unsigned size_id = request.log2TrafoSize - 2u;
      unsigned matrix_id = request.cIdx + (request.intra ? 0u : 3u);
      matrix_ = settings.scaling_lists->lists[size_id][matrix_id].data();
      dc_ = size_id >= 2 ? settings.scaling_lists->dc[size_id - 2][matrix_id] : matrix_[0];
      factor_ = level_scale;
      // The 8 × 8 matrix covers 16 × 16 and 32 × 32 blocks at 2 × 2 and 4 × 4 samples per entry.
      matrix_shift_ = log2_size_ > 3 ? log2_size_ - 3 : 0;
      matrix_stride_log2_ = log2_size_ == 2 ? 2 : 3;
    }
  }

  std::int16_t operator()(std::int64_t level, unsigned x, unsigned y) const {
    std::int64_t factor = factor_;
    if (matrix_ != nullptr) factor *= matrix_factor(x, y);
    std::int64_t scaled = (level * factor + round_) >> shift_;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
  }

 private:
  std::int64_t matrix_factor(unsigned x, unsigned y) const {
    if (x == 0 && y == 0) return dc_;
    return matrix_[((y >> matrix_shift_) << matrix_stride_log2_) + (x >> matrix_shift_)];
  }

  const std::uint8_t* matrix_ = nullptr;
  std::int64_t factor_ = 0;
  std::int64_t round_ = 0;
  unsigned shift_ = 0;
  unsigned log2_size_ = 2;
  unsigned matrix_shift_ = 0;
  unsigned matrix_stride_log2_ = 3;
  std::uint8_t dc_ = 16;
};

// last_sig_coeff_x_prefix or _y_prefix: truncated unary, every bin context-coded.
[[gnu::always_inline]] inline unsigned decode_last_prefix(CabacDecoder& cabac, std::uint8_t* contexts,
                                                          unsigned log2_size, bool chroma) {
  unsigned max = (log2_size << 1) - 1;
  unsigned offset = chroma ? 15 : 3 * (log2_size - 2) + ((log2_size - 1) >> 2);
  unsigned shift = chroma ? log2_size - 2 : (log2_size + 1) >> 2;
  unsigned prefix = 0;
  while (prefix < max && cabac.decode_decision(contexts[offset + (prefix >> shift)])) ++prefix;
  return prefix;
}

// coeff_abs_level_remaining (H.265 9.3.3.11): a unary prefix of at most 32 bins and a
// suffix whose length follows from it. Unsigned arithmetic wraps on absurd values.
[[gnu::always_inline]] inline std::uint32_t decode_abs_level_remaining(CabacDecoder& cabac, unsigned rice) {
  unsigned prefix = 0;
  while (prefix < kMaxRemainingPrefix && cabac.decode_bypass()) ++prefix;
  if (prefix <= 2) return (std::uint32_t(prefix) << rice) + cabac.decode_bypass_bits(rice);
  unsigned suffix_bits = prefix - 3 + rice;
  std::uint32_t base = ((std::uint32_t(1) << (prefix - 3)) + 2) << rice;
  return base + cabac.decode_bypass_bits(suffix_bits);
}

// The significant positions of one sub-block in decoding order (highest scan position
// first) and their absolute levels.
struct SubBlockLevels {
  std::array<std::uint8_t, 17> positions;
  std::array<std::uint32_t, 16> levels;
  unsigned count = 0;
};

// What the level decoding of a sub-block carries to the next one.
struct LevelState {
  unsigned greater1_ctx = 1;  // as the previous sub-block with levels left it
};

// coeff_abs_level_greater1_flag, _greater2_flag, the signs and coeff_abs_level_remaining
// of one sub-block with significant positions, turned into signed levels.
[[gnu::always_inline]] inline void decode_levels(CabacDecoder& cabac, std::uint8_t* contexts, SubBlockLevels& sub,
                                                 std::array<std::int64_t, 16>& signed_levels, LevelState& state,
                                                 bool first_sub_block, bool dc_sub_block, bool chroma,
                                                 bool sign_hiding_allowed) {
  unsigned ctx_set = (dc_sub_block || chroma) ? 0 : 2;
  if (!first_sub_block && state.greater1_ctx == 0) ++ctx_set;
  unsigned greater1_ctx = 1;
  std::uint8_t* greater1_contexts = contexts + ctx::kCoeffAbsLevelGreater1Flag + (chroma ? 16 : 0) + 4 * ctx_set;
  unsigned flagged = std::min(sub.count, kMaxGreater1Flags);
  int greater2_entry = -1;
  for (unsigned k = 0; k < flagged; ++k) {
    unsigned greater1 = cabac.decode_decision(greater1_contexts[greater1_ctx]);
    sub.levels[k] = 1 + greater1;
    // Selects rather than branches on the bin: a 1 resets the context to 0 and names the
    // first such entry; a 0 raises it from 1 or 2.
    unsigned raised = greater1_ctx + (greater1_ctx - 1u < 2u ? 1u : 0u);
    greater1_ctx = greater1 ? 0u : raised;
    greater2_entry = (greater1 && greater2_entry < 0) ? static_cast<int>(k) : greater2_entry;
  }
  for (unsigned k = flagged; k < sub.count; ++k) sub.levels[k] = 1;
  state.greater1_ctx = greater1_ctx;
  if (greater2_entry >= 0) {
    sub.levels[greater2_entry] +=
        cabac.decode_decision(contexts[ctx::kCoeffAbsLevelGreater2Flag + (chroma ? 4 : 0) + ctx_set]);
  }

  unsigned first_scan_pos = sub.positions[sub.count - 1];
  bool sign_hidden = sign_hiding_allowed && sub.positions[0] - first_scan_pos >= 4;
  unsigned sign_count = sub.count - (sign_hidden ? 1 : 0);
  // The sign bins, first one in the top bit.
  std::uint32_t signs = sign_count == 0 ? 0 : cabac.decode_bypass_bits(sign_count) << (32 - sign_count);

  unsigned rice = 0;
  std::uint32_t sum = 0;
  for (unsigned k = 0; k < sub.count; ++k) {
    std::uint32_t base = sub.levels[k];
    std::uint32_t needs_remaining = k < kMaxGreater1Flags ? (static_cast<int>(k) == greater2_entry ? 3 : 2) : 1;
    std::uint32_t level = base;
    if (base == needs_remaining) {
      level = base + decode_abs_level_remaining(cabac, rice);
      if (level > (3u << rice)) rice = std::min(rice + 1, kMaxRiceParam);
    }
    sum += level;
    bool negative = k < sign_count ? ((signs >> (31 - k)) & 1) != 0 : (sum & 1) != 0;
    signed_levels[k] = negative ? -std::int64_t(level) : std::int64_t(level);
  }
}

}  // namespace

ResidualSettings residual_settings(const Sps& sps, const Pps& pps) {
  ResidualSettings settings;
  if (sps.scaling_list_enabled_flag) {
    const auto& lists = pps.pps_scaling_list_data_present_flag ? pps.scaling_lists : sps.scaling_lists;
    require_hevc_invariant(lists.has_value(), "scaling lists enabled without lists");
    settings.scaling_lists = &*lists;
  }
  settings.bit_depth_luma = sps.BitDepthY;
  settings.bit_depth_chroma = sps.BitDepthC;
  settings.transform_skip_enabled_flag = pps.transform_skip_enabled_flag;
  settings.sign_data_hiding_enabled_flag = pps.sign_data_hiding_enabled_flag;
  return settings;
}

std::uint32_t decode_last_sig_coeff_suffix(std::uint32_t prefix, CabacDecoder& cabac) {
  if (prefix < 4) return prefix;
  unsigned bits = (prefix >> 1) - 1;
  return (std::uint32_t(1) << bits) * (2 + (prefix & 1)) + cabac.decode_bypass_bits(bits);
}

HevcStatus decode_residual_coding(CabacDecoder& engine, ContextSet& context_set, const ResidualSettings& settings,
                                  const ResidualRequest& request, ResidualBlock& block) {
  const unsigned log2_size = request.log2TrafoSize;
  if (log2_size < 2 || log2_size > 5) return hevc_fail(kInvalidTrafoSize);
  require_hevc_invariant(request.scanIdx <= kScanVertical, "scanIdx out of range");
  CabacDecoder cabac = engine;  // the engine lives in locals for the whole block
  std::uint8_t* contexts = context_set.data();
  const bool chroma = request.cIdx > 0;
  const bool bypass = request.cu_transquant_bypass_flag;

  block.log2TrafoSize = static_cast<std::uint8_t>(log2_size);
  block.cu_transquant_bypass_flag = bypass;
  block.transform_skip_flag = log2_size == 2 && !bypass && settings.transform_skip_enabled_flag &&
                              cabac.decode_decision(contexts[ctx::kTransformSkipFlag + (chroma ? 1 : 0)]) != 0;

  unsigned x_prefix = decode_last_prefix(cabac, contexts + ctx::kLastSigCoeffXPrefix, log2_size, chroma);
  unsigned y_prefix = decode_last_prefix(cabac, contexts + ctx::kLastSigCoeffYPrefix, log2_size, chroma);
  std::uint32_t last_x = decode_last_sig_coeff_suffix(x_prefix, cabac);
  std::uint32_t last_y = decode_last_sig_coeff_suffix(y_prefix, cabac);
  if (request.scanIdx == kScanVertical) std::swap(last_x, last_y);
  block.LastSignificantCoeffX = last_x;
  block.LastSignificantCoeffY = last_y;

  const unsigned size = 1u << log2_size;
  std::int16_t* coefficients = block.coefficients.data();
  std::memset(coefficients, 0, sizeof(std::int16_t) << (2 * log2_size));
  const unsigned bit_depth = chroma ? settings.bit_depth_chroma : settings.bit_depth_luma;
  const LevelScaler scale(settings, request, bit_depth);

  const SubBlockScan sub_blocks = sub_block_scan(log2_size, request.scanIdx);
  const unsigned width_log2 = sub_blocks.width_log2;
  const unsigned width = 1u << width_log2;
  const ScanPosition* positions = kScanOrder4x4[request.scanIdx].data();
  const unsigned last_sub_block = sub_blocks.index[((last_y >> 2) << width_log2) + (last_x >> 2)];
  const unsigned last_scan_pos = kScanIndex4x4[request.scanIdx][((last_y & 3) << 2) + (last_x & 3)];

  // Significance contexts: 4 × 4 blocks use ctxIdxMap; larger blocks a prevCsbf pattern
  // plus offsets for the block size, the scan and sub-blocks other than the first.
  const auto& sig_patterns = kSigCtxByScanPosition[request.scanIdx];
  std::uint8_t* sig_contexts = contexts + ctx::kSigCoeffFlag + (chroma ? kChromaSigCtxOffset : 0);
  unsigned size_offset = chroma ? (log2_size == 3 ? 9 : 12) : (log2_size == 3 ? (request.scanIdx == 0 ? 9 : 15) : 21);
  std::uint8_t* csbf_contexts = contexts + ctx::kCodedSubBlockFlag + (chroma ? 2 : 0);

  std::uint64_t coded_sub_blocks = 0;  // bit yS × 8 + xS
  LevelState level_state;
  SubBlockLevels sub;
  std::array<std::int64_t, 16> signed_levels;
  unsigned column_end = 0;
  unsigned row_end = 0;
  const bool sign_hiding_allowed = settings.sign_data_hiding_enabled_flag && !bypass;

  for (int i = static_cast<int>(last_sub_block); i >= 0; --i) {
    const unsigned x_s = sub_blocks.order[i].x;
    const unsigned y_s = sub_blocks.order[i].y;
    const bool csbf_right = x_s + 1 < width && ((coded_sub_blocks >> (y_s * 8 + x_s + 1)) & 1);
    const bool csbf_below = y_s + 1 < width && ((coded_sub_blocks >> ((y_s + 1) * 8 + x_s)) & 1);
    const bool last = static_cast<unsigned>(i) == last_sub_block;
    bool coded = true;
    if (!last && i > 0) coded = cabac.decode_decision(csbf_contexts[(csbf_right || csbf_below) ? 1 : 0]) != 0;
    if (!coded) continue;
    coded_sub_blocks |= std::uint64_t(1) << (y_s * 8 + x_s);

    sub.count = 0;
    int n = 15;
    if (last) {
      sub.positions[sub.count++] = static_cast<std::uint8_t>(last_scan_pos);
      n = static_cast<int>(last_scan_pos) - 1;
    }
    const std::uint8_t* pattern = sig_patterns[log2_size == 2 ? 4 : (csbf_right ? 1 : 0) + (csbf_below ? 2 : 0)].data();
    const unsigned offset = log2_size == 2 ? 0 : size_offset + (i > 0 ? (chroma ? 0 : 3) : 0);
    for (; n > 0; --n) {
      // Appended whatever the bin, kept by counting it: no branch on the bin.
      sub.positions[sub.count] = static_cast<std::uint8_t>(n);
      sub.count += cabac.decode_decision(sig_contexts[offset + pattern[n]]);
    }
    if (n == 0) {
      // Position 0 is inferred significant in a coded middle sub-block without others.
      bool inferred = !last && i > 0 && sub.count == 0;
      unsigned dc_context = (i == 0) ? 0 : offset + pattern[0];
      if (inferred || cabac.decode_decision(sig_contexts[dc_context])) sub.positions[sub.count++] = 0;
    }
    if (sub.count == 0) continue;

    decode_levels(cabac, contexts, sub, signed_levels, level_state, last, i == 0, chroma, sign_hiding_allowed);
    const unsigned x_base = x_s << 2;
    const unsigned y_base = y_s << 2;
    for (unsigned k = 0; k < sub.count; ++k) {
      ScanPosition p = positions[sub.positions[k]];
      unsigned x = x_base + p.x;
      unsigned y = y_base + p.y;
      coefficients[(y << log2_size) + x] =
          bypass ? static_cast<std::int16_t>(static_cast<std::uint16_t>(signed_levels[k] & 0xFFFF))
                 : scale(signed_levels[k], x, y);
    }
    column_end = std::max(column_end, x_base + 4);
    row_end = std::max(row_end, y_base + 4);
  }
  engine = cabac;
  block.column_end = static_cast<std::uint8_t>(std::min(column_end, size));
  block.row_end = static_cast<std::uint8_t>(std::min(row_end, size));

  if (block.transform_skip_flag && bit_depth + log2_size <= 14) {
    unsigned shift = 15 - bit_depth - log2_size;
    int round = 1 << (shift - 1);
    for (unsigned k = 0; k < size * size; ++k) coefficients[k] = static_cast<std::int16_t>((coefficients[k] + round) >> shift);
  }
  return {};
}

}  // namespace quib::hevc
