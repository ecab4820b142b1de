/*
 * Writes a ZIP package archive. For each member, its local header goes out, then its data,
 * streamed in 64 KiB pieces and checked against the declared CRC-32. Central directory headers
 * collect in memory and follow the last member, together with the end records. ArchiveWriter holds
 * one run's state: names seen, the central directory, the running offset, the entry count and
 * whether ZIP64 end records are forced. It expects write_member for each member in order, then
 * finish once. write_package_archive picks the members from a plan.
 */
#include "layer-core/package/zip_container_writer.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/crc32.h"
#include "layer-core/base/invariant.h"
#include "layer-core/io/file.h"
#include "layer-core/package/cancellable_reader.h"
#include "layer-core/package/cancellable_writer.h"
#include "layer-core/package/pack_layout.h"
#include "layer-core/package/pack_reader.h"
#include "layer-core/package/raw_deflater.h"
#include "layer-core/package/zip_records.h"

namespace quib {
namespace {

// The size of the shared transfer buffer; each read and write moves at most this many bytes.
constexpr std::size_t kTransferBytes = 65'536;
// The largest manifest held in memory, and the largest central directory.
constexpr std::uint64_t kMemoryBound = 67'108'864;
constexpr std::string_view kMimetype = "application/vnd.zizoruvevu";
constexpr std::string_view kManifestName = "manifest.json";
// A member whose declared CRC-32 of 0 means "not known" rather than a checksum.
constexpr std::string_view kContentCredentialName = "META-INF/content_credential.c2pa";

// Views the text's characters as bytes without copying them.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A plain reader over bytes in memory, without cancellation tests.
class MemoryReader final : public MemberSource {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Fails without consuming anything when asked for more than remains. Otherwise it copies from
  // the front and advances past the copied bytes.
  Status read_exact(std::span<std::uint8_t> dest) override {
    if (dest.size() > bytes_.size()) return fail(kFailedToFillWholeBuffer);
    std::copy_n(bytes_.begin(), dest.size(), dest.begin());
    bytes_ = bytes_.subspan(dest.size());
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A member's data as it goes into the archive.
struct MemberData {
  bool deflated = false;
  std::uint64_t length = 0;
  // The bytes of a member prepared in memory; none for members streamed from their source.
  std::optional<std::vector<std::uint8_t>> prepared;
};

// An I/O failure of a source, the compressor or the output, as the writer reports it.
template <typename T>
Result<T> io_failure(Result<T> result) {
  // Only the failure text is rewrapped; a success passes through unchanged.
  if (!result) return fail(package_io_error(result.error()));
  return result;
}

// Only ASCII letters are folded. Names that differ only in ASCII case, such as "Data/A" and
// "data/a", collide in claim_name.
std::string ascii_lowercase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The state of one archive run: names seen, the central directory and the offset of
// the next local header.
class ArchiveWriter {
 public:
  ArchiveWriter(BufferedWriter& output, const CancelFlag& cancel)
      : output_(output, cancel), buffer_(kTransferBytes, 0) {}

  Status write_member(const ZipMember& member) {
    TRY(claim_name(member.name));
    // By default a member is stored, its written length is its declared size, and it is streamed
    // from its own source.
    MemberData data{false, member.size, std::nullopt};
    if (member.name == kManifestName) data = TRY(prepare_in_memory(member));
    // The headers are built while offset_ still points at this member's local header.
    ZipHeaders headers = build_zip_headers(member.name, member.size, data.deflated, data.length,
                                           member.crc32, offset_);
    // The central header is kept before any of the member's bytes go out, so an overfull directory
    // fails before writing.
    TRY(append_central_header(headers.central));
    // ZIP64 end records are forced once any member's size, or the start offset of any member,
    // passes the threshold.
    force_zip64_ = force_zip64_ || member.size > kZip64Threshold || offset_ > kZip64Threshold;
    TRY(io_failure(output_.write_all(headers.local)));
    // Both additions go through check_package_offset, which can fail the member before its data is
    // written.
    offset_ = TRY(check_package_offset(offset_, headers.local.size()));
    offset_ = TRY(check_package_offset(offset_, data.length));
    ++entry_count_;
    // Prepared bytes, when present, replace the member's source. The reader borrows them from
    // data, which lives until the call returns.
    std::optional<MemoryReader> prepared;
    if (data.prepared) prepared.emplace(*data.prepared);
    MemberSource& source = prepared ? *prepared : *member.source;
    std::uint32_t streamed_crc = TRY(stream(source, data.length));
    // The content credential with a declared CRC-32 of 0 skips the comparison.
    bool exempt = member.name == kContentCredentialName && member.crc32 == 0;
    // A deflated member's streamed CRC covers its compressed bytes, so its check already ran on
    // the raw bytes in prepare_in_memory. A mismatch here fails only after the data was written to
    // the output.
    if (!data.deflated && !exempt && streamed_crc != member.crc32)
      return fail("ZIP member checksum failed");
    return {};
  }

  // The directory goes out first. The end records are then built from the entry count, the
  // directory size and offset_, which after the last member is where the directory starts. The
  // writer is flushed last.
  Status finish() {
    TRY(io_failure(output_.write_all(central_)));
    std::vector<std::uint8_t> end =
        TRY(write_zip_end_records(entry_count_, central_.size(), offset_, force_zip64_));
    TRY(io_failure(output_.write_all(end)));
    return io_failure(output_.flush());
  }

 private:
  Status claim_name(std::string_view name) {
    // A name fails when it is invalid or when its lowercase form was seen before; insert also
    // records a new name.
    if (!validate_zip_name(name) || !seen_names_.insert(ascii_lowercase(name)).second)
      return fail("Invalid or duplicate ZIP name");
    return {};
  }

  // Reads the whole member, checks its CRC-32 and keeps it deflated when that is
  // strictly shorter, else as it is.
  Result<MemberData> prepare_in_memory(const ZipMember& member) {
    // A manifest above 64 MiB fails before anything is read.
    if (member.size > kMemoryBound) return fail("Artwork metadata exceeds package limit");
    std::vector<std::uint8_t> raw;
    raw.reserve(member.size);
    // Each piece is fed to the deflater as it is read, so reading and compressing take one pass.
    RawDeflater deflater = TRY(io_failure(RawDeflater::start(member.size)));
    while (raw.size() < member.size) {
      std::span<std::uint8_t> piece = next_piece(member.size - raw.size());
      TRY(io_failure(member.source->read_exact(piece)));
      raw.insert(raw.end(), piece.begin(), piece.end());
      TRY(io_failure(deflater.write(piece)));
    }
    // The CRC-32 is checked on the raw bytes, before the compressed result is taken.
    if (crc32_of(raw) != member.crc32) return fail("ZIP member checksum failed");
    std::vector<std::uint8_t> compressed = TRY(io_failure(deflater.finish()));
    // A compressed form of equal or greater length keeps the raw bytes stored.
    if (compressed.size() < raw.size())
      return MemberData{true, compressed.size(), std::move(compressed)};
    return MemberData{false, raw.size(), std::move(raw)};
  }

  Status append_central_header(const std::vector<std::uint8_t>& header) {
    // saturating_sub gives zero room rather than wrapping once the directory reaches the bound. A
    // 46-byte header then fails whenever fewer than 46 bytes of room remain.
    if (header.size() > saturating_sub<std::uint64_t>(kMemoryBound, central_.size()))
      return fail("ZIP directory exceeds memory bound");
    central_.insert(central_.end(), header.begin(), header.end());
    return {};
  }

  // The returned piece is a view into the shared buffer, so the next call overwrites it.
  std::span<std::uint8_t> next_piece(std::uint64_t remaining) {
    std::uint64_t length = std::min<std::uint64_t>(remaining, kTransferBytes);
    return std::span(buffer_).first(static_cast<std::size_t>(length));
  }

  // Copies `length` bytes from the source to the output; gives their CRC-32.
  Result<std::uint32_t> stream(MemberSource& source, std::uint64_t length) {
    // The CRC starts at 0 and is chained through each piece, so a zero-length member gives 0.
    std::uint32_t crc = 0;
    for (std::uint64_t remaining = length; remaining > 0;) {
      std::span<std::uint8_t> piece = next_piece(remaining);
      TRY(io_failure(source.read_exact(piece)));
      crc = crc32_of(piece, crc);
      TRY(io_failure(output_.write_all(piece)));
      remaining -= piece.size();
    }
    return crc;
  }

  CancellableWriter output_;
  std::vector<std::uint8_t> buffer_;
  std::set<std::string> seen_names_;
  std::vector<std::uint8_t> central_;
  std::uint64_t offset_ = 0;
  std::uint64_t entry_count_ = 0;
  bool force_zip64_ = false;
};

}  // namespace

std::string package_io_error(std::string_view io_error) {
  return "Package I/O failed: " + std::string(io_error);
}

Status write_zip_members(std::span<const ZipMember> members, BufferedWriter& output,
                         const CancelFlag& cancel) {
  ArchiveWriter writer(output, cancel);
  // Members are written in span order. The first failure stops the run before the directory and
  // end records are written.
  for (const ZipMember& member : members) TRY(writer.write_member(member));
  return writer.finish();
}

Status write_package_archive(const PackagePlan& plan, BufferedWriter& output,
                             const CancelFlag& cancel, MemberSource& pack_source) {
  // Cancellation is tested once here, before any member is prepared.
  if (cancel.is_set()) return fail(kPackageOperationCancelled);
  require_invariant(plan.manifest != nullptr, "a package plan without a manifest");
  // The readers are locals whose addresses go into the members, so they stay alive until
  // write_zip_members returns.
  MemoryReader mimetype(as_bytes(kMimetype));
  CancellableReader manifest(*plan.manifest, cancel);
  std::vector<ZipMember> members{
      {"mimetype", &mimetype, kMimetype.size(), crc32_of(as_bytes(kMimetype))},
      {kManifestName, &manifest, plan.manifest->size(), crc32_of(*plan.manifest)},
  };
  // The tile pack is included only when the plan has segments. Its length and CRC-32 come from the
  // plan and are checked as it streams.
  if (!plan.segments.empty())
    members.push_back({kTilePackMember, &pack_source, plan.pack_length, plan.pack_crc32});
  std::optional<MemoryReader> preview;
  if (plan.preview_png) {
    preview.emplace(*plan.preview_png);
    members.push_back(
        {"preview.png", &*preview, plan.preview_png->size(), crc32_of(*plan.preview_png)});
  }
  return write_zip_members(members, output, cancel);
}

}  // namespace quib
