/*
 * Collects NAL units into one Annex-B byte stream and splits it lazily. add() appends a start code
 * and the escaped unit and clears the cached split. units() runs split_annexb again whenever the
 * cache size differs from the number of units added.
 */
#include "tests/hevc_decoder/support/nal_stream.h"

#include "tests/hevc_decoder/support/bit_writer.h"

namespace quib::hevc::test {

std::size_t NalStream::add(std::uint8_t nal_unit_type, const std::vector<std::uint8_t>& rbsp,
                           std::uint8_t temporal_id_plus1) {
  auto unit = nal_unit(nal_unit_type, rbsp, 0, temporal_id_plus1);
  stream_.insert(stream_.end(), {0, 0, 0, 1});
  stream_.insert(stream_.end(), unit.begin(), unit.end());
  // Growing stream_ may move its bytes, so the cache is emptied; the next units() call then splits
  // the whole stream again.
  units_.clear();
  return count_++;
}

const std::vector<NalUnit>& NalStream::units() {
  if (units_.size() != count_) units_ = split_annexb(stream_);
  return units_;
}

}  // namespace quib::hevc::test
