/*
 * Drives encode_tile_descriptor through a table of pixel descriptors. Each row either expects the
 * four texts of RasterTileData (alpha, channels, depth, transfer) or one exact error string. The
 * failing rows fix the order of checks: the descriptor must first be a valid combination, then its
 * transfer must be supported, then its alpha. Each row is traced with its position in the table
 * and its channel and bit counts, so a failure names its row.
 */
#include "layer-core/package_resources/tile_descriptor.h"

#include <gtest/gtest.h>

#include "tests/support/case_row.h"

namespace quib::tile_descriptor_test {
namespace {

// Short aliases keep one row per line. A descriptor reads kind, encoding, alpha, channels, then
// bits per channel.
constexpr auto U = SampleKind::Unsigned;
constexpr auto F = SampleKind::Float;
constexpr auto Linear = SampleEncoding::Linear;
constexpr auto Srgb = SampleEncoding::Srgb;
constexpr auto Profile = SampleEncoding::Profile;
constexpr auto None = AlphaMode::None;
constexpr auto Straight = AlphaMode::Straight;
constexpr auto Premultiplied = AlphaMode::PremultipliedLinear;

// A null error means the row must encode to data. Otherwise data is ignored and the error text
// must match exactly.
struct Case {
  PixelDescriptor descriptor;
  RasterTileData data;
  const char* error;
};

// The channel text depends on more than the count. One unsigned linear channel without alpha gives
// "coverage", while a profile one gives "gray". Four profile channels without alpha give "cmyk",
// but four with straight alpha give "rgba". {U, Srgb, Premultiplied, 4, 8} reports the transfer
// rather than the premultiplied alpha that a Profile row refuses, because transfer is checked
// first.
TEST(EncodeTileDescriptor, TextsAndFailures) {
  Case cases[] = {
      {{U, Linear, None, 1, 8}, {"none", "coverage", "u8", "linear"}, nullptr},
      {{U, Profile, None, 1, 16}, {"none", "gray", "u16", "profile"}, nullptr},
      {{U, Profile, Straight, 2, 8}, {"straight", "gray_alpha", "u8", "profile"}, nullptr},
      {{U, Profile, None, 3, 8}, {"none", "rgb", "u8", "profile"}, nullptr},
      {{U, Linear, Straight, 4, 16}, {"straight", "rgba", "u16", "linear"}, nullptr},
      {{U, Profile, None, 4, 8}, {"none", "cmyk", "u8", "profile"}, nullptr},
      {{F, Linear, None, 3, 16}, {"none", "rgb", "f16", "linear"}, nullptr},
      {{F, Linear, Straight, 2, 32}, {"straight", "gray_alpha", "f32", "linear"}, nullptr},
      {{F, Linear, Straight, 4, 16}, {"straight", "rgba", "f16", "linear"}, nullptr},
      // Validity comes first.
      {{U, Profile, None, 2, 8}, {}, "Invalid tile descriptor"},
      {{U, Profile, Straight, 3, 8}, {}, "Invalid tile descriptor"},
      {{U, Profile, Straight, 1, 8}, {}, "Invalid tile descriptor"},
      {{U, Profile, None, 5, 8}, {}, "Invalid tile descriptor"},
      {{U, Profile, None, 3, 32}, {}, "Invalid tile descriptor"},
      {{F, Linear, None, 3, 8}, {}, "Invalid tile descriptor"},
      {{F, Linear, Premultiplied, 4, 16}, {}, "Invalid tile descriptor"},
      {{F, Profile, None, 3, 16}, {}, "Invalid tile descriptor"},
      {{F, Linear, None, 4, 32}, {}, "Invalid tile descriptor"},
      {{F, Linear, None, 1, 16}, {}, "Invalid tile descriptor"},
      // Then transfer before alpha.
      {{U, Srgb, Premultiplied, 4, 8}, {}, "Unsupported raster transfer"},
      {{U, Srgb, None, 3, 16}, {}, "Unsupported raster transfer"},
      {{U, Profile, Premultiplied, 4, 8}, {}, "Unsupported raster alpha"},
      {{U, Linear, Premultiplied, 2, 16}, {}, "Unsupported raster alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    Result<RasterTileData> data = encode_tile_descriptor(c.descriptor);
    std::string where = "channels " + std::to_string(c.descriptor.channels) + " bits " +
                        std::to_string(c.descriptor.bits_per_channel);
    if (c.error) {
      ASSERT_FALSE(data) << where;
      EXPECT_EQ(data.error(), c.error) << where;
    } else {
      // Printing data.error() shows why a row expected to be valid was refused.
      ASSERT_TRUE(data) << where << ": " << data.error();
      EXPECT_EQ(*data, c.data) << where;
    }
  }
}

}  // namespace
}  // namespace quib::tile_descriptor_test
