/*
 * Adapts a PackageBacking to the TileRangeReader interface and wraps it in a tile read source, so
 * tiles of an earlier package are read directly from the backing's bytes.
 */
#include "layer-core/tile_io/backing_tile_source.h"

#include "layer-core/tile_io/tile_read_completion.h"

namespace quib {
namespace {

class BackingRangeReader final : public TileRangeReader {
 public:
  explicit BackingRangeReader(std::shared_ptr<const PackageBacking> backing) : backing_(std::move(backing)) {}

  // A backing read returns exactly the requested length, so both result bounds equal that length.
  TileResultBounds result_bounds(std::uint64_t, std::uint64_t length) const override {
    return {length, length, false};
  }
  std::uint64_t result_size(std::uint64_t, std::uint64_t length) const override { return length; }
  // The read finishes on the calling thread with read_backing_range's result; the unnamed flag and
  // count are ignored.
  void start_read(std::uint64_t offset, std::uint64_t length, bool, std::uint32_t,
                  TileReadCompletion completion) const override {
    completion.finish(read_backing_range(*backing_, offset, length));
  }

 private:
  std::shared_ptr<const PackageBacking> backing_;
};

}  // namespace

std::shared_ptr<TileReadSource> new_backing_tile_source(std::shared_ptr<const PackageBacking> backing,
                                                        std::shared_ptr<TileReadScheduler> scheduler) {
  // The length is read before the backing is moved into the reader, after which the parameter is
  // empty.
  std::uint64_t length = backing->length();
  return new_tile_read_source(std::make_shared<const BackingRangeReader>(std::move(backing)), std::move(scheduler),
                              length);
}

}  // namespace quib
