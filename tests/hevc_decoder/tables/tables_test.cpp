// The decoder's constant tables: the values the decoder's description prints, and every
// committed table against the reviewed H.265 tables (../shared/h265/tables.json) when
// that file is present beside the project.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/tables/cabac_tables.h"
#include "hevc_decoder/tables/deblocking_tables.h"
#include "hevc_decoder/tables/interpolation_tables.h"
#include "hevc_decoder/tables/default_scaling_lists.h"
#include "hevc_decoder/tables/intra_tables.h"
#include "hevc_decoder/tables/quantization_tables.h"
#include "hevc_decoder/tables/residual_tables.h"
#include "hevc_decoder/tables/transform_matrix.h"
#include "tests/hevc_decoder/support/json_tables.h"

namespace quib::hevc::tables_test {
namespace {

// Flattens a table of scalars or of rows (one level of nesting) into int64 values in row order,
// the form the JSON tables are compared in.
template <typename Table>
std::vector<std::int64_t> flat(const Table& table) {
  std::vector<std::int64_t> values;
  for (const auto& entry : table) {
    if constexpr (requires { entry.begin(); }) {
      for (auto value : entry) values.push_back(value);
    } else {
      values.push_back(entry);
    }
  }
  return values;
}

// Copies `count` init values of one initType, starting at slot `first`.
std::vector<std::int64_t> init_slots(unsigned init_type, std::size_t first, std::size_t count) {
  const auto& row = kInitValues[init_type];
  return std::vector<std::int64_t>(row.begin() + first, row.begin() + first + count);
}

// The reviewed H.265 tables; the tests that compare with them skip when they are absent.
class DecoderTables : public ::testing::Test {
 protected:
  bool load_reviewed_tables() {
    // The path is relative to the fixtures directory; a failed read returns false, and each caller
    // then skips its test.
    auto tables = test::read_json_tables(std::string(QUIB_FIXTURES_DIR) + "/../../../shared/h265/tables.json");
    if (!tables) return false;
    tables_ = std::move(*tables);
    return true;
  }

  // Flattens a whole JSON table; a missing key fails the test and names the key.
  std::vector<std::int64_t> json(const std::string& key) {
    EXPECT_TRUE(tables_.contains(key)) << key;
    return tables_[key].flattened();
  }
  // Takes the item for one initType from a JSON table before flattening it.
  std::vector<std::int64_t> json_row(const std::string& key, unsigned init_type) {
    EXPECT_TRUE(tables_.contains(key)) << key;
    return tables_[key].items.at(init_type).flattened();
  }

