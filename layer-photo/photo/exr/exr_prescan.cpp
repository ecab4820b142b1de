#include "layer-photo/photo/exr/exr_prescan.h"

#include <algorithm>
#include <array>

#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::array<std::uint8_t, 4> kExrMagic = {0x76, 0x2F, 0x31, 0x01};
constexpr std::uint32_t kLongNamesFlag = 0x400;
constexpr std::uint32_t kScanlineVersion = 2;
constexpr std::uint64_t kHeaderLimit = 1048576;
constexpr std::uint64_t kLongestName = 255;
// The magic and the version field.
constexpr std::uint64_t kFileStart = 8;

Status check_magic_and_version(BufferedReader& input) {
  std::array<std::uint8_t, 8> start;
  TRY(input.read_exact(start));
  ByteReader fields(start);
  std::span<const std::uint8_t> magic = TRY(fields.take(kExrMagic.size()));
  std::uint32_t version = TRY(fields.u32_le());
  if (!std::ranges::equal(magic, kExrMagic) || (version & ~kLongNamesFlag) != kScanlineVersion)
    return fail(kExrNotFlatSinglePart);
  return {};
}

// Reads and drops up to `size` bytes; a file that ends first is not an error here.
Status drop_value(BufferedReader& input, std::uint64_t size) {
  std::array<std::uint8_t, 4096> scratch;
  while (size > 0) {
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, scratch.size()));
    std::size_t got = TRY(input.read(std::span(scratch).first(wanted)));
    if (got == 0) return {};
    size -= got;
  }
  return {};
}

}  // namespace

Result<std::uint64_t> exr_read_attribute_name(std::uint64_t limit, BufferedReader& input, std::uint64_t& count) {
  for (std::uint64_t length = 0; length <= kLongestName; ++length) {
    std::array<std::uint8_t, 1> byte;
    TRY(input.read_exact(byte));
    if (++count > limit) return fail(kExrHeaderOverBudget);
    if (byte[0] == 0) return length;
  }
  return fail(kExrNameTooLong);
}

Status prescan_exr(BufferedReader& input, std::uint64_t codec_budget) {
  TRY(check_magic_and_version(input));
  std::uint64_t limit = std::min(codec_budget, kHeaderLimit);
  std::uint64_t count = kFileStart;
  while (TRY(exr_read_attribute_name(limit, input, count)) != 0) {
    TRY(exr_read_attribute_name(limit, input, count));
    std::array<std::uint8_t, 4> size_field;
    TRY(input.read_exact(size_field));
    std::uint32_t size = TRY(ByteReader(size_field).u32_le());
    auto next = checked_add(count, std::uint64_t{4} + size);
    if (!next) return fail(kInvalidExrHeader);
    count = *next;
    if (count > limit) return fail(kExrHeaderOverBudget);
    TRY(drop_value(input, size));
  }
  return {};
}

}  // namespace quib
