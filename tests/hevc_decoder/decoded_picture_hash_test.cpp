// The 4:2:0 x265 fixture cells, with and without loop filters: the first picture decodes
// to what its encoder hashed. The MD5 of each uncropped plane must equal the decoded picture hash SEI that
// follows the picture, and the output picture must be those planes cropped to the
// conformance window. Lossless pictures also equal their input. Every picture of the
// inter cells matches its hash once still pictures are no longer required.

#include <gtest/gtest.h>

#include <vector>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/push_nal.h"
#include "tests/hevc_decoder/support/fixture_streams.h"
#include "tests/hevc_decoder/support/picture_hash_sei.h"

namespace quib::hevc::decoded_picture_hash_test {
namespace {

struct DecodedStream {
  std::vector<OutputPicture> pictures;
  std::vector<SharedPicture> decoded;
  std::vector<std::array<Md5Digest, 3>> hashes;
};

DecodedStream decode_stream(const test::FixtureStream& f) {
  auto stream = test::read_fixture_stream(f);
  DecoderState decoder;
  decoder.config.memory_budget = std::uint64_t(1) << 30;
  decoder.config.expected_size = PictureSize{f.width, f.height};
  DecodedStream result;
  const std::vector<NalUnit> units = split_annexb(stream);
  for (const NalUnit& unit : units)
    if (auto hash = test::decoded_picture_hash(unit)) result.hashes.push_back(*hash);
  for (const NalUnit& unit : units) {
    auto pushed = push_nal(decoder, unit, {});
    EXPECT_TRUE(pushed.has_value()) << hevc_error_text(pushed.error());
    if (!pushed) break;
    if (pushed->has_value()) {
      result.pictures.push_back(std::move(**pushed));
      result.decoded.push_back(decoder.dpb.back());
      break;
    }
  }
  return result;
}

std::vector<std::uint16_t> widened(const PixelData& plane) {
  return std::visit([](const auto& samples) { return std::vector<std::uint16_t>(samples.begin(), samples.end()); },
                    plane);
}

// The window of a padded plane that the output picture keeps.
std::vector<std::uint16_t> cropped(const PixelData& plane, std::size_t stride, std::uint32_t width,
                                   std::uint32_t height) {
  auto samples = widened(plane);
  std::vector<std::uint16_t> window;
  for (std::uint32_t y = 0; y < height; ++y)
    window.insert(window.end(), samples.begin() + y * stride, samples.begin() + y * stride + width);
  return window;
}

void expect_hashes_and_crop(const test::FixtureStream& f) {
  DecodedStream result = decode_stream(f);
  ASSERT_EQ(result.pictures.size(), 1u);
  ASSERT_EQ(result.hashes.size(), f.access_units) << "one decoded picture hash per picture";
  const DecodedPicture& decoded = *result.decoded[0];
  const OutputPicture& output = result.pictures[0];
  const std::size_t luma_stride = decoded.motion_stride * 4;
  const PixelData* planes[] = {&decoded.y, &decoded.cb, &decoded.cr};
  const PixelData* outputs[] = {&output.y, &output.cb, &output.cr};
  EXPECT_EQ(output.width, f.width);
  EXPECT_EQ(output.height, f.height);
  EXPECT_EQ(output.bit_depth, f.bit_depth);
  EXPECT_EQ(output.poc, f.first_poc);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c == 0 ? "Y" : c == 1 ? "Cb" : "Cr");
    const int shift = c == 0 ? 0 : 1;
    std::size_t stride = luma_stride >> shift;
    EXPECT_EQ(hex_digest(plane_md5(*planes[c], stride, f.coded_width >> shift, f.coded_height >> shift)),
              hex_digest(result.hashes[0][c]));
    EXPECT_EQ(widened(*outputs[c]), cropped(*planes[c], stride, f.width >> shift, f.height >> shift));
  }
  if (f.input_md5 == "-") return;
  std::string output_md5;
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t width = c == 0 ? f.width : f.width >> 1;
    output_md5 += (c ? "," : "") + hex_digest(plane_md5(*outputs[c], width, width, c == 0 ? f.height : f.height >> 1));
  }
  EXPECT_EQ(output_md5, f.input_md5) << "a lossless picture equals its input";
}

TEST(DecodedPictureHash, EveryFixtureMatchesItsHash) {
  unsigned checked = 0;
  for (const auto& f : test::read_fixture_manifest()) {
    if (f.chroma_format_idc != 1) continue;
    SCOPED_TRACE(f.name + " (x265 " + f.options + ")");
    expect_hashes_and_crop(f);
    ++checked;
  }
  EXPECT_GE(checked, 105u);
}

// The inter cells: with still pictures no longer required, every picture (in decoding
// order, as the decoder completes them) has the planes its hash describes.
TEST(DecodedPictureHash, EveryPictureOfTheInterCellsMatchesItsHash) {
  unsigned cells = 0;
  for (const auto& f : test::read_fixture_manifest()) {
    if (f.name.rfind("inter_", 0) != 0) continue;
    SCOPED_TRACE(f.name + " (x265 " + f.options + ")");
    DecoderState decoder;
    decoder.config.memory_budget = std::uint64_t(1) << 30;
    decoder.config.require_still = false;
    const std::vector<std::uint8_t> stream = test::read_fixture_stream(f);
    const std::vector<NalUnit> units = split_annexb(stream);
    std::vector<std::array<Md5Digest, 3>> hashes;
    for (const NalUnit& unit : units)
      if (auto hash = test::decoded_picture_hash(unit)) hashes.push_back(*hash);
    ASSERT_EQ(hashes.size(), f.access_units);
    std::size_t completed = 0;
    for (const NalUnit& unit : units) {
      auto pushed = push_nal(decoder, unit, {});
      ASSERT_TRUE(pushed.has_value()) << hevc_error_text(pushed.error());
      if (!pushed->has_value()) continue;
      ASSERT_LT(completed, hashes.size());
      const DecodedPicture& decoded = *decoder.dpb.back();
      const PixelData* planes[] = {&decoded.y, &decoded.cb, &decoded.cr};
      for (int c = 0; c < 3; ++c) {
        const int shift = c == 0 ? 0 : 1;
        EXPECT_EQ(hex_digest(plane_md5(*planes[c], (decoded.motion_stride * 4) >> shift, f.coded_width >> shift,
                                       f.coded_height >> shift)),
                  hex_digest(hashes[completed][c]))
            << "picture " << completed << " (POC " << decoded.poc << "), plane " << c;
      }
      ++completed;
    }
    EXPECT_EQ(completed, hashes.size());
    ++cells;
  }
  EXPECT_GE(cells, 8u);
}

}  // namespace
}  // namespace quib::hevc::decoded_picture_hash_test