  std::map<std::string, test::JsonTable> tables_;
};

// Needs no JSON file: spot checks against fixed values written into the test.
TEST_F(DecoderTables, HoldTheValuesTheDescriptionPrints) {
  // initValues by slot for initType 0, 1, 2.
  struct InitCase {
    std::size_t slot;
    std::array<int, 3> values;
  };
  // Each case lists the value of one slot for initTypes 0, 1 and 2.
  for (InitCase c : {InitCase{1, {200, 185, 160}}, InitCase{2, {139, 107, 107}}, InitCase{3, {141, 139, 139}},
                     InitCase{4, {157, 126, 126}}, InitCase{17, {184, 154, 183}}, InitCase{18, {63, 152, 152}}}) {
    for (unsigned t = 0; t < 3; ++t) EXPECT_EQ(kInitValues[t][c.slot], c.values[t]) << "slot " << c.slot;
  }
  EXPECT_EQ(kInitValues[0][135], 141);
  EXPECT_EQ(kInitValues[0][136], 111);
  // Rows 0, 8, 16 and 24 of transMatrix: the 4-point DCT.
  const std::array<int, 8> row8 = {83, 36, -36, -83, -83, -36, 36, 83};
  const std::array<int, 4> row16 = {64, -64, -64, 64};
  const std::array<int, 8> row24 = {36, -83, 83, -36, -36, 83, -83, 36};
  // Row 0 is constant 64; rows 8 and 24 repeat every 8 columns and row 16 every 4, so each row is
  // checked across all 32 columns against one period.
  for (int n = 0; n < 32; ++n) {
    EXPECT_EQ(kTransMatrix[0][n], 64);
    EXPECT_EQ(kTransMatrix[8][n], row8[n % 8]) << n;
    EXPECT_EQ(kTransMatrix[16][n], row16[n % 4]) << n;
    EXPECT_EQ(kTransMatrix[24][n], row24[n % 8]) << n;
  }
}

TEST_F(DecoderTables, EngineAndTransformTablesMatchTheReviewedTables) {
  if (!load_reviewed_tables()) GTEST_SKIP() << "the reviewed H.265 tables are not beside the project";
  EXPECT_EQ(flat(kRangeTabLps), json("range_tab_lps"));
  EXPECT_EQ(flat(kTransIdxLps), json("trans_idx_lps"));
  std::vector<std::int64_t> trans_idx_mps;
  // trans_idx_mps is a function rather than an array, so it is tabulated over the 64 states before
  // comparing.
  for (unsigned s = 0; s < 64; ++s) trans_idx_mps.push_back(quib::hevc::trans_idx_mps(s));
  EXPECT_EQ(trans_idx_mps, json("trans_idx_mps"));
  EXPECT_EQ(flat(kTransMatrix), json("dct32"));
  EXPECT_EQ(flat(kDstMatrix), json("dst4"));
  EXPECT_EQ(flat(kIntraPredAngle), json("intra_pred_angle"));
  EXPECT_EQ(flat(kInvAngle), json("inv_angle"));
  EXPECT_EQ(flat(kLevelScale), json("level_scale"));
  EXPECT_EQ(flat(kBetaPrime), json("beta_table"));
  EXPECT_EQ(flat(kTcPrime), json("tc_table"));
  EXPECT_EQ(flat(kLumaFilterTaps), json("luma_filter_taps"));
  EXPECT_EQ(flat(kChromaFilterTaps), json("chroma_filter_taps"));
  std::vector<std::int64_t> qpc;
  // The chroma QP mapping is tabulated for qPi 0 to 57 and compared with the JSON table as a
  // whole.
  for (int qpi = 0; qpi <= 57; ++qpi) qpc.push_back(chroma_qp_from_qpi(qpi));
  EXPECT_EQ(qpc, json("qpc_from_qpi"));
  auto ctx_idx_map = flat(kCtxIdxMap);
  ctx_idx_map.pop_back();  // position 15 carries no flag
  EXPECT_EQ(ctx_idx_map, json("ctx_idx_map"));
  EXPECT_EQ(flat(kDefaultScalingListIntra), json("default_scaling_list_intra"));
  EXPECT_EQ(flat(kDefaultScalingListInter), json("default_scaling_list_inter"));
}

TEST_F(DecoderTables, InitValuesMatchTheReviewedTablesSlotBySlot) {
  if (!load_reviewed_tables()) GTEST_SKIP() << "the reviewed H.265 tables are not beside the project";
  // The slots of each element; an initType the standard gives no value holds 154.
  struct Element {
    const char* key;
    std::size_t first;
    std::size_t count;
  };
  // Each entry names a JSON table, the first slot it fills in kInitValues and how many slots it
  // covers. ref_idx, abs_mvd_greater0_flag and abs_mvd_greater1_flag each appear at two slot
  // ranges, and both ranges are compared with the same JSON row.
  const Element elements[] = {
      {"init_value_sao_merge_flag", 0, 1},
      {"init_value_sao_type_idx", 1, 1},
      {"init_value_split_cu_flag", 2, 3},
      {"init_value_cu_transquant_bypass_flag", 5, 1},
      {"init_value_cu_skip_flag", 6, 3},
      {"init_value_cu_qp_delta_abs", 9, 2},
      {"init_value_pred_mode_flag", 12, 1},
      {"init_value_part_mode", 13, 4},
      {"init_value_prev_intra_luma_pred_flag", 17, 1},
      {"init_value_intra_chroma_pred_mode", 18, 1},
      {"init_value_merge_flag", 20, 1},
      {"init_value_merge_idx", 21, 1},
      {"init_value_inter_pred_idc", 22, 5},
      {"init_value_ref_idx", 27, 2},
      {"init_value_ref_idx", 29, 2},
      {"init_value_abs_mvd_greater0_flag", 31, 1},
      {"init_value_abs_mvd_greater1_flag", 32, 1},
      {"init_value_abs_mvd_greater0_flag", 33, 1},
      {"init_value_abs_mvd_greater1_flag", 34, 1},
      {"init_value_mvp_flag", 35, 1},
      {"init_value_rqt_root_cbf", 36, 1},
      {"init_value_split_transform_flag", 37, 3},
      {"init_value_cbf_luma", 40, 2},
      {"init_value_cbf_cb_cr", 42, 4},
      {"init_value_cbf_cb_cr_rext", 46, 1},
      {"init_value_transform_skip_flag_luma", 47, 1},
      {"init_value_transform_skip_flag_chroma", 48, 1},
      {"init_value_last_sig_coeff_x_prefix", 53, 18},
      {"init_value_last_sig_coeff_y_prefix", 71, 18},
      {"init_value_coded_sub_block_flag", 89, 4},
      {"init_value_sig_coeff_flag", 93, 42},
      {"init_value_sig_coeff_flag_rext", 135, 2},
      {"init_value_coeff_abs_level_greater1_flag", 137, 24},
      {"init_value_coeff_abs_level_greater2_flag", 161, 6},
      {"init_value_cu_chroma_qp_offset_flag_rext", 177, 1},
      {"init_value_cu_chroma_qp_offset_idx_rext", 178, 1},
  };
  for (unsigned t = 0; t < 3; ++t) {
    SCOPED_TRACE(::testing::Message() << "initType " << t);
    for (const Element& e : elements) {
      auto expected = json_row(e.key, t);
      // A JSON row shorter than the element is padded with 154 and a longer one is truncated, so
      // only `count` values are compared.
      expected.resize(e.count, 154);  // part_mode codes bins 1 to 3 only in P and B slices
      EXPECT_EQ(init_slots(t, e.first, e.count), expected) << e.key << " at slot " << e.first;
    }
    // Slots that belong to none of the listed elements must hold exactly these fillers, 154 or
    // 139, for every initType.
    for (std::size_t slot : {11, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176}) EXPECT_EQ(kInitValues[t][slot], 154);
    for (std::size_t slot : {19, 49, 50, 51, 52}) EXPECT_EQ(kInitValues[t][slot], 139);
  }
}

}  // namespace
}  // namespace quib::hevc::tables_test
