#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layer-core/package_resources/package_backing.h"
#include "layer-core/package_resources/resource_owner.h"

namespace quib::test {

// An earlier package held in memory. Each read answers a fresh block holding exactly the
// range unless the test scripted another answer; it counts the reads it serves.
class MemoryPackageSource final : public PackageByteSource {
 public:
  explicit MemoryPackageSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::expected<std::optional<OwnedByteRange>, PackageReadError> read_range(
      std::uint64_t offset, std::uint64_t length) const override {
    ++reads;
    if (during_read) during_read();
    if (error) return std::unexpected(*error);
    if (pending) return std::optional<OwnedByteRange>();
    if (answer) return answer;
    auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    auto block = std::make_shared<const std::vector<std::uint8_t>>(
        first, first + static_cast<std::ptrdiff_t>(length));
    return OwnedByteRange{block, 0, block->size(), nullptr};
  }

  std::optional<PackageReadError> error;
  bool pending = false;
  std::optional<OwnedByteRange> answer;
  // Runs inside every read, as another reader of the same package would meanwhile.
  std::function<void()> during_read;
  mutable int reads = 0;

 private:
  std::vector<std::uint8_t> bytes_;
};

inline std::shared_ptr<const PackageBacking> backing_over(
    const std::shared_ptr<const MemoryPackageSource>& source, std::uint64_t length) {
  return std::make_shared<const PackageBacking>(source, length);
}

// A preserved resource whose bytes stand at offset 3 of an earlier package held in memory;
// the test may script the package's answers.
struct StoredRange {
  std::shared_ptr<MemoryPackageSource> source;
  std::shared_ptr<const PreservedResource> resource;
};

inline StoredRange stored_range(const std::vector<std::uint8_t>& bytes, std::uint32_t declared_crc) {
  std::vector<std::uint8_t> package(3 + bytes.size(), 0xEE);
  std::ranges::copy(bytes, package.begin() + 3);
  auto source = std::make_shared<MemoryPackageSource>(std::move(package));
  auto resource = std::make_shared<PreservedResource>();
  resource->identity = new_random_identity();
  resource->type = "quib.icc/1";
  resource->encoding = "raw";
  resource->backing = backing_over(source, bytes.size() + 3);
  resource->offset = 3;
  resource->length = bytes.size();
  resource->crc32 = declared_crc;
  return {source, resource};
}

}  // namespace quib::test
