#pragma once

#include <cstdint>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kHeifItemsShareTooManyBytes[] = "HEIF items share more bytes than the image holds";
inline constexpr char kHeifItemsDecodeTooManyPixels[] = "HEIF items decode more pixels than the image holds";

// An amount of work one import may spend, taken piece by piece: items may share their bytes
// and their inputs, so work that is linear in each item can still grow beyond what the file
// and its picture hold. What would take more than is left is refused with the allowance's text.
class ImportAllowance {
 public:
  ImportAllowance(std::uint64_t amount, const char* refusal) : left_(amount), refusal_(refusal) {}

  // Adds `amount`, stopping at the top of the range.
  void grant(std::uint64_t amount);
  // Takes `amount`, or refuses it and keeps what is left.
  Status take(std::uint64_t amount);

 private:
  std::uint64_t left_;
  const char* refusal_;
};

// What the items of one import may spend, granted as the file and then its picture are known.
struct ItemAllowances {
  // The bytes of item data read.
  ImportAllowance item_bytes{0, kHeifItemsShareTooManyBytes};
  // The pixels of the images made: coded items decoded, grids assembled.
  ImportAllowance decoded_pixels{0, kHeifItemsDecodeTooManyPixels};
};

}  // namespace quib
