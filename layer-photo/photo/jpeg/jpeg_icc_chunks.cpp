/*
 * Gathers ICC profile chunks from APP2 payloads as views into the file, checking numbering and
 * size as each arrives. Once all announced chunks are present, it concatenates them in number
 * order.
 */
#include "layer-photo/photo/jpeg/jpeg_icc_chunks.h"

#include "layer-core/base/byte_reader.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

constexpr std::size_t kNumberPosition = 12;

}  // namespace

Status JpegIccChunks::add(std::span<const std::uint8_t> payload) {
  ByteReader reader(payload, kIncompleteJpegIccChunk);
  TRY(reader.skip(kNumberPosition));
  std::uint8_t number = TRY(reader.u8());
  std::uint8_t count = TRY(reader.u8());
  // Numbers run from 1 to a count that every chunk must repeat, and duplicates are refused, so
  // count distinct keys mean a complete set.
  if (count == 0 || number == 0 || number > count || (count_ != 0 && count != count_) ||
      chunks_.contains(number))
    return fail(kConflictingJpegIccChunks);
  std::span<const std::uint8_t> data = TRY(reader.take(reader.remaining()));
  total_bytes_ += data.size();
  if (total_bytes_ > kMaxSourceProfileBytes) return fail(kJpegIccOverBudget);
  chunks_.emplace(number, data);
  count_ = count;
  return {};
}

Result<std::optional<std::vector<std::uint8_t>>> JpegIccChunks::join() const {
  if (chunks_.empty()) return std::nullopt;
  if (chunks_.size() != count_) return fail(kIncompleteJpegIccProfile);
  std::vector<std::uint8_t> profile;
  profile.reserve(total_bytes_);
  for (const auto& [number, data] : chunks_) profile.insert(profile.end(), data.begin(), data.end());
  return profile;
}

}  // namespace quib
