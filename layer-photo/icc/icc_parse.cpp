/*
 * Turns a colour description into a profile. An embedded profile byte content is preferred over
 * the working space, and its bytes must pass, in order, a size and header test, a tag-table bounds
 * test and the engine's parse before its device class and colour space are accepted. A working
 * space skips all of these and gives its named profile.
 */
#include "layer-photo/icc/icc_parse.h"

#include <algorithm>

#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_engine_parse.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr std::size_t kMinimumProfileSize = 132;

constexpr char kSizeUnsupported[] = "ICC profile size is unsupported";
constexpr char kHeaderCorrupt[] = "ICC profile header is corrupt";
constexpr char kTagTableCorrupt[] = "ICC tag table is corrupt";
constexpr char kTagDataIncomplete[] = "ICC tag data is incomplete";
constexpr char kNotImageSpace[] = "This ICC profile is not an image color space";
constexpr char kUnsupportedSpace[] = "Only RGB, grayscale and CMYK ICC sources are supported";

// Every tag must lie after the header and tag table and end within the declared size.
Status check_tag_table(std::span<const std::uint8_t> bytes, std::uint32_t declared_size) {
  // The reader covers only the declared size, so a tag reaching into trailing bytes beyond it
  // fails here.
  ByteReader table = TRY(ByteReader(bytes.first(declared_size), kTagTableCorrupt).at(kIccTagTableOffset));
  const std::uint64_t tag_count = TRY(table.u32_be());
  // Computed in 64 bits, so a huge count cannot wrap to a small table end.
  const std::uint64_t table_end = kMinimumProfileSize + kIccTagEntrySize * tag_count;
  if (table_end > declared_size) return fail(kTagTableCorrupt);
  for (std::uint64_t i = 0; i < tag_count; ++i) {
    TRY(table.skip(4));
    const std::uint64_t offset = TRY(table.u32_be());
    const std::uint64_t size = TRY(table.u32_be());
    // Each tag needs at least 8 bytes (its type signature and reserved field) and may not overlap
    // the header or tag table. The sum offset + size is 64-bit and cannot wrap.
    if (offset < table_end || size < 8 || offset + size > declared_size)
      return fail(kTagDataIncomplete);
  }
  return {};
}

Result<IccProfile> parse_embedded_profile(const ContentRef& content) {
  const std::vector<std::uint8_t>* bytes = content.content->bytes();
  require_invariant(bytes != nullptr, "An embedded profile is a byte content");
  const std::uint32_t declared_size = TRY(check_icc_header(*bytes));
  TRY(check_tag_table(*bytes, declared_size));
  const auto* shared = std::get_if<SharedBytes>(&content.content->payload());
  // The engine only sees bytes whose tags were found to lie within the declared size.
  IccProfile profile = TRY(icc_parse_profile(*shared));
  if (!profile.is_image_device_class()) return fail(kNotImageSpace);
  if (profile.color_space() == IccDataSpace::Other) return fail(kUnsupportedSpace);
  return profile;
}

}  // namespace

ProfileSource profile_source(const ColorDescription& description) {
  if (description.icc_profile) return *description.icc_profile;
  return description.working_space;
}

Result<std::uint32_t> check_icc_header(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kMaximumProfileSize = 0x1000000;
  // The upper bound equals the engine's profile size limit of 16,777,216 bytes.
  if (bytes.size() < kMinimumProfileSize || bytes.size() > kMaximumProfileSize)
    return fail(kSizeUnsupported);
  ByteReader header(bytes, kSizeUnsupported);
  const std::uint32_t declared_size = TRY(header.u32_be());
  TRY(header.seek(36));
  constexpr std::uint8_t kSignature[] = {'a', 'c', 's', 'p'};
  const bool signed_header = std::ranges::equal(TRY(header.take(4)), kSignature);
  // The declared size may be below the buffer size, leaving trailing bytes, but never above it.
  if (declared_size < kMinimumProfileSize || declared_size > bytes.size() || !signed_header)
    return fail(kHeaderCorrupt);
  return declared_size;
}

Result<IccProfile> parse_icc_profile(const ProfileSource& source) {
  if (const auto* space = std::get_if<WorkingSpace>(&source))
    return named_working_space_profile(*space);
  return parse_embedded_profile(std::get<ContentRef>(source));
}

}  // namespace quib
