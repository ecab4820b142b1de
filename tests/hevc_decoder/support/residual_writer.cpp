/*
 * Writes residual_coding() for one transform block through the test CABAC encoder, choosing each
 * context index the way a decoder derives it. coefficient_at maps a sub-block index and a scan
 * position inside it to block coordinates, and every other step walks the block through it.
 * write_residual_coding first finds the last significant coefficient and codes its coordinates. It
 * then walks the sub-blocks from that one back to sub-block 0, coding flags, signs and remaining
 * levels, and carries the coded sub-block flags and the greater-1 context state from one sub-block
 * to the next. levels_after_sign_hiding repeats the decoder's sign inference so a test can predict
 * the decoded levels.
 */
#include "tests/hevc_decoder/support/residual_writer.h"

#include <cstdlib>

#include "hevc_decoder/tables/scan_order.h"

namespace quib::hevc::test {
namespace {

// ScanOrder[log2BlockSize][scanIdx][sPos] for blocks of 1, 2, 4 and 8 sub-blocks a side.
ScanPosition scan_position(unsigned log2_block, unsigned scan_idx, unsigned position) {
  // The argument is log2 of the sub-blocks per side: 0 is a lone 4 × 4 block at (0, 0), and the
  // default covers 8 × 8 sub-blocks (32 × 32 blocks), which ignore scan_idx.
  switch (log2_block) {
    case 0:
      return {0, 0};
    case 1:
      return kScanOrder2x2[scan_idx][position];
    case 2:
      return kScanOrder4x4[scan_idx][position];
    default:
      return kDiagonalScan8x8[position];
  }
}

struct Position {
  unsigned x, y;
};

// The coefficient at scan position n of sub-block i.
Position coefficient_at(const ResidualSyntax& s, unsigned i, unsigned n) {
  // 16 × 16 and 32 × 32 blocks scan their sub-blocks diagonally.
  unsigned sub_scan = s.log2_size > 3 ? 0 : s.scan_idx;
  // A 4 × 4 block passes 0 and gets sub-block (0, 0); an 8 × 8 block uses the 2 × 2 table with its
  // own scan; 16 × 16 and 32 × 32 blocks use the diagonal scan.
  ScanPosition sub = scan_position(s.log2_size - 2, sub_scan, i);
  ScanPosition inner = kScanOrder4x4[s.scan_idx][n];
  // Example: sub-block (1, 0) with inner position (2, 3) gives coefficient (6, 3).
  return {unsigned(sub.x) * 4 + inner.x, unsigned(sub.y) * 4 + inner.y};
}

// Gives 1, 4, 16 or 64 sub-blocks for log2_size 2 to 5.
unsigned sub_blocks(const ResidualSyntax& s) { return 1u << (2 * (s.log2_size - 2)); }

// last_sig_coeff_x_prefix or _y_prefix and its suffix for one coordinate.
void write_last_coordinate_prefix(CabacEncoder& encoder, ContextSet& contexts, std::size_t base,
                                  const ResidualSyntax& s, unsigned prefix) {
  // Truncated unary with cMax 2 × log2_size − 1: prefix ones are written, then a zero unless the
  // prefix equals cMax. Example: an 8 × 8 block has cMax 5, so prefix 2 writes 1, 1, 0.
  unsigned max = (s.log2_size << 1) - 1;
  // ctxInc is offset + (i >> shift). Example: a luma 8 × 8 block has offset 3 and shift 1, so bin
  // 3 uses context 4; a luma 32 × 32 block has offset 10 and shift 1.
  unsigned offset = s.c_idx == 0 ? 3 * (s.log2_size - 2) + ((s.log2_size - 1) >> 2) : 15;
  unsigned shift = s.c_idx == 0 ? (s.log2_size + 1) >> 2 : s.log2_size - 2;
  for (unsigned i = 0; i < max; ++i) {
    encoder.encode_decision(contexts[base + offset + (i >> shift)], i < prefix ? 1 : 0);
    if (i >= prefix) break;
  }
}

// The prefix whose range holds `position`: 0..3 stand for themselves, then each prefix p
// covers (1 << ((p >> 1) − 1)) × (2 + (p & 1)) onwards.
unsigned last_prefix(unsigned position) {
  // The loop advances while the next prefix's range still starts at or below `position`. Example:
  // 7 passes prefix 5 (start 6) and stops before 6 (start 8), giving 5.
  if (position < 4) return position;
  unsigned prefix = 4;
  while (((1u << (((prefix + 1) >> 1) - 1)) * (2 + ((prefix + 1) & 1))) <= position) ++prefix;
  return prefix;
}

void write_last_suffix(CabacEncoder& encoder, unsigned position) {
  unsigned prefix = last_prefix(position);
  if (prefix < 4) return;
  unsigned bits = (prefix >> 1) - 1;
  // The suffix is the distance from the prefix's range start, in (prefix >> 1) − 1 bypass bits.
  // Example: position 7 has prefix 5, start 6, so one bit holding 1.
  encoder.encode_bypass_bits(position - (1u << bits) * (2 + (prefix & 1)), bits);
}

// sigCtx (H.265 9.3.4.2.5, first edition), with 27 added for chroma.
unsigned sig_ctx(const ResidualSyntax& s, Position c, bool right_coded, bool below_coded) {
  // Indexed by y × 4 + x in a 4 × 4 block. There is no entry for (3, 3): it ends every 4 × 4 scan,
  // so it can only be the last coefficient, whose flag is not coded.
  static constexpr unsigned kCtxIdxMap[15] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8};
  unsigned sig;
  if (s.log2_size == 2) {
    sig = kCtxIdxMap[(c.y << 2) + c.x];
  } else if (c.x + c.y == 0) {
    // The DC coefficient of a block larger than 4 × 4 always takes sigCtx 0.
    sig = 0;
  } else {
    unsigned xp = c.x & 3, yp = c.y & 3;
    // Bit 0 is the coded flag of the sub-block to the right, bit 1 that of the one below.
    unsigned prev_csbf = (right_coded ? 1 : 0) + (below_coded ? 2 : 0);
    if (prev_csbf == 0) sig = xp + yp == 0 ? 2 : xp + yp < 3 ? 1 : 0;
    else if (prev_csbf == 1) sig = yp == 0 ? 2 : yp == 1 ? 1 : 0;
    else if (prev_csbf == 2) sig = xp == 0 ? 2 : xp == 1 ? 1 : 0;
    else sig = 2;
    // Example: luma 16 × 16, coefficient (5, 1) with neither neighbour coded: xp + yp is 2, so 1;
    // outside the first sub-block +3; +21 for the size, giving 25.
    bool first_sub_block = (c.x >> 2) == 0 && (c.y >> 2) == 0;
    if (s.c_idx == 0) {
      if (!first_sub_block) sig += 3;
      sig += s.log2_size == 3 ? (s.scan_idx == 0 ? 9 : 15) : 21;
    } else {
      sig += s.log2_size == 3 ? 9 : 12;
    }
  }
  return s.c_idx == 0 ? sig : 27 + sig;
}

}  // namespace

