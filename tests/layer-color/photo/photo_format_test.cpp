/*
 * Tests format recognition from a file's leading bytes: magic_of pads or cuts a byte string to a
 * PhotoMagic, and each case checks the format recognise_photo_format returns, near misses
 * included, which must give no format. It also checks the four-byte minimum of is_headerless_dib
 * and the supported format list text.
 */
#include "layer-color/photo/photo_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace quib {
namespace {

PhotoMagic magic_of(std::string_view bytes) {
  PhotoMagic magic{};
  // Shorter inputs leave the rest zero from the value-initialised array; longer ones are cut to
  // the magic size.
  std::memcpy(magic.data(), bytes.data(), std::min(bytes.size(), magic.size()));
  return magic;
}

TEST(RecognisePhotoFormat, FirstMatchWins) {
  using F = PhotoFormat;
  struct Case {
    std::string_view magic;
    std::optional<F> format;
  };
  using namespace std::string_view_literals;
  // Near misses differ from a match by one byte: the PNG signature's last byte, the TIFF version's
  // second byte, GIF88a, a DIB size not listed, a DIB size with a nonzero fourth byte; "ftypftyp"
  // shows only the second four bytes decide HEIF.
  for (const Case& c : std::vector<Case>{
           {"\x89PNG\r\n\x1A\n"sv, F::Png},
           {"\x89PNG\r\n\x1A\x0B"sv, std::nullopt},
           {"\x76\x2F\x31\x01\0\0\0\0"sv, F::OpenExr},
           {"\xFF\xD8\xFF\xE0\0\0\0\0"sv, F::Jpeg},
           {"II\x2A\0\0\0\0\0"sv, F::Tiff},
           {"II\x2B\0\0\0\0\0"sv, F::Tiff},
           {"MM\0\x2A\0\0\0\0"sv, F::Tiff},
           {"MM\0\x2B\0\0\0\0"sv, F::Tiff},
           {"II\x2A\x01\0\0\0\0"sv, std::nullopt},
           {"RIFF\0\0\0\0"sv, F::WebP},
           {"GIF89a\0\0"sv, F::Gif},
           {"GIF87a\0\0"sv, F::Gif},
           {"GIF88a\0\0"sv, std::nullopt},
           {"BM\0\0\0\0\0\0"sv, F::Bmp},
           {"\x0C\0\0\0\0\0\0\0"sv, F::HeadlessBmp},
           {"\x28\0\0\0\0\0\0\0"sv, F::HeadlessBmp},
           {"\x34\0\0\0\0\0\0\0"sv, F::HeadlessBmp},
           {"\x38\0\0\0\0\0\0\0"sv, F::HeadlessBmp},
           {"\x40\0\0\0\0\0\0\0"sv, F::HeadlessBmp},
           {"\x6C\0\0\0\0\0\0\0"sv, F::HeadlessBmp},
           {"\x7C\0\0\0\0\0\0\0"sv, F::HeadlessBmp},
           {"\x29\0\0\0\0\0\0\0"sv, std::nullopt},
           {"\x28\0\0\x01\0\0\0\0"sv, std::nullopt},
           {"\0\0\0\x1C" "ftyp"sv, F::HeifOrAvif},
           // A DIB header size is tested before "ftyp".
           {"\x28\0\0\0" "ftyp"sv, F::HeadlessBmp},
           {"ftypftyp"sv, F::HeifOrAvif},
           {"12345678"sv, std::nullopt},
       }) {
    // Printed as a byte vector so non-printable magics are readable in a failure message.
    EXPECT_EQ(recognise_photo_format(magic_of(c.magic)), c.format)
        << testing::PrintToString(std::vector<std::uint8_t>(c.magic.begin(), c.magic.end()));
  }
}

TEST(IsHeadlessDib, NeedsFourBytes) {
  // 40 followed by three zeros is the smallest input accepted.
  std::vector<std::uint8_t> three{40, 0, 0};
  EXPECT_FALSE(is_headerless_dib(three));
  three.push_back(0);
  EXPECT_TRUE(is_headerless_dib(three));
}

TEST(SupportedFormatList, NamesTheNineFormatsInOrder) {
  EXPECT_EQ(supported_format_list(), "OpenEXR, TIFF, PNG, WebP, BMP, JPEG, GIF, HEIF, AVIF");
}

}  // namespace
}  // namespace quib
