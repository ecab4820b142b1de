/*
 * Parses the long-term picture part of a slice header: two ue counts, then one entry per picture.
 * The first num_long_term_sps entries are picked from the SPS candidates by index and the rest are
 * coded directly, each followed by its MSB presence flag and cycle. Both helpers append to the
 * same parallel vectors, so entry i lines up across all four of them.
 */
#include "hevc_decoder/slice/long_term_pics.h"

namespace quib::hevc {
namespace {

constexpr std::uint64_t kMaxLongTermPics = 64;

HevcStatus read_sps_candidate(BitReader& reader, const Sps& sps, LongTermPics& pics) {
  std::uint32_t lt_idx_sps = 0;
  // With one candidate, lt_idx_sps is absent and stays 0; with 5 candidates it takes 3 bits.
  if (sps.num_long_term_ref_pics_sps > 1)
    lt_idx_sps = HEVC_TRY(reader.read_bits(ceil_log2(sps.num_long_term_ref_pics_sps)));
  // The index is checked against the candidate list itself, since 3 bits can reach 7.
  if (lt_idx_sps >= sps.lt_ref_pic_poc_lsb_sps.size()) return hevc_fail("lt_idx_sps out of range");
  pics.PocLsbLt.push_back(sps.lt_ref_pic_poc_lsb_sps[lt_idx_sps]);
  pics.UsedByCurrPicLt.push_back(sps.used_by_curr_pic_lt_sps_flag[lt_idx_sps]);
  return {};
}

HevcStatus read_coded_picture(BitReader& reader, const Sps& sps, LongTermPics& pics) {
  pics.PocLsbLt.push_back(HEVC_TRY(reader.read_bits(sps.log2_max_pic_order_cnt_lsb)));
  pics.UsedByCurrPicLt.push_back(HEVC_TRY(reader.read_flag()));
  return {};
}

}  // namespace

HevcResult<LongTermPics> parse_long_term_pics(BitReader& reader, const Sps& sps) {
  LongTermPics pics;
  if (sps.num_long_term_ref_pics_sps > 0) pics.num_long_term_sps = HEVC_TRY(reader.read_ue());
  std::uint32_t num_long_term_pics = HEVC_TRY(reader.read_ue());
  if (pics.num_long_term_sps > sps.num_long_term_ref_pics_sps)
    return hevc_fail("num_long_term_sps exceeds SPS count");
  // The sum is taken in 64 bits so two large ue values cannot wrap past the cap.
  std::uint64_t total = std::uint64_t(pics.num_long_term_sps) + num_long_term_pics;
  if (total > kMaxLongTermPics) return hevc_fail("long-term reference count out of range");
  for (std::uint64_t i = 0; i < total; ++i) {
    if (i < pics.num_long_term_sps) {
      HEVC_TRY(read_sps_candidate(reader, sps, pics));
    } else {
      HEVC_TRY(read_coded_picture(reader, sps, pics));
    }
    bool msb_present = HEVC_TRY(reader.read_flag());
    pics.delta_poc_msb_present_flag.push_back(msb_present);
    std::uint32_t msb_cycle = 0;
    if (msb_present) msb_cycle = HEVC_TRY(reader.read_ue());
    pics.delta_poc_msb_cycle_lt.push_back(msb_cycle);
  }
  return pics;
}

}  // namespace quib::hevc
