#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layer-photo/photo/heif/yuv/yuv_image.h"

// x265 fixture streams (tests/fixtures/hevc) in the form of an HEIF item: an `hvcC` record with
// the parameter sets and a payload of length-prefixed units.
namespace quib::test {

using Bytes = std::vector<std::uint8_t>;

// The bytes of tests/fixtures/hevc/<name>.hevc.
const Bytes& hevc_fixture(const std::string& name);

// The units of an Annex-B stream as they are coded, start codes and trailing zeros removed.
std::vector<Bytes> annexb_units(const Bytes& stream);

// True for VPS, SPS and PPS units.
bool is_parameter_set_unit(const Bytes& unit);

// The `hvcC` payload with a NAL length size and the given parameter sets, one array a type.
Bytes hvcc_record(std::uint8_t length_size, const std::vector<Bytes>& parameter_sets);

// Each unit behind its big-endian length of `length_size` bytes.
Bytes length_prefixed(std::uint8_t length_size, const std::vector<Bytes>& units);

struct HevcItemStream {
  Bytes hvcc;     // the `hvcC` payload
  Bytes payload;  // the item's data
};

// A fixture stream as an item: its parameter sets in `hvcC`, every other unit in the payload.
HevcItemStream hevc_item_stream(const Bytes& stream, std::uint8_t length_size = 4);

// The fixture stream decoded by the HEVC decoder alone, as the YuvImage an item decoder should
// give: chroma repeated over 2 × 2 blocks, opaque alpha, 4:2:0.
YuvImage decoded_fixture_image(const Bytes& stream);

}  // namespace quib::test
