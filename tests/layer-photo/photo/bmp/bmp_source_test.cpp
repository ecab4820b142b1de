/*
 * Tests BmpSource, which shows a BMP as a whole file: a header copy of 14 plus the header size in
 * bytes, followed by the photo's bytes shifted by 14. For a headerless DIB it makes up the file
 * header. For a file with a header it keeps the file's own 14 bytes. In both cases the information
 * header's size field may be shown smaller. Each test opens the source through open_source, which
 * runs ImageStream over a ZeroTailFile, then read_bmp_headers, then BmpSource::open. The tests
 * check the made-up offsets, the file-size and palette bounds, and reads and seeks across the
 * copy's end.
 */
#include "layer-photo/photo/bmp/bmp_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "layer-core/base/byte_reader.h"
#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/bmp/bmp_bytes.h"

namespace quib::bmp_source_test {
namespace {

using test::BmpHeaderSpec;
using test::Bytes;

std::uint32_t u32_le_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return ByteReader(bytes).at(offset).value().u32_le().value();
}

// A file of `length` bytes: the given bytes, then zeros.
class ZeroTailFile final : public InputFile {
 public:
  // Reports length_ bytes while holding only bytes_, so tests can claim files near 4 GiB without
  // allocating them.
  ZeroTailFile(Bytes bytes, std::uint64_t length) : bytes_(std::move(bytes)), length_(length) {}

  Result<std::size_t> read(std::span<std::uint8_t> dest) override {
    // min keeps left at 0 once position_ is at or past length_, so a read there returns 0 instead
    // of wrapping.
    std::uint64_t left = length_ - std::min(position_, length_);
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), left));
    for (std::size_t i = 0; i < count; ++i)
      dest[i] = position_ + i < bytes_.size() ? bytes_[position_ + i] : 0;
    position_ += count;
    return count;
  }
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) override {
    std::int64_t base = origin == SeekOrigin::Start ? 0
                        : origin == SeekOrigin::End ? static_cast<std::int64_t>(length_)
                                                    : static_cast<std::int64_t>(position_);
    // No bounds are checked: a seek can land anywhere, and a later read past length_ returns 0
    // bytes.
    position_ = static_cast<std::uint64_t>(base + offset);
    return position_;
  }

 private:
  Bytes bytes_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
};

constexpr ImportLimits kAmple{.decoded_budget = 1ull << 40, .codec_budget = 1ull << 40, .max_dimension = 65536};

Result<BmpSource> open_source(Bytes photo, std::uint64_t length = 0) {
  // The stated length is at least the photo's size, so the default of 0 means the photo itself.
  length = std::max<std::uint64_t>(length, photo.size());
  ImageStream stream =
      TRY(ImageStream::open(BufferedReader(std::make_unique<ZeroTailFile>(std::move(photo), length)), kAmple));
  BmpHeaderBytes headers = TRY(read_bmp_headers(stream));
  return BmpSource::open(headers, std::move(stream));
}

// Drops the 14-byte file header that bmp_file writes, leaving the information header and then 2000
// pixel bytes.
Bytes headerless(const BmpHeaderSpec& spec) {
  Bytes file = test::bmp_file(spec, {}, Bytes(2000));
  return Bytes(file.begin() + 14, file.end());
}

TEST(BmpSource, MakesUpTheFileHeaderOfAHeaderlessDib) {
  struct Case {
    const char* name;
    BmpHeaderSpec spec;
    std::uint32_t pixel_offset;
    std::uint32_t shown_size;
  };
  // Made-up offsets follow the header and the palette or masks. At 8 bits, colours used 0 means
  // 256 × 4 bytes, and otherwise colours used × 4. A 12-byte header at 4 bits has 16 × 3 bytes,
  // and a 40-byte header with bit fields has 12 mask bytes. A 108-byte header is shown as 56
  // bytes.
  const Case cases[] = {
      {"8 bits, colours used 0", {.size = 40, .bit_count = 8}, 14 + 40 + 256 * 4, 40},
      {"8 bits, colours used 16", {.size = 40, .bit_count = 8, .colors_used = 16}, 14 + 40 + 16 * 4, 40},
      {"12-byte header, 4 bits", {.size = 12, .bit_count = 4}, 14 + 12 + 16 * 3, 12},
      {"32-bit bit fields", {.size = 40, .bit_count = 32, .compression = 3}, 14 + 40 + 12, 40},
      {"108-byte header, bit fields", {.size = 108, .bit_count = 32, .compression = 3}, 14 + 108, 56},
      {"124-byte header, 24 bits", {.size = 124, .bit_count = 24}, 14 + 124, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes photo = headerless(c.spec);
    auto source = open_source(photo);
    ASSERT_TRUE(source.has_value()) << source.error();
    const std::vector<std::uint8_t>& copy = source->header_copy();
    ASSERT_EQ(copy.size(), 14 + c.spec.size);
    EXPECT_EQ(copy[0], 'B');
    EXPECT_EQ(copy[1], 'M');
    // The made-up file size counts the 14 bytes placed in front of the photo.
    EXPECT_EQ(u32_le_at(copy, 2), photo.size() + 14);
    EXPECT_EQ(u32_le_at(copy, 10), c.pixel_offset);
    EXPECT_EQ(u32_le_at(copy, 14), c.shown_size);
    // Past the size field, the copy holds the photo's header bytes unchanged, even where the shown
    // size is smaller.
    EXPECT_TRUE(std::equal(photo.begin() + 4, photo.begin() + c.spec.size, copy.begin() + 18));
  }
}

TEST(BmpSource, ShowsAFileWithMasksInA124ByteHeaderAs56BytesAndKeepsItsOffset) {
  BmpHeaderSpec spec{.size = 124, .bit_count = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0}};
  // An explicit offset of 300, with the file padded by zeros to 304 bytes; the stored file size
  // field still says 142.
  Bytes file = test::bmp_file(spec, {}, Bytes(4), 300);
  file.resize(304);
  auto source = open_source(file);
  ASSERT_TRUE(source.has_value()) << source.error();
  EXPECT_EQ(u32_le_at(source->header_copy(), 14), 56u);
  EXPECT_EQ(u32_le_at(source->header_copy(), 10), 300u);
  // The file's own 14-byte header is kept byte for byte, its offset and stated size included.
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 14, source->header_copy().begin()));
}

