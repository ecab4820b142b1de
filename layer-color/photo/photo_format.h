#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quib {

enum class PhotoFormat { Png, OpenExr, Jpeg, Tiff, WebP, Gif, Bmp, HeadlessBmp, HeifOrAvif };

// The first bytes of the input, from which the format is recognised.
using PhotoMagic = std::array<std::uint8_t, 8>;

// The format the magic bytes name, first match wins; none when no format matches.
std::optional<PhotoFormat> recognise_photo_format(const PhotoMagic& magic);

// True for at least 4 bytes whose little-endian 32-bit value is a DIB information-header size.
bool is_headerless_dib(std::span<const std::uint8_t> bytes);

// "OpenEXR, TIFF, PNG, WebP, BMP, JPEG, GIF, HEIF, AVIF".
std::string supported_format_list();

}  // namespace quib
