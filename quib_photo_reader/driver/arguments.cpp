/*
 * Turns the worker's three decimal text arguments into decoder limits: the decoded-byte cap, the
 * codec memory budget and the largest dimension. All three go through one 64-bit digit parser, and
 * the last is then narrowed to 32 bits.
 */
#include "quib_photo_reader/driver/arguments.h"

#include <limits>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr char kNumberTooLargeForTarget[] = "number too large to fit in target type";

}  // namespace

Result<std::uint64_t> parse_u64_argument(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return fail("invalid digit found in string");
  // The first problem met from the left decides the text.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
    auto tens = checked_mul<std::uint64_t>(value, 10);
    // If either the multiply or the add overflows, there is no value. For example,
    // 1844674407370955161 × 10 still fits, but adding the digit 6 goes past 18446744073709551615
    // and fails.
    auto next = tens ? checked_add<std::uint64_t>(*tens, std::uint64_t(c - '0')) : std::nullopt;
    if (!next) return fail(kNumberTooLargeForTarget);
    value = *next;
  }
  return value;
}

Result<PhotoDecoderArguments> parse_arguments(std::span<const std::string_view> arguments) {
  if (arguments.size() != 3) return fail("Invalid photo decoder arguments");
  PhotoDecoderArguments parsed;
  parsed.max_decoded_bytes = TRY(parse_u64_argument(arguments[0]));
  parsed.codec_memory_budget = TRY(parse_u64_argument(arguments[1]));
  std::uint64_t max_dimension = TRY(parse_u64_argument(arguments[2]));
  // 4294967296 parses as a u64 but is refused here, with the same text as a 64-bit overflow.
  if (max_dimension > std::numeric_limits<std::uint32_t>::max()) return fail(kNumberTooLargeForTarget);
  parsed.max_dimension = static_cast<std::uint32_t>(max_dimension);
  return parsed;
}

}  // namespace quib
