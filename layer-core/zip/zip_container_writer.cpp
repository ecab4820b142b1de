/*
 * Assembles a ZIP archive in one forward pass. add claims the member's name and builds both
 * headers at the current offset. It keeps the central header in memory, writes the local header,
 * then streams the data through a 64 KiB buffer while computing its CRC-32. finish appends the
 * collected central directory and the end records, then flushes. prepare_member_data is a separate
 * step: it reads a member into memory and keeps either its deflated or its stored bytes, and the
 * result is given to add as prepared data. Errors from sources, the compressor and the output are
 * reworded by package_io_error.
 */
#include "layer-core/zip/zip_container_writer.h"

#include <algorithm>
#include <optional>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/crc32.h"
#include "layer-core/base/invariant.h"
#include "layer-core/io/file.h"
#include "layer-core/zip/raw_deflater.h"
#include "layer-core/zip/zip_records.h"

namespace quib {
namespace {

constexpr std::size_t kTransferBytes = 65'536;

// A plain reader over bytes in memory, without cancellation tests.
class MemoryReader final : public MemberSource {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  Status read_exact(std::span<std::uint8_t> dest) override {
    // A short source fails before any byte is copied or consumed, leaving the remaining span as it
    // was.
    if (dest.size() > bytes_.size()) return fail(kFailedToFillWholeBuffer);
    std::copy_n(bytes_.begin(), dest.size(), dest.begin());
    bytes_ = bytes_.subspan(dest.size());
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// An I/O failure of a source, the compressor or the output, as the writer reports it.
template <typename T>
Result<T> io_failure(Result<T> result) {
  if (!result) return fail(package_io_error(result.error()));
  return result;
}

std::string ascii_lowercase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The next piece of at most kTransferBytes of `buffer` for `remaining` bytes to move.
std::span<std::uint8_t> next_piece(std::span<std::uint8_t> buffer, std::uint64_t remaining) {
  // E.g. 100,000 bytes to move give a piece of 65,536 bytes, then one of 34,464.
  std::uint64_t length = std::min<std::uint64_t>(remaining, kTransferBytes);
  return buffer.first(static_cast<std::size_t>(length));
}

}  // namespace

ZipWriter::ZipWriter(BufferedWriter& output, const CancelFlag& cancel)
    : output_(output, cancel), buffer_(kTransferBytes, 0) {}

Status ZipWriter::add(const ZipMember& member) {
  TRY(claim_name(member.name));
  // A deflated member writes its prepared compressed bytes, so their count is the written length;
  // a stored member writes `size` bytes.
  std::uint64_t length = member.deflated ? member.prepared.size() : member.size;
  ZipHeaders headers =
      build_zip_headers(member.name, member.size, member.deflated, length, member.crc32, offset_);
  // The central header is kept before anything is written, so a directory over its memory bound
  // fails before this member touches the output.
  TRY(append_central_header(headers.central));
  // Once any member's size or offset passes the threshold, the end records use ZIP64 even if every
  // later value fits.
  force_zip64_ = force_zip64_ || member.size > kZip64Threshold || offset_ > kZip64Threshold;
  TRY(io_failure(output_.write_all(headers.local)));
  // Both additions are overflow-checked; afterwards offset_ points past this member's data, where
  // the next local header will begin.
  offset_ = TRY(check_package_offset(offset_, headers.local.size()));
  offset_ = TRY(check_package_offset(offset_, length));
  ++entry_count_;
  std::optional<MemoryReader> prepared;
  // Prepared bytes are read through a MemoryReader, so both kinds of member go through the same
  // stream loop.
  if (!member.source) prepared.emplace(member.prepared);
  MemberSource& source = prepared ? *prepared : *member.source;
  std::uint32_t streamed_crc = TRY(stream(source, length));
  // For deflated data the streamed CRC covers compressed bytes, so only stored data is compared. A
  // mismatch is reported after the data has already been written.
  if (!member.deflated && member.crc_checked && streamed_crc != member.crc32)
    return fail("ZIP member checksum failed");
  return {};
}

Status ZipWriter::finish() {
  TRY(io_failure(output_.write_all(central_)));
  std::vector<std::uint8_t> end =
      TRY(write_zip_end_records(entry_count_, central_.size(), offset_, force_zip64_));
  TRY(io_failure(output_.write_all(end)));
  return io_failure(output_.flush());
}

Status ZipWriter::claim_name(std::string_view name) {
  // Names are compared after ASCII lowercasing, so "A.txt" after "a.txt" is refused. A name that
  // fails validation is never recorded.
  if (!validate_zip_name(name) || !seen_names_.insert(ascii_lowercase(name)).second)
    return fail("Invalid or duplicate ZIP name");
  return {};
}

Status ZipWriter::append_central_header(const std::vector<std::uint8_t>& header) {
  // saturating_sub keeps the free room from wrapping. E.g. with 67,108,800 bytes collected, only a
  // header of at most 64 bytes still fits.
  if (header.size() > saturating_sub<std::uint64_t>(kZipMemoryBound, central_.size()))
    return fail("ZIP directory exceeds memory bound");
  central_.insert(central_.end(), header.begin(), header.end());
  return {};
}

// Copies `length` bytes from the source to the output; gives their CRC-32.
Result<std::uint32_t> ZipWriter::stream(MemberSource& source, std::uint64_t length) {
  // Each piece's CRC continues from the previous value; a zero length reads nothing and gives 0.
  std::uint32_t crc = 0;
  for (std::uint64_t remaining = length; remaining > 0;) {
    std::span<std::uint8_t> piece = next_piece(buffer_, remaining);
    TRY(io_failure(source.read_exact(piece)));
    crc = crc32_of(piece, crc);
    TRY(io_failure(output_.write_all(piece)));
    remaining -= piece.size();
  }
  return crc;
}

Result<PreparedData> prepare_member_data(MemberSource& source, std::uint64_t size,
                                         std::uint32_t crc32) {
  require_invariant(size <= kZipMemoryBound, "member data prepared in memory above its bound");
  std::vector<std::uint8_t> raw;
  raw.reserve(size);
  std::vector<std::uint8_t> buffer(kTransferBytes, 0);
  // The deflater's output is sized for exactly `size` input bytes, matching what the loop below
  // feeds it.
  RawDeflater deflater = TRY(io_failure(RawDeflater::start(size)));
  while (raw.size() < size) {
    std::span<std::uint8_t> piece = next_piece(buffer, size - raw.size());
    TRY(io_failure(source.read_exact(piece)));
    raw.insert(raw.end(), piece.begin(), piece.end());
    TRY(io_failure(deflater.write(piece)));
  }
  // The CRC is tested on the uncompressed bytes before the stream is finished.
  if (crc32_of(raw) != crc32) return fail("ZIP member checksum failed");
  std::vector<std::uint8_t> compressed = TRY(io_failure(deflater.finish()));
  // Ties keep the raw bytes, so a member is deflated only when that saves at least one byte.
  if (compressed.size() < raw.size()) return PreparedData{std::move(compressed), true};
  return PreparedData{std::move(raw), false};
}

std::string package_io_error(std::string_view io_error) {
  return "Package I/O failed: " + std::string(io_error);
}

}  // namespace quib
