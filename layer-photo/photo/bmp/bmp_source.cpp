/*
 * Presents a BMP photo to a decoder as a file that always starts with a 14-byte file header.
 * read_bmp_headers pulls the raw headers from the stream, open builds a copy of file header plus
 * information header (making the file header up when the photo has none), and read and seek then
 * serve the shown file. One position counter is shared by both: offsets inside the copy read from
 * it, later ones read from the stream, moved by shift_.
 */
#include "layer-photo/photo/bmp/bmp_source.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "layer-photo/photo/headerless_dib.h"
#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint32_t kPresentedMaskHeader = 56;

void store_u32_le(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool has_masks(const BmpInfoHeader& header) {
  return header.size != kBmpCoreHeader && header.compression == kBmpBitFields;
}

// The pixel offset of a headerless DIB: after the file header to be made up, the
// information header, the masks after a 40-byte header and the palette.
std::uint64_t made_up_pixel_offset(const BmpInfoHeader& header) {
  // Entries are colors_used when a non-core header gives it, else 2^bit_count up to 8 bits, else
  // none: a 40-byte header at 8 bits with colors_used 0 gives 14 + 40 + 256 × 4 = 1078, a 12-byte
  // core header at 8 bits 14 + 12 + 256 × 3 = 794.
  std::uint64_t entries = 0;
  if (header.size != kBmpCoreHeader && header.colors_used != 0) {
    entries = header.colors_used;
  } else if (header.bit_count <= 8) {
    entries = std::uint64_t{1} << header.bit_count;
  }
  // Only a 40-byte header has its three 4-byte masks after it; a 16-bit bit-field image with one
  // gives 14 + 40 + 12 = 66.
  std::uint64_t masks = header.size == kBmpInfoHeader && has_masks(header) ? 12 : 0;
  std::uint64_t entry_size = header.size == kBmpCoreHeader ? 3 : 4;
  return kBmpFileHeaderSize + header.size + masks + entries * entry_size;
}

Status make_up_file_header(std::span<std::uint8_t> copy, const BmpInfoHeader& header, std::uint64_t photo_length) {
  std::uint64_t file_size = photo_length + kBmpFileHeaderSize;
  // The file-size field has 32 bits, so the photo plus the made-up header must fit in them.
  if (file_size > std::numeric_limits<std::uint32_t>::max()) return fail(kBmpFileSizeRange);
  std::uint64_t pixel_offset = made_up_pixel_offset(header);
  if (pixel_offset > file_size) return fail(kBmpPaletteOutsideFile);
  // Bytes 6 to 9 stay zero from the vector's construction.
  copy[0] = 'B';
  copy[1] = 'M';
  store_u32_le(&copy[2], static_cast<std::uint32_t>(file_size));
  store_u32_le(&copy[10], static_cast<std::uint32_t>(pixel_offset));
  return {};
}

}  // namespace

Result<BmpHeaderBytes> read_bmp_headers(ImageStream& stream) {
  BmpHeaderBytes headers;
  std::array<std::uint8_t, 4> start;
  TRY(stream.read_exact(start));
  if (start[0] == 'B' && start[1] == 'M') {
    auto& file_header = headers.file_header.emplace();
    std::copy(start.begin(), start.end(), file_header.begin());
    TRY(stream.read_exact(std::span(file_header).subspan(start.size())));
  } else {
    // Without "BM" the photo is a headerless DIB, so rewinding lets the same four bytes be read
    // again as the information header's size field.
    TRY(stream.seek_from_start(0));
  }
  std::array<std::uint8_t, 4> size_field;
  TRY(stream.read_exact(size_field));
  if (!is_headerless_dib(size_field)) return fail(kUnsupportedBmpInfoHeader);
  headers.info_header.assign(size_field.begin(), size_field.end());
  headers.info_header.resize(TRY(ByteReader(size_field).u32_le()));
  TRY(stream.read_exact(std::span(headers.info_header).subspan(size_field.size())));
  return headers;
}

Result<BmpSource> BmpSource::open(const BmpHeaderBytes& headers, ImageStream stream) {
  BmpInfoHeader header = TRY(parse_bmp_info_header(headers.info_header));
  std::vector<std::uint8_t> copy(kBmpFileHeaderSize);
  if (headers.file_header) {
    std::copy(headers.file_header->begin(), headers.file_header->end(), copy.begin());
  } else {
    TRY(make_up_file_header(copy, header, stream.len()));
  }
  copy.insert(copy.end(), headers.info_header.begin(), headers.info_header.end());
  // The size field is the copy's first four bytes after the file header.
  if (header.size >= kBmpV4Header && has_masks(header)) store_u32_le(&copy[kBmpFileHeaderSize], kPresentedMaskHeader);
  // Only a made-up file header moves photo offsets by 14; with the photo's own file header, shown
  // offsets equal photo offsets.
  std::uint64_t shift = headers.file_header ? 0 : kBmpFileHeaderSize;
  return BmpSource(std::move(copy), std::move(stream), shift);
}

Result<std::size_t> BmpSource::read(std::span<std::uint8_t> dest) {
  // A read inside the copy returns only the copy's bytes even when dest could take more; the next
  // call continues in the stream.
  if (position_ < header_copy_.size()) {
    std::size_t count = std::min<std::uint64_t>(dest.size(), header_copy_.size() - position_);
    std::memcpy(dest.data(), header_copy_.data() + position_, count);
    position_ += count;
    return count;
  }
  // Here position_ is at least the copy's size, which is at least shift_, so the subtraction can't
  // wrap.
  std::uint64_t photo_position = position_ - shift_;
  if (photo_position > stream_.len()) return fail(kImageOffsetOutsideFile);
  // Seeking on every read means the stream's own position never has to track position_.
  TRY(stream_.seek_from_start(photo_position));
  std::size_t count = TRY(stream_.read(dest));
  position_ += count;
  return count;
}

Result<std::uint64_t> BmpSource::seek(SeekOrigin origin, std::int64_t offset) {
  // 128 bits hold any unsigned base plus any signed offset without wrapping, so a target past
  // either end is caught below; the shown length itself is a valid target.
  __int128 base = origin == SeekOrigin::Start ? 0
                  : origin == SeekOrigin::End ? static_cast<__int128>(shown_length())
                                              : static_cast<__int128>(position_);
  __int128 target = base + offset;
  if (target < 0 || target > static_cast<__int128>(shown_length())) return fail(kBmpOffsetOutsideFile);
  position_ = static_cast<std::uint64_t>(target);
  return position_;
}

}  // namespace quib
