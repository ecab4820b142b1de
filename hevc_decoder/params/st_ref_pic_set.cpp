/*
 * Parses one short-term reference picture set, either explicitly as two runs of POC deltas or by
 * predicting it from an earlier set. parse_st_ref_pic_set chooses the path. Both paths build the
 * result only through append, which keeps each delta list and its flag list the same length and
 * the Num counters equal to their sizes. Sets for the SPS and for a slice header share this code
 * and differ only in whether delta_idx_minus1 is coded.
 */
#include "hevc_decoder/params/st_ref_pic_set.h"

namespace quib::hevc {
namespace {

constexpr std::uint32_t kMaxPocDeltaMinus1 = 32767;
constexpr std::uint32_t kMaxPicsPerSide = 16;

void append(StRefPicSet& set, std::int32_t delta_poc, bool used) {
  // Zero would land in S1, but neither caller ever appends zero. Explicit deltas are at least 1
  // apart, and predict_set takes only strictly negative or strictly positive sums.
  if (delta_poc < 0) {
    set.DeltaPocS0.push_back(delta_poc);
    set.UsedByCurrPicS0.push_back(used);
    ++set.NumNegativePics;
  } else {
    set.DeltaPocS1.push_back(delta_poc);
    set.UsedByCurrPicS1.push_back(used);
    ++set.NumPositivePics;
  }
}

// Equations 7-61 and 7-62: the reference set's pictures shifted by deltaRps, plus the
// picture at deltaRps itself (index NumDeltaPocs), each kept when its use_delta_flag is
// set. S0 collects negative sums from the far end of S1, deltaRps, then S0; S1 collects
// positive sums from the far end of S0, deltaRps, then S1.
StRefPicSet predict_set(const StRefPicSet& ref, std::int32_t delta_rps,
                        const std::vector<bool>& used_by_curr_pic,
                        const std::vector<bool>& use_delta) {
  std::size_t num_negative = ref.DeltaPocS0.size();
  std::size_t num_delta_pocs = num_negative + ref.DeltaPocS1.size();
  auto take_if = [&](StRefPicSet& set, std::int32_t d_poc, std::size_t j, bool negative_side) {
    if (use_delta[j] && (negative_side ? d_poc < 0 : d_poc > 0)) append(set, d_poc, used_by_curr_pic[j]);
  };
  StRefPicSet set;
  // Example: ref S0 is {-1}, S1 is empty, deltaRps is -1 and all flags are set. The negative pass
  // takes -1 (deltaRps) and then -2 (-1 + -1), giving S0 {-1, -2}. The positive pass finds no
  // positive sum, so S1 stays empty.
  for (std::size_t i = ref.DeltaPocS1.size(); i-- > 0;)
    take_if(set, ref.DeltaPocS1[i] + delta_rps, num_negative + i, true);
  take_if(set, delta_rps, num_delta_pocs, true);
  for (std::size_t i = 0; i < num_negative; ++i) take_if(set, ref.DeltaPocS0[i] + delta_rps, i, true);

  for (std::size_t i = num_negative; i-- > 0;) take_if(set, ref.DeltaPocS0[i] + delta_rps, i, false);
  take_if(set, delta_rps, num_delta_pocs, false);
  for (std::size_t i = 0; i < ref.DeltaPocS1.size(); ++i)
    take_if(set, ref.DeltaPocS1[i] + delta_rps, num_negative + i, false);
  return set;
}

HevcResult<StRefPicSet> parse_predicted_set(BitReader& reader, std::uint32_t st_rps_idx,
                                            std::uint32_t num_short_term_ref_pic_sets,
                                            std::span<const StRefPicSet> previous) {
  std::uint32_t delta_idx_minus1 = 0;
  // Only a slice-header set, whose index equals the SPS set count, codes delta_idx_minus1; SPS
  // sets always predict from the set just before them.
  if (st_rps_idx == num_short_term_ref_pic_sets) delta_idx_minus1 = HEVC_TRY(reader.read_ue());
  // Compared in 64 bits so a large delta cannot wrap, which also keeps the subtraction below from
  // underflowing.
  if (std::uint64_t(st_rps_idx) < std::uint64_t(delta_idx_minus1) + 1)
    return hevc_fail("st_ref_pic_set: delta_idx_minus1 too large");
  std::uint32_t ref_rps_idx = st_rps_idx - (delta_idx_minus1 + 1);
  // Also catches a slice-header index beyond the sets actually parsed.
  if (ref_rps_idx >= previous.size()) return hevc_fail("st_ref_pic_set: ref_rps_idx out of range");
  const StRefPicSet& ref = previous[ref_rps_idx];

  bool delta_rps_sign = HEVC_TRY(reader.read_flag());
  std::uint32_t abs_delta_rps_minus1 = HEVC_TRY(reader.read_ue());
  if (abs_delta_rps_minus1 > kMaxPocDeltaMinus1)
    return hevc_fail("st_ref_pic_set: abs_delta_rps_minus1 out of range");
  std::int32_t delta_rps = (delta_rps_sign ? -1 : 1) * static_cast<std::int32_t>(abs_delta_rps_minus1 + 1);

  // One flag pair for each picture of the reference set, plus one for deltaRps itself.
  std::size_t count = ref.DeltaPocS0.size() + ref.DeltaPocS1.size() + 1;
  std::vector<bool> used_by_curr_pic(count);
  std::vector<bool> use_delta(count, true);
  for (std::size_t j = 0; j < count; ++j) {
    used_by_curr_pic[j] = HEVC_TRY(reader.read_flag());
    // use_delta_flag is coded only for pictures not used by the current picture; otherwise it
    // keeps its inferred value of set.
    if (!used_by_curr_pic[j]) use_delta[j] = HEVC_TRY(reader.read_flag());
  }
  return predict_set(ref, delta_rps, used_by_curr_pic, use_delta);
}

HevcStatus read_explicit_side(BitReader& reader, std::uint32_t count, std::int32_t direction,
                              std::string_view range_message, StRefPicSet& set) {
  std::int32_t delta_poc = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t delta_minus1 = HEVC_TRY(reader.read_ue());
    if (delta_minus1 > kMaxPocDeltaMinus1) return hevc_fail(range_message);
    // Deltas accumulate away from the current picture: S0 minus-one values 0 and 1 give -1 and
    // then -3. With at most 16 steps of 32,768, the sum fits in 32 bits.
    delta_poc += direction * static_cast<std::int32_t>(delta_minus1 + 1);
    append(set, delta_poc, HEVC_TRY(reader.read_flag()));
  }
  return {};
}

HevcResult<StRefPicSet> parse_explicit_set(BitReader& reader) {
  std::uint32_t num_negative_pics = HEVC_TRY(reader.read_ue());
  if (num_negative_pics > kMaxPicsPerSide) return hevc_fail("st_ref_pic_set: too many reference pictures");
  std::uint32_t num_positive_pics = HEVC_TRY(reader.read_ue());
  if (num_positive_pics > kMaxPicsPerSide) return hevc_fail("st_ref_pic_set: too many reference pictures");
  StRefPicSet set;
  HEVC_TRY(read_explicit_side(reader, num_negative_pics, -1,
                              "st_ref_pic_set: delta_poc_s0_minus1 out of range", set));
  HEVC_TRY(read_explicit_side(reader, num_positive_pics, 1,
                              "st_ref_pic_set: delta_poc_s1_minus1 out of range", set));
  return set;
}

}  // namespace

HevcResult<StRefPicSet> parse_st_ref_pic_set(BitReader& reader, std::uint32_t st_rps_idx,
                                             std::uint32_t num_short_term_ref_pic_sets,
                                             std::span<const StRefPicSet> previous) {
  bool inter_ref_pic_set_prediction_flag = false;
  // Set 0 has nothing before it, so its flag is absent and it is always explicit.
  if (st_rps_idx != 0) inter_ref_pic_set_prediction_flag = HEVC_TRY(reader.read_flag());
  if (inter_ref_pic_set_prediction_flag)
    return parse_predicted_set(reader, st_rps_idx, num_short_term_ref_pic_sets, previous);
  return parse_explicit_set(reader);
}

}  // namespace quib::hevc
