#include "layer-core/raster/raster_content.h"

#include <atomic>
#include <limits>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

std::atomic<std::uint64_t> content_counter{1};

}  // namespace

const std::vector<std::uint8_t>* RasterContent::bytes() const {
  const SharedBytes* bytes = std::get_if<SharedBytes>(&payload_);
  return bytes ? bytes->get() : nullptr;
}

const DecodedSource* RasterContent::photo() const {
  const auto* photo = std::get_if<std::shared_ptr<const DecodedSource>>(&payload_);
  return photo ? photo->get() : nullptr;
}

std::uint64_t next_raster_content_id() {
  std::uint64_t current = content_counter.load(std::memory_order_relaxed);
  do {
    require_invariant(current != std::numeric_limits<std::uint64_t>::max(),
                      "Raster content identity exhausted");
  } while (!content_counter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
  return current;
}

ContentRef new_raster_content(std::shared_ptr<const DecodedSource> source) {
  return {std::make_shared<const RasterContent>(std::move(source), next_raster_content_id()),
          new_random_identity()};
}

ContentRef byte_content_with_identity(AuthoredIdentity identity, SharedBytes bytes) {
  return {std::make_shared<const RasterContent>(std::move(bytes), next_raster_content_id()),
          identity};
}

ContentRef new_byte_content(SharedBytes bytes) {
  return byte_content_with_identity(new_random_identity(), std::move(bytes));
}

ContentRef new_byte_content(std::vector<std::uint8_t> bytes) {
  return new_byte_content(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

}  // namespace quib
