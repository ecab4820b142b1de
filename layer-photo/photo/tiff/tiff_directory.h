#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layer-photo/photo/ifd/ifd_reader.h"
#include "layer-core/base/result.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

inline constexpr char kInvalidTiffDirectory[] = "Invalid TIFF directory";

// A tag of a directory and the field type of its first entry.
struct TiffTagType {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
};

// The tags of a TIFF's first image directory that the importer judges itself, as the file
// holds them. Integer tags take the BYTE, SHORT, LONG and LONG8 types; a tag of another type,
// or whose value cannot be read, counts as absent, and the first of two equal tags counts.
struct TiffDirectory {
  // 0 when absent; a side beyond 32 bits saturates.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The next-directory offset is not 0.
  bool more_directories = false;
  std::optional<std::uint64_t> planar_configuration;
  // 0 for a value beyond 16 bits.
  std::uint16_t orientation = 1;
  // RATIONAL values only.
  std::optional<IfdRational> x_resolution;
  std::optional<IfdRational> y_resolution;
  // 0 for a value beyond 16 bits.
  std::uint16_t resolution_unit = 2;
  std::optional<std::vector<std::uint64_t>> sample_format;
  std::optional<std::vector<std::uint64_t>> extra_samples;
  std::optional<std::uint64_t> photometric;
  std::uint64_t samples_per_pixel = 1;
  std::vector<std::uint64_t> bits_per_sample{1};
  std::optional<std::uint64_t> ink_set;
  // Entries of the TileOffsets tag.
  std::optional<std::uint64_t> tile_offsets_count;
  // Bytes of the ICC profile tag's value.
  std::optional<std::uint64_t> icc_profile_length;
  // Every tag of the directory once, in the order of the first entries.
  std::vector<TiffTagType> tag_types;
};

// Reads the header and the first image directory of a classic or BigTIFF file whose first byte
// is at `start`, by absolute seeks; the reader's position afterwards is unspecified. Fails with
// an I/O text or "Invalid TIFF directory" when the header, the directory's entry count or its
// entries cannot be read; a next-directory offset that cannot be read counts as 0.
Result<TiffDirectory> read_tiff_directory(BufferedReader& input, std::uint64_t start);

}  // namespace quib
