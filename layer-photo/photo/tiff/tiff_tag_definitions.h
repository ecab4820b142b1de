#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "layer-photo/photo/tiff/tiff_directory.h"

// The TIFF library's handle (its TIFF).
struct tiff;

namespace quib {

// The TIFF library defines a tag it has no definition of when it first meets it in a directory,
// and sorts its whole table of definitions again each time, so that a directory of n unknown
// tags costs it n sorts of up to n definitions. These are the same definitions, each a
// variable count of values of the type of the tag's first entry named "Tag <number>", given to
// the library all at once when it starts reading the directory: one sort.
class TiffTagDefinitions {
 public:
  // The directory's tags, each once with the type of its first entry; `single_allocation` is
  // the most the library may take at once.
  TiffTagDefinitions(std::span<const TiffTagType> tags, std::uint64_t single_allocation);

  // Defines in the library's handle the tags it knows no definition of and that no
  // compression defines, unless the definitions would take more than the single allocation
  // allows: the library then defines them itself, one by one, as before.
  void define_unknown(tiff* handle);

 private:
  std::vector<TiffTagType> tags_;
  std::uint64_t single_allocation_;
  // The library keeps the names it is given; they stay where they are while the
  // definitions live.
  std::deque<std::array<char, 16>> names_;
};

// While a scope lives, a directory the library starts reading on this thread is first given
// the definitions.
class TiffTagDefinitionScope {
 public:
  explicit TiffTagDefinitionScope(TiffTagDefinitions& definitions);
  ~TiffTagDefinitionScope();

  TiffTagDefinitionScope(const TiffTagDefinitionScope&) = delete;
  TiffTagDefinitionScope& operator=(const TiffTagDefinitionScope&) = delete;
};

// The tags the library defines only once a directory's compression is set, for the
// compression that uses them (CCITT fax, JPEG, old-style JPEG, the predictor, LERC): they are
// left to the library, so that they keep the compression's definitions.
bool tiff_compression_tag(std::uint16_t tag);

}  // namespace quib
