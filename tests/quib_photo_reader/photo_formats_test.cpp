/*
 * Checks the driver's magic-number recognition. Each case's eight-byte prefix is copied into a
 * PhotoMagic and passed to recognise_photo_format, and the importer of the returned format is
 * compared with the one the case expects, with nullptr standing for no match. A second test pins
 * the exact text and order of the supported-format list.
 */
#include "quib_photo_reader/driver/photo_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "layer-photo/photo/heif/heif_io.h"
#include "layer-photo/photo/bmp/bmp_io.h"
#include "layer-photo/photo/exr/exr_io.h"
#include "layer-photo/photo/gif/gif_io.h"
#include "layer-photo/photo/jpeg/jpeg_io.h"
#include "layer-photo/photo/png/png_io.h"
#include "layer-photo/photo/tiff/tiff_io.h"
#include "layer-photo/photo/webp/webp_io.h"

namespace quib::photo_formats_test {
namespace {

PhotoMagic magic_of(std::string_view bytes) {
  PhotoMagic magic{};
  // At most magic.size() bytes are copied: a shorter view leaves the remaining bytes zero from the
  // value-initialised array, and a longer one is cut to the array's size.
  std::memcpy(magic.data(), bytes.data(), std::min(bytes.size(), magic.size()));
  return magic;
}

PhotoImporter chosen_importer(std::string_view magic) {
  const PhotoFormat* format = recognise_photo_format(magic_of(magic));
  // A null format maps to a null importer, so cases that expect no recognition compare against
  // nullptr.
  return format ? format->import : nullptr;
}

TEST(RecognisePhotoFormat, FirstMatchWins) {
  struct Case {
    std::string_view magic;
    PhotoImporter importer;
  };
  using namespace std::string_view_literals;
  // Several rows differ from a recognised row in a single byte and expect nullptr, so recognition
  // must look at those bytes and not only at a shorter prefix. The row whose first four bytes
  // match a header-size case and whose next four are "ftyp" expects the BMP importer, which pins
  // the order in which the checks run.
  for (const Case& c : std::vector<Case>{
           {"\x89PNG\r\n\x1A\n"sv, import_png},
           {"\x89PNG\r\n\x1A\x0B"sv, nullptr},
           {"\x76\x2F\x31\x01\0\0\0\0"sv, import_exr},
           {"\xFF\xD8\xFF\xE0\0\0\0\0"sv, import_jpeg},
           {"II\x2A\0\0\0\0\0"sv, import_tiff},
           {"II\x2B\0\0\0\0\0"sv, import_tiff},
           {"MM\0\x2A\0\0\0\0"sv, import_tiff},
           {"MM\0\x2B\0\0\0\0"sv, import_tiff},
           {"II\x2A\x01\0\0\0\0"sv, nullptr},
           {"RIFF\0\0\0\0"sv, import_webp},
           {"GIF89a\0\0"sv, import_gif},
           {"GIF87a\0\0"sv, import_gif},
           {"GIF88a\0\0"sv, nullptr},
           {"BM\0\0\0\0\0\0"sv, import_bmp},
           {"\x0C\0\0\0\0\0\0\0"sv, import_bmp},
           {"\x28\0\0\0\0\0\0\0"sv, import_bmp},
           {"\x34\0\0\0\0\0\0\0"sv, import_bmp},
           {"\x38\0\0\0\0\0\0\0"sv, import_bmp},
           {"\x40\0\0\0\0\0\0\0"sv, import_bmp},
           {"\x6C\0\0\0\0\0\0\0"sv, import_bmp},
           {"\x7C\0\0\0\0\0\0\0"sv, import_bmp},
           {"\x29\0\0\0\0\0\0\0"sv, nullptr},
           {"\x28\0\0\x01\0\0\0\0"sv, nullptr},
           {"\0\0\0\x1C" "ftyp"sv, import_heif},
           // A DIB header size is tested before "ftyp".
           {"\x28\0\0\0" "ftyp"sv, import_bmp},
           {"ftypftyp"sv, import_heif},
           {"12345678"sv, nullptr},
       }) {
    // The magic is printed as a byte vector so that embedded zeros and non-printing bytes can be
    // read in a failure message.
    EXPECT_EQ(chosen_importer(c.magic), c.importer)
        << ::testing::PrintToString(std::vector<std::uint8_t>(c.magic.begin(), c.magic.end()));
  }
}

TEST(SupportedFormatList, NamesTheNineFormatsInOrder) {
  // The comparison is exact, separators included, so any change to the order or spelling of a name
  // fails here.
  EXPECT_EQ(supported_format_list(), "OpenEXR, TIFF, PNG, WebP, BMP, JPEG, GIF, HEIF, AVIF");
}

}  // namespace
}  // namespace quib::photo_formats_test
