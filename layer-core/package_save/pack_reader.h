#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/package_save/package_plan.h"
#include "layer-core/zip/member_source.h"

namespace quib {


// Produces the tile pack from a plan's segments while the archive is written, checking
// every resource once more on the way out. Borrows the segments and the flag.
class PackReader final : public MemberSource {
 public:
  PackReader(const std::vector<PackSegment>& segments, const CancelFlag& cancel);

  // Places up to dest.size() bytes at the start of dest; 0 means the pack is complete.
  Result<std::size_t> read(std::span<std::uint8_t> dest);
  Status read_exact(std::span<std::uint8_t> dest) override;

 private:
  Result<std::size_t> read_range_segment(const PackSegment& segment, std::span<std::uint8_t> dest);
  Status open_authored_segment(const PackSegment& segment);
  void finish_segment();

  const std::vector<PackSegment>* segments_;
  const CancelFlag* cancel_;
  std::size_t next_ = 0;
  std::optional<ContentStoredForm> current_;
  std::uint64_t position_ = 0;
  std::uint32_t crc_ = 0;
};

// The reader of the plan's tile pack, nothing opened yet, with a fresh CRC-32.
PackReader new_pack_reader(const PackagePlan& plan, const CancelFlag& cancel);

}  // namespace quib
