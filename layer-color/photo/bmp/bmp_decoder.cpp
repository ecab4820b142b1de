/*
 * Decodes a BMP stream into a buffer of 8-bit channels with rows in top-down order.
 * BmpDecoder::open reads the file header, the size-prefixed info header, then any bit-field masks
 * or palette that follow it. These reads take bytes from the current position, so they must come
 * in that order, and open then seeks to the pixel data. read_picture either hands the stream to
 * the run-length decoder or reads padded stored rows one at a time and unpacks each with the
 * coding's row unpacker, then closes the input.
 */
#include "layer-color/photo/bmp/bmp_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "layer-color/photo/bmp/bmp_rle.h"
#include "layer-color/photo/bmp/bmp_rows.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

struct FileHeader {
  std::uint32_t pixel_offset = 0;
};

// Checks the two signature bytes and takes the pixel-data offset, a little-endian 32-bit value at
// byte 10 of the file header.
Result<FileHeader> read_file_header(BufferedReader& input) {
  std::array<std::uint8_t, kBmpFileHeaderSize> bytes;
  TRY(input.read_exact(bytes));
  if (bytes[0] != 'B' || bytes[1] != 'M') return fail(kInvalidBmpFileHeader);
  ByteReader fields(bytes);
  TRY(fields.skip(10));
  return FileHeader{.pixel_offset = TRY(fields.u32_le())};
}

// The header states its own size in its first four bytes. Sizes under 4 or over the largest known
// header are refused before the rest is read into the zeroed buffer, so parse_bmp_info_header sees
// exactly size bytes.
Result<BmpInfoHeader> read_info_header(BufferedReader& input) {
  std::array<std::uint8_t, kBmpLargestInfoHeader> bytes{};
  TRY(input.read_exact(std::span(bytes).first(4)));
  std::uint32_t size = TRY(ByteReader(bytes).u32_le());
  if (size < 4 || size > bytes.size()) return fail(kUnsupportedBmpInfoHeader);
  TRY(input.read_exact(std::span(bytes).subspan(4, size - 4)));
  return parse_bmp_info_header(std::span(bytes).first(size));
}

bool is_palette_depth(unsigned bit_count) { return bit_count == 1 || bit_count == 4 || bit_count == 8; }

// Uncompressed depths: 1, 4 and 8 are palette indices, 24 and 32 are stored colour bytes, and 16
// uses the default bit fields; any other count fails.
Result<BmpCoding> uncompressed_coding(unsigned bit_count) {
  if (is_palette_depth(bit_count)) return BmpCoding::Indexed;
  if (bit_count == 24 || bit_count == 32) return BmpCoding::Bgr;
  if (bit_count == 16) return BmpCoding::BitFields;
  return fail(kUnsupportedBmpBitCount);
}

// Other compressions (embedded JPEG or PNG, alpha bit fields, and the 64-byte header's
// Huffman coding and RLE24 under codes 3 and 4) are refused.
Result<BmpCoding> coding_of(const BmpInfoHeader& header) {
  // RLE8 must come with 8 bits per pixel and RLE4 with 4.
  unsigned bits = header.bit_count;
  switch (header.compression) {
    case kBmpRgb: return uncompressed_coding(bits);
    case kBmpRle8:
    case kBmpRle4:
      if (bits != (header.compression == kBmpRle8 ? 8u : 4u)) return fail(kBmpRleBitCount);
      return BmpCoding::RunLength;
    case kBmpBitFields:
      if (header.size == kBmpOs2Header) return fail(kUnsupportedBmpCompression);
      if (bits != 16 && bits != 32) return fail(kBmpBitFieldsBitCount);
      return BmpCoding::BitFields;
    default: return fail(kUnsupportedBmpCompression);
  }
}

// The masks of a bit-field image: after a 40-byte header, inside the larger ones.
Result<BmpMasks> read_masks(BufferedReader& input, const BmpInfoHeader& header) {
  // A header of any other size carries the masks in its own fields. After the plain info header
  // they follow as three little-endian words, and the fourth mask is 0.
  if (header.size != kBmpInfoHeader) return header.masks;
  std::array<std::uint8_t, 12> bytes;
  TRY(input.read_exact(bytes));
  ByteReader fields(bytes);
  return BmpMasks{TRY(fields.u32_le()), TRY(fields.u32_le()), TRY(fields.u32_le()), 0};
}

