#pragma once

#include <array>
#include <optional>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "tools/hevc_picture_md5.h"

namespace quib::hevc::test {

// The MD5 digests (Y, Cb, Cr) of a suffix SEI unit's decoded picture hash message
// (payloadType 132, hash_type 0), when it carries one.
std::optional<std::array<Md5Digest, 3>> decoded_picture_hash(const NalUnit& unit);

}  // namespace quib::hevc::test
