#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/io/buffered_writer.h"
#include "layer-core/zip/cancellable_writer.h"
#include "layer-core/zip/member_source.h"

namespace quib {

// One member of an archive: stored bytes streamed from `source`, or, without a source, data
// prepared in memory (`prepared`), stored or raw-deflated. The name, the source and the
// prepared bytes are borrowed.
struct ZipMember {
  std::string_view name;
  MemberSource* source = nullptr;
  // The number of uncompressed bytes, and their declared CRC-32.
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
  std::span<const std::uint8_t> prepared{};
  bool deflated = false;
  // Whether the declared CRC-32 is tested against the stored bytes as they are written.
  bool crc_checked = true;
};

// Writes one ZIP archive member by member into the output writer, then the central
// directory and the end records. Every write tests the flag. On failure the bytes already
// handed to the writer stay there.
class ZipWriter {
 public:
  ZipWriter(BufferedWriter& output, const CancelFlag& cancel);

  // Writes the member's local header and data. The name must be valid and new, compared
  // without ASCII case, and stored data must match the declared CRC-32 when it is checked.
  Status add(const ZipMember& member);
  // Writes the central directory and the end records, and flushes the writer.
  Status finish();

 private:
  Status claim_name(std::string_view name);
  Status append_central_header(const std::vector<std::uint8_t>& header);
  Result<std::uint32_t> stream(MemberSource& source, std::uint64_t length);

  CancellableWriter output_;
  std::vector<std::uint8_t> buffer_;
  std::set<std::string> seen_names_;
  std::vector<std::uint8_t> central_;
  std::uint64_t offset_ = 0;
  std::uint64_t entry_count_ = 0;
  bool force_zip64_ = false;
};

// The largest member data prepared in memory, and the largest central directory.
inline constexpr std::uint64_t kZipMemoryBound = 67'108'864;

// A member's data prepared in memory, and whether it is raw-deflated.
struct PreparedData {
  std::vector<std::uint8_t> bytes;
  bool deflated = false;
};

// Reads `size` bytes (at most kZipMemoryBound) from the source, tests them against the
// declared CRC-32 and keeps them deflated when that is strictly shorter, else as they are.
Result<PreparedData> prepare_member_data(MemberSource& source, std::uint64_t size,
                                         std::uint32_t crc32);

// "Package I/O failed: " followed by the I/O error's text.
std::string package_io_error(std::string_view io_error);

}  // namespace quib
