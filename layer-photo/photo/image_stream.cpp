/*
 * Wraps a `BufferedReader` as a bounded window that starts at the reader's position when opened,
 * and keeps its own position `pos_` relative to that start. Every seek goes through `seek_to`,
 * which checks the target against the window before it moves the reader.
 */
#include "layer-photo/photo/image_stream.h"

#include <algorithm>

namespace quib {

Result<ImageStream> ImageStream::open(BufferedReader reader, const ImportLimits& limits) {
  std::uint64_t start = TRY(reader.logical_position());
  // The length is measured by seeking to the end and back; for example, start 16 and end 1016 give
  // a 1000-byte window.
  std::uint64_t end = TRY(reader.seek(SeekOrigin::End, 0));
  if (end < start) return fail("Invalid image stream");
  if (end - start > limits.codec_budget) return fail("The encoded image exceeds the codec budget");
  TRY(reader.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  return ImageStream(std::move(reader), start, end - start);
}

Result<std::size_t> ImageStream::read(std::span<std::uint8_t> dest) {
  // The request is cut to what remains, so a read never crosses the window's end.
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), len_ - pos_));
  std::size_t count = TRY(reader_.read(dest.first(wanted)));
  pos_ += count;
  return count;
}

Status ImageStream::read_exact(std::span<std::uint8_t> dest) {
  return fill_exactly(*this, dest);
}

// Targets are 128-bit so that pos_ or len_ plus any signed 64-bit offset cannot overflow; with len
// 100, seek_from_end(-10) lands at 90 and seek_from_end(5) fails.
Result<std::uint64_t> ImageStream::seek_to(__int128 target) {
  if (target < 0 || target > static_cast<__int128>(len_)) return fail(kImageOffsetOutsideFile);
  std::uint64_t position = static_cast<std::uint64_t>(target);
  // A forward seek skips, which can pass over buffered bytes; a backward seek needs an absolute
  // file seek, so start_ is added back.
  if (position >= pos_) {
    TRY(reader_.skip(position - pos_));
  } else {
    TRY(reader_.seek(SeekOrigin::Start, static_cast<std::int64_t>(start_ + position)));
  }
  pos_ = position;
  return pos_;
}

Result<std::uint64_t> ImageStream::seek_from_start(std::uint64_t offset) { return seek_to(offset); }

Result<std::uint64_t> ImageStream::seek_from_end(std::int64_t offset) {
  return seek_to(static_cast<__int128>(len_) + offset);
}

Result<std::uint64_t> ImageStream::seek_from_current(std::int64_t offset) {
  return seek_to(static_cast<__int128>(pos_) + offset);
}

Status ImageStream::seek_relative(std::int64_t offset) {
  TRY(seek_from_current(offset));
  return {};
}

Result<std::uint64_t> ImageStream::resync() {
  if (pos_ > len_) return fail(kImageOffsetOutsideFile);
  return seek_to(pos_);
}

}  // namespace quib
