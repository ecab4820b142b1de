#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layer-photo/photo/photo_importer.h"
#include "quib_photo_reader/driver/photo_magic.h"

namespace quib {

// One way of recognising a photo format by its magic bytes, and the importer it chooses.
struct PhotoFormat {
  bool (*matches)(const PhotoMagic& magic);
  PhotoImporter import;
  // The format's names in the list of supported formats and their place there; empty for a
  // second way of recognising a format that another row lists.
  std::string_view listed_as;
  std::uint8_t list_position;
};

// Every format in the order of recognition.
std::span<const PhotoFormat> photo_formats();

// The first format whose test the magic bytes pass; none when no format matches.
const PhotoFormat* recognise_photo_format(const PhotoMagic& magic);

// "OpenEXR, TIFF, PNG, WebP, BMP, JPEG, GIF, HEIF, AVIF".
std::string supported_format_list();

}  // namespace quib
