/*
 * Builds and parses the H.265 scaling factors that ScalingLists holds. default_scaling_lists fills
 * every matrix from the default tables, converting them from coded diagonal order to raster order.
 * parse_scaling_list_data then overwrites the matrices the bitstream codes, either by copying an
 * earlier matrix of the same size or by reading delta-coded values. Both paths write through
 * raster_index, so every stored matrix ends up in raster order, whatever order it was coded in.
 */
#include "hevc_decoder/params/scaling_list.h"

#include <algorithm>

#include "hevc_decoder/tables/default_scaling_lists.h"
#include "hevc_decoder/tables/scan_order.h"

namespace quib::hevc {
namespace {

constexpr int kMatrixCount = 6;

// Only sizeId 0 is a 4×4 matrix; the larger sizes are stored and coded as 8×8.
int coefficient_count(int size_id) { return size_id == 0 ? 16 : 64; }

// Raster index of the i-th coefficient in coded (up-right diagonal) order.
int raster_index(int size_id, int i) {
  if (size_id == 0) return kDiagonalScan4x4[i].x + 4 * kDiagonalScan4x4[i].y;
  return kDiagonalScan8x8[i].x + 8 * kDiagonalScan8x8[i].y;
}

std::array<std::uint8_t, 64> diagonal_to_raster(const std::array<std::uint8_t, 64>& coded) {
  std::array<std::uint8_t, 64> raster{};
  for (int i = 0; i < 64; ++i) raster[raster_index(1, i)] = coded[i];
  return raster;
}

HevcStatus copy_reference_list(BitReader& reader, ScalingLists& lists, int size_id, int matrix_id) {
  std::uint32_t delta = HEVC_TRY(reader.read_ue());
  // A zero delta leaves the slot as the caller set it. Each slot is visited once per parse, so the
  // slot still holds its default.
  if (delta == 0) return {};
  // For sizeId 3 only matrixId 0 and 3 are coded, so one delta step spans three ids: matrixId 3
  // with delta 1 refers to matrixId 0.
  std::int64_t ref_matrix_id = matrix_id - std::int64_t(delta) * (size_id == 3 ? 3 : 1);
  if (ref_matrix_id < 0) return hevc_fail("invalid delta in scaling list data");
  auto& slots = lists.lists[size_id];
  std::copy_n(slots[ref_matrix_id].begin(), coefficient_count(size_id), slots[matrix_id].begin());
  if (size_id >= 2) lists.dc[size_id - 2][matrix_id] = lists.dc[size_id - 2][ref_matrix_id];
  return {};
}

HevcStatus read_coded_list(BitReader& reader, ScalingLists& lists, int size_id, int matrix_id) {
  int next_coef = 8;
  if (size_id >= 2) {
    std::int32_t dc_coef_minus8 = HEVC_TRY(reader.read_se());
    if (dc_coef_minus8 < -7 || dc_coef_minus8 > 247)
      return hevc_fail("scaling_list_dc_coef_minus8 out of range");
    next_coef = dc_coef_minus8 + 8;
    lists.dc[size_id - 2][matrix_id] = static_cast<std::uint8_t>(next_coef);
  }
  auto& slot = lists.lists[size_id][matrix_id];
  for (int i = 0; i < coefficient_count(size_id); ++i) {
    std::int32_t delta_coef = HEVC_TRY(reader.read_se());
    std::int64_t sum = std::int64_t(next_coef) + delta_coef;
    // Each value is the previous one plus the delta, wrapped into 0..255: 8 + (-10) gives 254.
    next_coef = static_cast<int>(((sum % 256) + 256) % 256);
    slot[raster_index(size_id, i)] = static_cast<std::uint8_t>(next_coef);
  }
  return {};
}

}  // namespace

ScalingLists default_scaling_lists() {
  ScalingLists lists;
  for (auto& slot : lists.lists[0]) std::fill_n(slot.begin(), 16, kDefaultScalingFactor4x4);
  auto intra = diagonal_to_raster(kDefaultScalingListIntra);
  auto inter = diagonal_to_raster(kDefaultScalingListInter);
  for (int size_id = 1; size_id < 4; ++size_id) {
    for (int matrix_id = 0; matrix_id < kMatrixCount; ++matrix_id)
      lists.lists[size_id][matrix_id] = matrix_id < 3 ? intra : inter;
  }
  for (auto& row : lists.dc) row.fill(kDefaultScalingDc);
  return lists;
}

HevcStatus parse_scaling_list_data(BitReader& reader, ScalingLists& lists) {
  for (int size_id = 0; size_id < 4; ++size_id) {
    int step = size_id == 3 ? 3 : 1;
    for (int matrix_id = 0; matrix_id < kMatrixCount; matrix_id += step) {
      bool pred_mode_flag = HEVC_TRY(reader.read_flag());
      if (pred_mode_flag) {
        HEVC_TRY(read_coded_list(reader, lists, size_id, matrix_id));
      } else {
        HEVC_TRY(copy_reference_list(reader, lists, size_id, matrix_id));
      }
    }
  }
  return {};
}

}  // namespace quib::hevc