void write_abs_level_remaining(CabacEncoder& encoder, std::uint32_t value, unsigned rice) {
  // Short case: value >> rice ones, a zero, then the low `rice` bits. Example: value 5 with rice 1
  // writes 1, 1, 0, then 1.
  if ((value >> rice) < 4) {
    std::uint32_t prefix = value >> rice;
    for (std::uint32_t i = 0; i < prefix; ++i) encoder.encode_bypass(1);
    encoder.encode_bypass(0);
    encoder.encode_bypass_bits(value & ((1u << rice) - 1), rice);
    return;
  }
  // Escape case: four ones, then value − (4 << rice) as Exp-Golomb. Example: value 7 with rice 0
  // leaves 3; order 1 takes 2 (one more 1), leaving 1 in 2 bits after the 0, so 1111 1 0 01.
  for (int i = 0; i < 4; ++i) encoder.encode_bypass(1);
  std::uint32_t rest = value - (4u << rice);
  unsigned order = rice + 1;
  while (rest >= (1u << order)) {
    encoder.encode_bypass(1);
    rest -= 1u << order;
    ++order;
  }
  encoder.encode_bypass(0);
  encoder.encode_bypass_bits(rest, order);
}

void write_residual_coding(CabacEncoder& encoder, ContextSet& contexts, const ResidualSyntax& s,
                           const std::vector<std::int64_t>& levels) {
  const unsigned size = 1u << s.log2_size;
  // `levels` is in raster order with row stride `size`, and must hold size × size values.
  auto level_at = [&](Position p) { return levels[p.y * size + p.x]; };
  const bool chroma = s.c_idx > 0;
  // The flag exists only for 4 × 4 blocks; the context is 0 for luma and 1 for chroma.
  if (s.transform_skip_enabled && !s.cu_transquant_bypass && s.log2_size == 2)
    encoder.encode_decision(contexts[ctx::kTransformSkipFlag + (chroma ? 1 : 0)], s.transform_skip_flag ? 1 : 0);

  // The last significant coefficient in scan order.
  unsigned last_sub_block = 0, last_scan_pos = 0;
  // Every position is visited in scan order so the last nonzero one wins; with no nonzero level
  // the last position stays at sub-block 0, position 0.
  for (unsigned i = 0; i < sub_blocks(s); ++i)
    for (unsigned n = 0; n < 16; ++n)
      if (level_at(coefficient_at(s, i, n)) != 0) last_sub_block = i, last_scan_pos = n;
  Position last = coefficient_at(s, last_sub_block, last_scan_pos);
  // A vertical scan codes the coordinates swapped.
  unsigned coded_x = s.scan_idx == 2 ? last.y : last.x;
  unsigned coded_y = s.scan_idx == 2 ? last.x : last.y;
  // Both prefixes go out before either suffix, the order the syntax gives.
  write_last_coordinate_prefix(encoder, contexts, ctx::kLastSigCoeffXPrefix, s, last_prefix(coded_x));
  write_last_coordinate_prefix(encoder, contexts, ctx::kLastSigCoeffYPrefix, s, last_prefix(coded_y));
  write_last_suffix(encoder, coded_x);
  write_last_suffix(encoder, coded_y);

  // Eight sub-blocks per row covers a 32 × 32 block, so one layout serves every size.
  std::vector<bool> coded(64, false);  // coded_sub_block_flag by yS × 8 + xS
  bool first_invocation = true;
  unsigned greater1_state = 1;
  // Sub-blocks are walked backwards, so each right or below neighbour, being later in the forward
  // scan, already has its flag recorded; neighbours past the last sub-block stay false.
  for (int i = static_cast<int>(last_sub_block); i >= 0; --i) {
    Position origin = coefficient_at(s, unsigned(i), 0);
    unsigned xs = origin.x / 4, ys = origin.y / 4, width = size / 4;
    bool right = xs + 1 < width && coded[ys * 8 + xs + 1];
    bool below = ys + 1 < width && coded[(ys + 1) * 8 + xs];
    bool any = false;
    for (unsigned n = 0; n < 16; ++n) any = any || level_at(coefficient_at(s, unsigned(i), n)) != 0;
    bool infer_dc = false;
    // Only sub-blocks strictly between the DC sub-block and the last one code
    // coded_sub_block_flag; both ends are inferred coded. When the flag is coded, the DC sig flag
    // can be inferred.
    if (unsigned(i) < last_sub_block && i > 0) {
      encoder.encode_decision(contexts[ctx::kCodedSubBlockFlag + (chroma ? 2 : 0) + (right || below ? 1 : 0)], any);
      coded[ys * 8 + xs] = any;
      infer_dc = true;
    } else {
      coded[ys * 8 + xs] = true;
    }
    if (!coded[ys * 8 + xs]) continue;

    std::vector<unsigned> significant;  // scan positions, highest first
    // The last coefficient is known significant, so scanning starts one position below it.
    int start = unsigned(i) == last_sub_block ? int(last_scan_pos) - 1 : 15;
    if (unsigned(i) == last_sub_block) significant.push_back(last_scan_pos);
    for (int n = start; n >= 0; --n) {
      Position c = coefficient_at(s, unsigned(i), unsigned(n));
      bool sig = level_at(c) != 0;
      // Position 0 is skipped while every sig flag before it was 0 in a sub-block flagged coded:
      // the decoder infers it significant.
      if (n > 0 || !infer_dc) {
        encoder.encode_decision(contexts[ctx::kSigCoeffFlag + sig_ctx(s, c, right, below)], sig);
        if (sig) infer_dc = false;
      }
      if (sig) significant.push_back(unsigned(n));
    }
    // An uncoded sub-block, or sub-block 0 with all levels zero, codes nothing more and leaves the
    // greater-1 state untouched.
    if (significant.empty()) continue;

    // coeff_abs_level_greater1_flag and _greater2_flag (H.265 9.3.4.2.6, 9.3.4.2.7).
    unsigned ctx_set = (i == 0 || chroma) ? 0 : 2;
    if (!first_invocation && greater1_state == 0) ++ctx_set;
    first_invocation = false;
    unsigned greater1_ctx = 1;
    int greater2_entry = -1;
    // base[k] is the absolute level the flags prove: 1 for significance, plus one per greater flag
    // equal to 1.
    std::vector<unsigned> base(significant.size(), 1);
    // At most eight greater-1 flags are coded per sub-block. greater1Ctx starts at 1, grows after
    // each 0 flag and drops to 0 for good after a 1; the index caps it at 3. Example: flags 0, 0,
    // 1 use contexts 1, 2, 3.
    for (std::size_t k = 0; k < significant.size() && k < 8; ++k) {
      bool greater1 = std::llabs(level_at(coefficient_at(s, unsigned(i), significant[k]))) > 1;
      unsigned inc = ctx_set * 4 + std::min(3u, greater1_ctx) + (chroma ? 16 : 0);
      encoder.encode_decision(contexts[ctx::kCoeffAbsLevelGreater1Flag + inc], greater1);
      base[k] += greater1;
      if (greater1) {
        if (greater2_entry < 0) greater2_entry = int(k);
        greater1_ctx = 0;
      } else if (greater1_ctx > 0) {
        ++greater1_ctx;
      }
    }
    greater1_state = greater1_ctx;
    if (greater2_entry >= 0) {
      bool greater2 = std::llabs(level_at(coefficient_at(s, unsigned(i), significant[greater2_entry]))) > 2;
      // Only the first coefficient with a greater-1 flag of 1 gets a greater-2 flag; chroma adds 4
      // to the context.
      encoder.encode_decision(contexts[ctx::kCoeffAbsLevelGreater2Flag + ctx_set + (chroma ? 4 : 0)], greater2);
      base[greater2_entry] += greater2;
    }
    // `significant` holds positions highest first, so front − back is the span; a span over 3
    // hides the sign of the lowest-position coefficient, which comes last.
    bool sign_hidden = s.sign_data_hiding && !s.cu_transquant_bypass && significant.front() - significant.back() > 3;
    for (std::size_t k = 0; k < significant.size(); ++k) {
      if (sign_hidden && k + 1 == significant.size()) break;
      encoder.encode_bypass(level_at(coefficient_at(s, unsigned(i), significant[k])) < 0 ? 1 : 0);
    }
    unsigned rice = 0;
    for (std::size_t k = 0; k < significant.size(); ++k) {
      auto absolute = std::uint32_t(std::llabs(level_at(coefficient_at(s, unsigned(i), significant[k]))));
      // A remaining level follows only when the flags reached their top: 3 for the greater-2
      // coefficient, 2 for the others among the first eight, and 1 beyond eight, which have no
      // flags.
      unsigned expected_base = k < 8 ? (int(k) == greater2_entry ? 3 : 2) : 1;
      if (base[k] != expected_base) continue;
      write_abs_level_remaining(encoder, absolute - base[k], rice);
      // Example: with rice 0, an absolute level of 5 exceeds 3, so later levels use rice 1; rice
      // never passes 4.
      if (absolute > (3u << rice)) rice = std::min(rice + 1, 4u);
    }
  }
}

