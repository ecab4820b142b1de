#include "layer-photo/photo/exr/exr_prescan.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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
// The OpenEXR library's work grows with the square of the attributes in a header and of
// the entries in its channel lists. Real files hold tens to a few hundred attributes and
// at most a few hundred channels; past these bounds a header costs more than a few times
// what a small one does.
constexpr std::uint64_t kMostAttributes = 4096;
constexpr std::uint64_t kMostChannels = 4096;
constexpr std::string_view kChannelListType = "chlist";
constexpr std::size_t kChannelFieldBytes = 16;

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

// Reads one name as exr_read_attribute_name does, and keeps it.
Result<std::string> read_name(std::uint64_t limit, BufferedReader& input, std::uint64_t& count) {
  std::string name;
  while (name.size() <= kLongestName) {
    std::array<std::uint8_t, 1> byte;
    TRY(input.read_exact(byte));
    if (++count > limit) return fail(kExrHeaderOverBudget);
    if (byte[0] == 0) return name;
    name.push_back(static_cast<char>(byte[0]));
  }
  return fail(kExrNameTooLong);
}

// Counts the entries of a channel list passing through it: each a non-empty NUL-terminated
// name and 16 bytes of fields, up to the empty name that ends the list.
class ChannelCounter {
 public:
  void take(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) take(byte);
  }
  std::uint64_t channels() const { return channels_; }

 private:
  void take(std::uint8_t byte) {
    if (ended_) return;
    if (fields_left_ > 0) {
      --fields_left_;
    } else if (byte != 0) {
      if (!in_name_) ++channels_;
      in_name_ = true;
    } else {
      ended_ = !in_name_;
      in_name_ = false;
      fields_left_ = kChannelFieldBytes;
    }
  }

  std::uint64_t channels_ = 0;
  std::size_t fields_left_ = 0;
  bool in_name_ = false;
  bool ended_ = false;
};

// Reads and drops up to `size` bytes of a value; a file that ends first is not an error
// here. The result is the number of channels the value lists when it is a channel list,
// else 0.
Result<std::uint64_t> pass_over_value(BufferedReader& input, std::uint64_t size, bool channel_list) {
  ChannelCounter counter;
  std::array<std::uint8_t, 4096> scratch;
  while (size > 0) {
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, scratch.size()));
    std::size_t got = TRY(input.read(std::span(scratch).first(wanted)));
    if (got == 0) break;
    if (channel_list) counter.take(std::span(scratch).first(got));
    size -= got;
  }
  return counter.channels();
}

}  // namespace

Result<std::uint64_t> exr_read_attribute_name(std::uint64_t limit, BufferedReader& input, std::uint64_t& count) {
  return TRY(read_name(limit, input, count)).size();
}

Status prescan_exr(BufferedReader& input, std::uint64_t codec_budget) {
  TRY(check_magic_and_version(input));
  std::uint64_t limit = std::min(codec_budget, kHeaderLimit);
  std::uint64_t count = kFileStart;
  std::uint64_t attributes = 0;
  std::uint64_t channels = 0;
  while (TRY(exr_read_attribute_name(limit, input, count)) != 0) {
    ++attributes;
    bool channel_list = TRY(read_name(limit, input, count)) == kChannelListType;
    std::array<std::uint8_t, 4> size_field;
    TRY(input.read_exact(size_field));
    std::uint32_t size = TRY(ByteReader(size_field).u32_le());
    auto next = checked_add(count, std::uint64_t{4} + size);
    if (!next) return fail(kInvalidExrHeader);
    count = *next;
    if (count > limit) return fail(kExrHeaderOverBudget);
    channels += TRY(pass_over_value(input, size, channel_list));
  }
  if (attributes > kMostAttributes || channels > kMostChannels) return fail(kExrHeaderOverBudget);
  return {};
}

}  // namespace quib
