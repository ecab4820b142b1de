/*
 * Decodes a BMP stream in the order its parts lie. open reads the 14-byte file header and the
 * information header. It chooses a coding from the compression and bit count, then reads the masks
 * or the palette that directly follow the header, and finally seeks to the pixel offset. After
 * that, read_picture fills a whole buffer, which run-length data needs, or read_rows checks the
 * stored length and hands out rows band by band. Either of them closes the input, so only one of
 * them is called, and only once.
 */
#include "layer-photo/photo/bmp/bmp_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "layer-photo/photo/bmp/bmp_rle.h"
#include "layer-photo/photo/bmp/bmp_rows.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/io/file.h"

namespace quib {
namespace {

struct FileHeader {
  std::uint32_t pixel_offset = 0;
};

Result<FileHeader> read_file_header(BufferedReader& input) {
  std::array<std::uint8_t, kBmpFileHeaderSize> bytes;
  TRY(input.read_exact(bytes));
  if (bytes[0] != 'B' || bytes[1] != 'M') return fail(kInvalidBmpFileHeader);
  ByteReader fields(bytes);
  // Bytes 10 to 13 hold the pixel offset; the signature and the 8 bytes after it are skipped.
  TRY(fields.skip(10));
  return FileHeader{.pixel_offset = TRY(fields.u32_le())};
}

Result<BmpInfoHeader> read_info_header(BufferedReader& input) {
  // The size field is read first to learn how many more bytes belong to the header.
  std::array<std::uint8_t, kBmpLargestInfoHeader> bytes{};
  TRY(input.read_exact(std::span(bytes).first(4)));
  std::uint32_t size = TRY(ByteReader(bytes).u32_le());
  // A size below 4 would make the remaining length negative, and above 124 it would overrun the
  // buffer. parse_bmp_info_header refuses the other unknown sizes.
  if (size < 4 || size > bytes.size()) return fail(kUnsupportedBmpInfoHeader);
  TRY(input.read_exact(std::span(bytes).subspan(4, size - 4)));
  return parse_bmp_info_header(std::span(bytes).first(size));
}

bool is_palette_depth(unsigned bit_count) { return bit_count == 1 || bit_count == 4 || bit_count == 8; }

Result<BmpCoding> uncompressed_coding(unsigned bit_count) {
  if (is_palette_depth(bit_count)) return BmpCoding::Indexed;
  if (bit_count == 24 || bit_count == 32) return BmpCoding::Bgr;
  // Uncompressed 16-bit pixels use the default 5-5-5 fields.
  if (bit_count == 16) return BmpCoding::BitFields;
  return fail(kUnsupportedBmpBitCount);
}

// Other compressions (embedded JPEG or PNG, alpha bit fields, and the 64-byte header's
// Huffman coding and RLE24 under codes 3 and 4) are refused.
Result<BmpCoding> coding_of(const BmpInfoHeader& header) {
  unsigned bits = header.bit_count;
  switch (header.compression) {
    case kBmpRgb: return uncompressed_coding(bits);
    case kBmpRle8:
    case kBmpRle4:
      // RLE8 requires 8 bits and RLE4 requires 4; for example, RLE4 at 8 bits fails.
      if (bits != (header.compression == kBmpRle8 ? 8u : 4u)) return fail(kBmpRleBitCount);
      return BmpCoding::RunLength;
    case kBmpBitFields:
      // Code 3 in the 64-byte header is Huffman coding, not bit fields.
      if (header.size == kBmpOs2Header) return fail(kUnsupportedBmpCompression);
      if (bits != 16 && bits != 32) return fail(kBmpBitFieldsBitCount);
      return BmpCoding::BitFields;
    default: return fail(kUnsupportedBmpCompression);
  }
}

// The masks of a bit-field image: after a 40-byte header, inside the larger ones.
Result<BmpMasks> read_masks(BufferedReader& input, const BmpInfoHeader& header) {
  // Larger headers already hold the masks. After a 40-byte header, three 4-byte masks (red, green,
  // blue) follow it, and alpha stays 0.
  if (header.size != kBmpInfoHeader) return header.masks;
  std::array<std::uint8_t, 12> bytes;
  TRY(input.read_exact(bytes));
  ByteReader fields(bytes);
  return BmpMasks{TRY(fields.u32_le()), TRY(fields.u32_le()), TRY(fields.u32_le()), 0};
}

// Colours used, or 2^bits without that count, but never more than 2^bits; 3-byte entries
// after a 12-byte header, 4-byte entries after the others.
Result<BmpPalette> read_palette(BufferedReader& input, const BmpInfoHeader& header) {
  // Only reached for 1, 4 and 8 bits, so the entry count is 2, 16 or 256. Example at 8 bits:
  // colors_used 300 gives 256, and 0 also gives 256.
  std::uint32_t possible = 1u << header.bit_count;
  bool counted = header.size != kBmpCoreHeader && header.colors_used != 0;
  std::uint32_t entries = counted ? std::min(header.colors_used, possible) : possible;
  std::size_t entry_size = header.size == kBmpCoreHeader ? 3 : 4;
  std::vector<std::uint8_t> bytes(entries * entry_size);
  TRY(input.read_exact(bytes));
  std::vector<BmpColor> colors(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = bytes.data() + i * entry_size;
    // Entries are stored blue, green, red; they are reordered to red, green, blue.
    colors[i] = {entry[2], entry[1], entry[0]};
  }
  return BmpPalette(std::move(colors));
}

// Rows are padded to whole 4-byte words: width 3 at 24 bits is 72 bits, and (72 + 31) / 32 × 4
// gives 12 bytes.
Result<std::size_t> stored_row_bytes(std::uint32_t width, unsigned bit_count) {
  std::uint64_t bits = TRY(size_mul(width, bit_count));
  return to_size((bits + 31) / 32 * 4);
}

// Stored rows read at once: the rows of a bottom-up picture are read a band at a time, from
// the band's lowest row in the file, so that they leave the decoder from the top.
constexpr std::uint32_t kBandRows = 64;

}  // namespace

Result<BmpDecoder> BmpDecoder::open(BufferedReader input) {
  FileHeader file_header = TRY(read_file_header(input));
  BmpInfoHeader header = TRY(read_info_header(input));
  BmpPictureSize size = TRY(bmp_picture_size(header));
  BmpCoding coding = TRY(coding_of(header));
  BmpDecoder decoder(std::move(input), size, coding, header.bit_count, file_header.pixel_offset);
  // Only compression 3 stores masks; uncompressed 16-bit data takes the default layout.
  if (coding == BmpCoding::BitFields && header.compression == kBmpBitFields) {
    BmpMasks masks = TRY(read_masks(decoder.input_, header));
    decoder.fields_ = TRY(bmp_field_layout(masks, header.bit_count));
  } else if (coding == BmpCoding::BitFields) {
    decoder.fields_ = bmp_default_fields(header.bit_count);
  } else if (coding != BmpCoding::Bgr) {
    decoder.palette_ = TRY(read_palette(decoder.input_, header));
  }
  // The masks and the palette must be read before this seek, because they sit right after the
  // header.
  TRY(decoder.input_.seek(SeekOrigin::Start, file_header.pixel_offset));
  return decoder;
}

Status BmpDecoder::read_picture(std::span<std::uint8_t> pixels) {
  require_invariant(pixels.size() == std::uint64_t{size_.width} * size_.height * channels(),
                    "BMP pixel buffer of the wrong size");
  if (!reads_rows()) {
    Status read = decode_bmp_rle(input_, bit_count_, palette_, size_, pixels);
    // The input is closed whether the run-length decode succeeded or failed.
    input_.close();
    return read;
  }
  std::size_t at = 0;
  // Rows arrive from the top, so appending them one after another fills the buffer top-down.
  return read_rows([&](std::span<const std::uint8_t> row) -> Status {
    std::ranges::copy(row, pixels.begin() + static_cast<std::ptrdiff_t>(at));
    at += row.size();
    return {};
  });
}

Status BmpDecoder::check_pixel_data() {
  std::size_t stored = TRY(stored_row_bytes(size_.width, bit_count_));
  std::uint64_t data_bytes = TRY(size_mul(stored, size_.height));
  std::uint64_t end = TRY(input_.seek(SeekOrigin::End, 0));
  // The first test keeps the subtraction from wrapping. Example: width 3 at 24 bits and height 2
  // needs 24 bytes after the offset.
  if (end < pixel_offset_ || end - pixel_offset_ < data_bytes) return fail(kFailedToFillWholeBuffer);
  return {};
}

Status BmpDecoder::read_rows(RowSink push_row) {
  require_invariant(reads_rows(), "BMP run-length data read as rows");
  Status read = check_pixel_data();
  // Bands are read only after the length check passes; the input is closed in either case.
  if (read) read = read_bands(push_row);
  input_.close();
  return read;
}

Status BmpDecoder::read_bands(RowSink push_row) {
  std::size_t stored = TRY(stored_row_bytes(size_.width, bit_count_));
  // A height of 0 gives 0 band rows, so the loop below never runs.
  std::uint32_t band_rows = std::min(kBandRows, size_.height);
  std::vector<std::uint8_t> band(TRY(to_size(TRY(size_mul(stored, band_rows)))));
  std::vector<std::uint8_t> out(std::size_t{size_.width} * channels());
  for (std::uint32_t top = 0; top < size_.height; top += band_rows) {
    std::uint32_t rows = std::min(band_rows, size_.height - top);
    // The band's rows in file order: from its top row down, or from its bottom row up.
    std::uint32_t first_stored = size_.top_down ? top : size_.height - top - rows;
    std::uint64_t band_start = pixel_offset_ + std::uint64_t{first_stored} * stored;
    TRY(input_.seek(SeekOrigin::Start, static_cast<std::int64_t>(band_start)));
    TRY(input_.read_exact(std::span(band).first(std::size_t{rows} * stored)));
    for (std::uint32_t r = 0; r < rows; ++r) {
      // In a bottom-up band, the last stored row is the topmost picture row, so the band is walked
      // backwards.
      std::uint32_t at = size_.top_down ? r : rows - 1 - r;
      unpack_row(std::span(band).subspan(std::size_t{at} * stored, stored), out);
      TRY(push_row(out));
    }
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
  // Run-length data never gets here, because read_rows requires reads_rows().
  invariant_failed("BMP rows of run-length data");
}

}  // namespace quib
