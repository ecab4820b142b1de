/*
 * Splits x265 Annex-B fixture streams into the two parts of an HEIF HEVC item, and decodes them
 * with the HEVC decoder alone to get a reference image. annexb_units cuts a stream at its start
 * codes. hevc_item_stream then sends the parameter sets to hvcc_record and every other unit to
 * length_prefixed. Fixture bytes are read from disk once and kept for the whole process.
 */
#include "tests/layer-photo/photo/heif/hevc/hevc_item_streams.h"

#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "hevc_decoder/hevc_decoder.h"
#include "tests/support/run_reader.h"

namespace quib::test {
namespace {

// Unit types 32 to 34 are VPS, SPS and PPS; is_parameter_set_unit tests the closed range, so SPS
// (33) is included.
constexpr std::uint8_t kVps = 32;
constexpr std::uint8_t kPps = 34;

// Bits 1 to 6 of the first header byte, so the unit must hold at least one byte: 0x40 gives 32 and
// 0x42 gives 33.
std::uint8_t unit_type(const Bytes& unit) { return static_cast<std::uint8_t>((unit[0] >> 1) & 0x3F); }

// Writes the low `size` bytes of `value`, most significant first: 0x0102 with size 2 gives 01 02,
// and with size 1 only 02.
void append_big_endian(Bytes& bytes, std::uint32_t value, std::uint8_t size) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Spreads the 4:2:0 planes over every pixel. Chroma width rounds up, so a 130-wide picture has 65
// chroma columns, and pixel (row 3, x 5) takes chroma entry 1 × 65 + 2. Alpha is the largest value
// at the bit depth, 255 at 8 bits.
template <typename Sample>
void fill_image(const hevc::OutputPicture& picture, YuvImage& image) {
  const auto& y = std::get<std::vector<Sample>>(picture.y);
  const auto& cb = std::get<std::vector<Sample>>(picture.cb);
  const auto& cr = std::get<std::vector<Sample>>(picture.cr);
  const std::uint32_t chroma_width = (picture.width + 1) / 2;
  const auto opaque = static_cast<std::uint16_t>((1u << picture.bit_depth) - 1);
  for (std::uint32_t row = 0; row < picture.height; ++row) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::size_t chroma = std::size_t{row / 2} * chroma_width + x / 2;
      image.row(row)[x] = {y[std::size_t{row} * picture.width + x], cb[chroma], cr[chroma], opaque};
    }
  }
}

}  // namespace

// Map entries stay put when others are added, so the returned reference stays valid for the rest
// of the process.
const Bytes& hevc_fixture(const std::string& name) {
  static std::map<std::string, Bytes> streams;
  auto found = streams.find(name);
  if (found == streams.end()) found = streams.emplace(name, read_file(fixture_path("hevc/" + name + ".hevc"))).first;
  return found->second;
}

// Each 00 00 01 closes the unit before it, and close drops trailing zeros, which removes the extra
// zero of a four-byte start code. Bytes before the first start code are not kept. For 00 00 00 01
// 40 01 0C 00 00 01 42 the units are 40 01 0C and 42.
std::vector<Bytes> annexb_units(const Bytes& stream) {
  std::vector<Bytes> units;
  std::size_t start = 0;
  bool inside = false;
  const auto close = [&](std::size_t end) {
    while (end > start && stream[end - 1] == 0) --end;
    if (inside) units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start),
                                   stream.begin() + static_cast<std::ptrdiff_t>(end));
  };
  for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      close(i);
      start = i + 3;
      inside = true;
      // Skips the rest of the start code so its 01 is not scanned again.
      i += 2;
    }
  }
  close(stream.size());
  return units;
}

bool is_parameter_set_unit(const Bytes& unit) { return unit_type(unit) >= kVps && unit_type(unit) <= kPps; }

// 21 header bytes with only the version set to 1, then 0xFC with the length size minus one in its
// low bits (0xFF for 4). The map orders the arrays VPS, SPS, PPS, and each array's type byte
// carries the 0x80 completeness bit.
Bytes hvcc_record(std::uint8_t length_size, const std::vector<Bytes>& parameter_sets) {
  Bytes record(21, 0);
  record[0] = 1;
  record.push_back(static_cast<std::uint8_t>(0xFC | (length_size - 1)));
  std::map<std::uint8_t, std::vector<const Bytes*>> arrays;
  for (const Bytes& unit : parameter_sets) arrays[unit_type(unit)].push_back(&unit);
  record.push_back(static_cast<std::uint8_t>(arrays.size()));
  for (const auto& [type, units] : arrays) {
    record.push_back(static_cast<std::uint8_t>(0x80 | type));
    append_big_endian(record, static_cast<std::uint32_t>(units.size()), 2);
    for (const Bytes* unit : units) {
      append_big_endian(record, static_cast<std::uint32_t>(unit->size()), 2);
      record.insert(record.end(), unit->begin(), unit->end());
    }
  }
  return record;
}

// Units {40 01} and {42} with length size 2 give 00 02 40 01 00 01 42.
Bytes length_prefixed(std::uint8_t length_size, const std::vector<Bytes>& units) {
  Bytes payload;
  for (const Bytes& unit : units) {
    append_big_endian(payload, static_cast<std::uint32_t>(unit.size()), length_size);
    payload.insert(payload.end(), unit.begin(), unit.end());
  }
  return payload;
}

HevcItemStream hevc_item_stream(const Bytes& stream, std::uint8_t length_size) {
  std::vector<Bytes> parameter_sets;
  std::vector<Bytes> others;
  for (Bytes& unit : annexb_units(stream)) (is_parameter_set_unit(unit) ? parameter_sets : others).push_back(unit);
  return {hvcc_record(length_size, parameter_sets), length_prefixed(length_size, others)};
}

YuvImage decoded_fixture_image(const Bytes& stream) {
  hevc::HevcDecoder decoder({.memory_budget = 1u << 30, .expected_size = std::nullopt, .require_still = true});
  for (const hevc::NalUnit& unit : hevc::split_annexb(stream)) {
    auto pushed = decoder.push_nal(unit, {});
    // A refused unit fails the test but the loop still pushes the next one; only the first picture
    // output is converted and returned.
    EXPECT_TRUE(pushed.has_value()) << hevc::hevc_error_text(pushed.error());
    if (!pushed || !*pushed) continue;
    const hevc::OutputPicture& picture = **pushed;
    YuvImage image = allocate_yuv_image(picture.width, picture.height, 1u << 30).value();
    image.chroma_layout = ChromaLayout::Yuv420;
    image.bit_depth = picture.bit_depth;
    if (picture.bit_depth == 8) {
      fill_image<std::uint8_t>(picture, image);
    } else {
      fill_image<std::uint16_t>(picture, image);
    }
    return image;
  }
  ADD_FAILURE() << "no picture in the stream";
  return {};
}

}  // namespace quib::test