std::vector<std::int64_t> levels_after_sign_hiding(const ResidualSyntax& s, std::vector<std::int64_t> levels) {
  // Without sign hiding, or with transquant bypass, the levels are returned unchanged.
  if (!s.sign_data_hiding || s.cu_transquant_bypass) return levels;
  const unsigned size = 1u << s.log2_size;
  for (unsigned i = 0; i < sub_blocks(s); ++i) {
    int first = -1, last = -1;
    std::int64_t sum = 0;
    for (unsigned n = 0; n < 16; ++n) {
      Position c = coefficient_at(s, i, n);
      if (levels[c.y * size + c.x] == 0) continue;
      if (first < 0) first = int(n);
      last = int(n);
      sum += std::llabs(levels[c.y * size + c.x]);
    }
    // `first` is the lowest nonzero scan position and `last` the highest; sub-blocks with no
    // nonzero level or a span of at most 3 keep their signs.
    if (first < 0 || last - first <= 3) continue;
    Position hidden = coefficient_at(s, i, unsigned(first));
    std::int64_t& level = levels[hidden.y * size + hidden.x];
    // An odd sum of absolute levels makes the hidden level negative and an even sum positive.
    // Example: levels 3, −1, 2, 1 sum to 7, so the hidden one becomes negative.
    level = (sum % 2 == 1) ? -std::llabs(level) : std::llabs(level);
  }
  return levels;
}

}  // namespace quib::hevc::test