// Colours used, or 2^bits without that count, but never more than 2^bits; 3-byte entries
// after a 12-byte header, 4-byte entries after the others.
Result<BmpPalette> read_palette(BufferedReader& input, const BmpInfoHeader& header) {
  // Example: 8 bits allow 256 entries, so colors_used 16 reads 16 entries, and 0 or 300 reads 256.
  // After the core header colors_used is ignored and the full 2^bits entries are read.
  std::uint32_t possible = 1u << header.bit_count;
  bool counted = header.size != kBmpCoreHeader && header.colors_used != 0;
  std::uint32_t entries = counted ? std::min(header.colors_used, possible) : possible;
  std::size_t entry_size = header.size == kBmpCoreHeader ? 3 : 4;
  std::vector<std::uint8_t> bytes(entries * entry_size);
  TRY(input.read_exact(bytes));
  std::vector<BmpColor> colors(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = bytes.data() + i * entry_size;
    // Stored entry bytes are taken in the order 2, 1, 0 for BmpColor's fields, and the fourth byte
    // of 4-byte entries is skipped.
    colors[i] = {entry[2], entry[1], entry[0]};
  }
  return BmpPalette(std::move(colors));
}

// Stored rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, and (72 + 31)
// / 32 × 4 = 12 bytes. The multiply is checked, so a huge width fails rather than wrapping.
Result<std::size_t> stored_row_bytes(std::uint32_t width, unsigned bit_count) {
  std::uint64_t bits = TRY(size_mul(width, bit_count));
  return to_size((bits + 31) / 32 * 4);
}

}  // namespace

Result<BmpDecoder> BmpDecoder::open(BufferedReader input) {
  FileHeader file_header = TRY(read_file_header(input));
  BmpInfoHeader header = TRY(read_info_header(input));
  BmpPictureSize size = TRY(bmp_picture_size(header));
  BmpCoding coding = TRY(coding_of(header));
  BmpDecoder decoder(std::move(input), size, coding, header.bit_count);
  // Only bit-field coding under the BitFields compression code reads masks, and 16-bit
  // uncompressed images use the default fields. Indexed and run-length images read a palette, and
  // stored colour bytes need none.
  if (coding == BmpCoding::BitFields && header.compression == kBmpBitFields) {
    BmpMasks masks = TRY(read_masks(decoder.input_, header));
    decoder.fields_ = TRY(bmp_field_layout(masks, header.bit_count));
  } else if (coding == BmpCoding::BitFields) {
    decoder.fields_ = bmp_default_fields(header.bit_count);
  } else if (coding != BmpCoding::Bgr) {
    decoder.palette_ = TRY(read_palette(decoder.input_, header));
  }
  // The masks and palette are read from just after the headers, so the seek to the pixel data
  // comes last.
  TRY(decoder.input_.seek(SeekOrigin::Start, file_header.pixel_offset));
  return decoder;
}

Status BmpDecoder::read_picture(std::span<std::uint8_t> pixels) {
  // The caller's buffer must hold width × height × channels bytes, a product computed in 64 bits.
  require_invariant(pixels.size() == std::uint64_t{size_.width} * size_.height * channels(),
                    "BMP pixel buffer of the wrong size");
  Status read = coding_ == BmpCoding::RunLength ? decode_bmp_rle(input_, bit_count_, palette_, size_, pixels)
                                                : read_rows(pixels);
  // The input is closed whether or not the read succeeded.
  input_.close();
  return read;
}

Status BmpDecoder::read_rows(std::span<std::uint8_t> pixels) {
  std::vector<std::uint8_t> row(TRY(stored_row_bytes(size_.width, bit_count_)));
  std::size_t out_bytes = std::size_t{size_.width} * channels();
  for (std::uint32_t i = 0; i < size_.height; ++i) {
    TRY(input_.read_exact(row));
    // Rows are stored bottom-up unless top_down is set: with height 4, stored row 0 lands at y 3.
    std::uint32_t y = size_.top_down ? i : size_.height - 1 - i;
    unpack_row(row, pixels.subspan(std::size_t{y} * out_bytes, out_bytes));
  }
  return {};
}

void BmpDecoder::unpack_row(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) const {
  switch (coding_) {
    case BmpCoding::Indexed: return unpack_indexed_row(row, bit_count_, palette_, out);
    case BmpCoding::Bgr: return unpack_bgr_row(row, bit_count_, out);
    case BmpCoding::BitFields: return unpack_field_row(row, bit_count_, fields_, out);
    case BmpCoding::RunLength: break;
  }
  // Run-length pictures go through decode_bmp_rle in read_picture and never reach this function.
  invariant_failed("BMP rows of run-length data");
}

}  // namespace quib
