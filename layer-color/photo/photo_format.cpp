/*
 * Recognises the photo format from the first 8 input bytes and names the supported formats.
 * recognise_photo_format tests signatures in a fixed order and the first match wins, so a
 * signature placed earlier shadows any later test its bytes would also pass.
 */
#include "layer-color/photo/photo_format.h"

#include <algorithm>
#include <string_view>

#include "layer-core/base/byte_reader.h"

namespace quib {

using namespace std::string_view_literals;

namespace {

// Every call keeps at + prefix length within 8; the PNG signature and "ftyp" at 4 both end at byte
// 8.
bool starts_with(const PhotoMagic& magic, std::string_view prefix, std::size_t at = 0) {
  return std::equal(prefix.begin(), prefix.end(), magic.begin() + at,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool is_tiff(const PhotoMagic& magic) {
  // Both the classic and the BigTIFF forms, in either byte order, count as TIFF.
  return starts_with(magic, "II\x2A\x00"sv) || starts_with(magic, "II\x2B\x00"sv) ||
         starts_with(magic, "MM\x00\x2A"sv) || starts_with(magic, "MM\x00\x2B"sv);
}

}  // namespace

std::optional<PhotoFormat> recognise_photo_format(const PhotoMagic& magic) {
  if (starts_with(magic, "\x89PNG\r\n\x1A\n"sv)) return PhotoFormat::Png;
  if (starts_with(magic, "\x76\x2F\x31\x01"sv)) return PhotoFormat::OpenExr;
  if (starts_with(magic, "\xFF\xD8"sv)) return PhotoFormat::Jpeg;
  if (is_tiff(magic)) return PhotoFormat::Tiff;
  // Any RIFF container is taken as WebP without checking further bytes.
  if (starts_with(magic, "RIFF"sv)) return PhotoFormat::WebP;
  if (starts_with(magic, "GIF89a"sv) || starts_with(magic, "GIF87a"sv)) return PhotoFormat::Gif;
  if (starts_with(magic, "BM"sv)) return PhotoFormat::Bmp;
  // Tested after BM and the other signatures, so it only catches magic bytes that matched none of
  // them.
  if (is_headerless_dib(magic)) return PhotoFormat::HeadlessBmp;
  // Bytes 0 to 3 are not checked; only "ftyp" at byte 4 matters.
  if (starts_with(magic, "ftyp"sv, 4)) return PhotoFormat::HeifOrAvif;
  return std::nullopt;
}

bool is_headerless_dib(std::span<const std::uint8_t> bytes) {
  // Fewer than 4 bytes are never a headerless DIB.
  if (bytes.size() < 4) return false;
  static constexpr std::uint32_t kHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};
  return std::ranges::find(kHeaderSizes, load_u32_le(bytes.data())) != std::end(kHeaderSizes);
}

std::string supported_format_list() { return "OpenEXR, TIFF, PNG, WebP, BMP, JPEG, GIF, HEIF, AVIF"; }

}  // namespace quib
