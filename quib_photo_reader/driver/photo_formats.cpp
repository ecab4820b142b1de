/*
 * Recognises a photo's format from its eight magic bytes by walking a fixed table of tests in
 * order. The same table also gives the user-facing list of supported formats. Each row pairs a
 * test with its importer. The list takes only rows that have a name, and orders them by list
 * position rather than by recognition order.
 */
#include "quib_photo_reader/driver/photo_formats.h"

#include <algorithm>
#include <array>
#include <vector>

#include "layer-photo/photo/heif/heif_io.h"
#include "layer-photo/photo/bmp/bmp_io.h"
#include "layer-photo/photo/exr/exr_io.h"
#include "layer-photo/photo/gif/gif_io.h"
#include "layer-photo/photo/headerless_dib.h"
#include "layer-photo/photo/ifd/ifd_reader.h"
#include "layer-photo/photo/jpeg/jpeg_io.h"
#include "layer-photo/photo/png/png_io.h"
#include "layer-photo/photo/tiff/tiff_io.h"
#include "layer-photo/photo/webp/webp_io.h"

namespace quib {
namespace {

using namespace std::string_view_literals;

// Compares the prefix byte for byte with the magic, starting at offset at. The prefix plus at must
// stay within the eight magic bytes; every caller here keeps to that, reaching at most eight.
bool starts_with(const PhotoMagic& magic, std::string_view prefix, std::size_t at = 0) {
  return std::equal(prefix.begin(), prefix.end(), magic.begin() + at,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool is_png(const PhotoMagic& magic) { return starts_with(magic, "\x89PNG\r\n\x1A\n"sv); }
bool is_openexr(const PhotoMagic& magic) { return starts_with(magic, "\x76\x2F\x31\x01"sv); }
bool is_jpeg(const PhotoMagic& magic) { return starts_with(magic, "\xFF\xD8"sv); }

// Either byte order, classic or BigTIFF.
bool is_tiff(const PhotoMagic& magic) { return classify_tiff_header(magic) != TiffHeader::Invalid; }

bool is_riff(const PhotoMagic& magic) { return starts_with(magic, "RIFF"sv); }
bool is_gif(const PhotoMagic& magic) { return starts_with(magic, "GIF89a"sv) || starts_with(magic, "GIF87a"sv); }
bool is_bmp(const PhotoMagic& magic) { return starts_with(magic, "BM"sv); }
bool is_dib(const PhotoMagic& magic) { return is_headerless_dib(magic); }
// The four-byte tag is tested at offset 4, not at the start.
bool is_iso_media(const PhotoMagic& magic) { return starts_with(magic, "ftyp"sv, 4); }

// The first row whose test holds decides; "RIFF" is not followed by a test for "WEBP".
constexpr std::array<PhotoFormat, 9> kPhotoFormats{{
    {is_png, import_png, "PNG", 2},
    {is_openexr, import_exr, "OpenEXR", 0},
    {is_jpeg, import_jpeg, "JPEG", 5},
    {is_tiff, import_tiff, "TIFF", 1},
    {is_riff, import_webp, "WebP", 3},
    {is_gif, import_gif, "GIF", 6},
    {is_bmp, import_bmp, "BMP", 4},
    {is_dib, import_bmp, "", 0},
    {is_iso_media, import_heif, "HEIF, AVIF", 7},
}};

}  // namespace

std::span<const PhotoFormat> photo_formats() { return kPhotoFormats; }

// The table is static, so the returned pointer stays valid for the whole program.
const PhotoFormat* recognise_photo_format(const PhotoMagic& magic) {
  auto found = std::ranges::find_if(kPhotoFormats, [&](const PhotoFormat& format) { return format.matches(magic); });
  return found == kPhotoFormats.end() ? nullptr : &*found;
}

std::string supported_format_list() {
  std::vector<const PhotoFormat*> listed;
  for (const PhotoFormat& format : kPhotoFormats)
    if (!format.listed_as.empty()) listed.push_back(&format);
  // Sorting by list position gives OpenEXR, TIFF, PNG, WebP, BMP, JPEG, GIF, then HEIF and AVIF.
  // The unnamed DIB row was filtered out above.
  std::ranges::sort(listed, {}, &PhotoFormat::list_position);
  std::string text;
  for (const PhotoFormat* format : listed) text.append(text.empty() ? "" : ", ").append(format->listed_as);
  return text;
}

}  // namespace quib