TEST(BmpSource, RefusesAHeaderlessDibBeyondTheFileSizeRange) {
  Bytes photo = headerless({.size = 40, .bit_count = 24});
  // The shown file is the photo plus 14 bytes, and its size must fit 32 bits: 0xFFFFFFFF − 14 + 14
  // passes and one more does not.
  EXPECT_TRUE(open_source(photo, 0xFFFFFFFFull - 14).has_value());
  EXPECT_EQ(open_source(photo, 0xFFFFFFFFull - 13).error(), "BMP exceeds its file-size range");
}

TEST(BmpSource, RefusesAPaletteThatEndsPastTheFile) {
  Bytes photo = headerless({.size = 40, .bit_count = 8});
  photo.resize(40 + 256 * 4);  // the made-up pixel offset is the shown file's end
  EXPECT_TRUE(open_source(photo).has_value());
  // One byte short, the 256-entry palette ends one byte past the file.
  photo.pop_back();
  EXPECT_EQ(open_source(photo).error(), "BMP palette is outside the file");
  // A claimed 2^32 − 1 colours at 24 bits is refused with the same text.
  Bytes many_colours = headerless({.size = 40, .bit_count = 24, .colors_used = 0xFFFFFFFF});
  EXPECT_EQ(open_source(many_colours).error(), "BMP palette is outside the file");
}

TEST(BmpSource, ServesTheHeaderCopyThenThePhotoShiftedBy14) {
  Bytes photo = headerless({.size = 40, .bit_count = 24});
  // Each photo byte from 40 on holds its own index modulo 256, so a read shows which photo byte it
  // came from.
  for (std::size_t i = 40; i < photo.size(); ++i) photo[i] = static_cast<std::uint8_t>(i);
  BmpSource source = open_source(photo).value();
  // A read across the copy's end stops there; the next read gives the photo's byte p − 14.
  std::array<std::uint8_t, 60> bytes{};
  EXPECT_EQ(source.seek(SeekOrigin::Start, 20).value(), 20u);
  // The copy is 14 + 40 = 54 bytes, so a read from 20 returns 34 bytes and stops at the copy's
  // end.
  EXPECT_EQ(source.read(bytes).value(), 34u);
  EXPECT_EQ(source.read(std::span(bytes).first(3)).value(), 3u);
  // Shown bytes 54 to 56 come from photo bytes 40 to 42.
  EXPECT_EQ(bytes[0], photo[54 - 14]);
  EXPECT_EQ(bytes[2], photo[56 - 14]);
}

TEST(BmpSource, RefusesSeeksOutsideTheShownFileAndStaysPut) {
  Bytes photo = headerless({.size = 40, .bit_count = 24});
  BmpSource source = open_source(photo).value();
  std::uint64_t shown = photo.size() + 14;
  EXPECT_EQ(source.seek(SeekOrigin::End, 0).value(), shown);
  EXPECT_EQ(source.seek(SeekOrigin::Start, 10).value(), 10u);
  EXPECT_EQ(source.seek(SeekOrigin::End, 1).error(), "BMP offset is outside the file");
  // From 10, −11 would reach −1. Neither refused seek moves the position, as the following Current
  // 0 seek shows.
  EXPECT_EQ(source.seek(SeekOrigin::Current, -11).error(), "BMP offset is outside the file");
  EXPECT_EQ(source.seek(SeekOrigin::Current, 0).value(), 10u);
  std::array<std::uint8_t, 8> bytes;
  EXPECT_EQ(source.seek(SeekOrigin::End, 0).value(), shown);
  // A read at the shown end returns 0 bytes, not an error.
  EXPECT_EQ(source.read(bytes).value(), 0u);
}

}  // namespace
}  // namespace quib::bmp_source_test
