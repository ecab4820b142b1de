// hevc_decode: decodes the first picture of an Annex-B HEVC stream with the project's
// decoder.
//
//   hevc_decode < stream.hevc > planes.yuv
//
// Writes the first output picture's cropped planes Y, Cb, Cr to standard output, one
// byte per sample at 8 bits and two bytes little-endian above (the layout of raw
// yuv420p, yuv420p10le and yuv420p12le video), and one line per uncropped plane,
// "Y <md5>", "Cb <md5>", "Cr <md5>", to standard error. A decoding error is printed as
// the reader would print it, with exit code 1.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/push_nal.h"
#include "tools/hevc_picture_md5.h"

namespace quib::hevc {
namespace {

constexpr std::uint64_t kUnlimitedMemory = std::uint64_t(1) << 40;

std::vector<std::uint8_t> read_standard_input() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  std::size_t read;
  while ((read = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes.insert(bytes.end(), chunk, chunk + read);
  return bytes;
}

void write_plane(const PixelData& plane) {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&plane)) {
    std::fwrite(bytes->data(), 1, bytes->size(), stdout);
    return;
  }
  const auto& samples = std::get<std::vector<std::uint16_t>>(plane);
  std::vector<std::uint8_t> little_endian(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    little_endian[2 * i] = static_cast<std::uint8_t>(samples[i] & 0xFF);
    little_endian[2 * i + 1] = static_cast<std::uint8_t>(samples[i] >> 8);
  }
  std::fwrite(little_endian.data(), 1, little_endian.size(), stdout);
}

void print_digests(const DecodedPicture& picture) {
  const char* names[] = {"Y", "Cb", "Cr"};
  const PixelData* planes[] = {&picture.y, &picture.cb, &picture.cr};
  std::size_t luma_stride = picture.motion_stride * 4;
  for (int i = 0; i < 3; ++i) {
    bool chroma = i > 0;
    std::size_t stride = chroma ? luma_stride / 2 : luma_stride;
    std::uint32_t width = chroma ? picture.width / 2 : picture.width;
    std::uint32_t height = chroma ? picture.height / 2 : picture.height;
    std::fprintf(stderr, "%s %s\n", names[i], hex_digest(plane_md5(*planes[i], stride, width, height)).c_str());
  }
}

int run() {
  const std::vector<std::uint8_t> stream = read_standard_input();
  DecoderState decoder;
  decoder.config.memory_budget = kUnlimitedMemory;
  for (const NalUnit& unit : split_annexb(stream)) {
    auto pushed = push_nal(decoder, unit, {});
    if (!pushed) {
      std::fprintf(stderr, "%s\n", hevc_error_text(pushed.error()).c_str());
      return 1;
    }
    if (!pushed->has_value()) continue;
    const OutputPicture& picture = **pushed;
    write_plane(picture.y);
    write_plane(picture.cb);
    write_plane(picture.cr);
    print_digests(*decoder.dpb.back());
    return 0;
  }
  std::fprintf(stderr, "%s\n", hevc_error_text(error_from_message(kEndOfBitstream)).c_str());
  return 1;
}

}  // namespace
}  // namespace quib::hevc

int main() { return quib::hevc::run(); }
