#include "layer-photo/photo/tiff/tiff_tag_definitions.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// What the library takes at once for n definitions: the n definitions themselves, and its
// table of pointers to every definition, the n and those it holds already (a few hundred of
// its own). Both reckoned high.
constexpr std::uint64_t kDefinitionBytes = 64;
constexpr std::uint64_t kOwnDefinitions = 1024;
constexpr std::uint64_t kPointerBytes = sizeof(void*);

bool definitions_fit(std::uint64_t count, std::uint64_t single_allocation) {
  std::uint64_t definitions = saturating_mul(count, kDefinitionBytes);
  std::uint64_t table = saturating_mul(saturating_add(count, kOwnDefinitions), kPointerBytes);
  return std::max(definitions, table) <= single_allocation;
}

// The directory being opened on this thread, whose tags the library is given.
thread_local TiffTagDefinitions* opening = nullptr;
TIFFExtendProc earlier_extender = nullptr;

// The library calls it when it starts reading a directory, its own definitions set.
void define_opening_tags(TIFF* handle) {
  if (earlier_extender) earlier_extender(handle);
  if (opening) opening->define_unknown(handle);
}

// A type number beyond the library's types is no value of its enumeration; the library reads
// a tag of such a type as it reads one of no type.
TIFFDataType library_type(std::uint16_t type) {
  return type <= TIFF_IFD8 ? static_cast<TIFFDataType>(type) : TIFF_NOTYPE;
}

void install_extender() {
  static const bool installed = [] {
    earlier_extender = TIFFSetTagExtender(define_opening_tags);
    return true;
  }();
  (void)installed;
}

}  // namespace

TiffTagDefinitions::TiffTagDefinitions(std::span<const TiffTagType> tags, std::uint64_t single_allocation)
    : tags_(tags.begin(), tags.end()), single_allocation_(single_allocation) {}

void TiffTagDefinitions::define_unknown(TIFF* handle) {
  std::vector<TiffTagType> unknown;
  for (TiffTagType tag : tags_)
    if (!tiff_compression_tag(tag.tag) && !TIFFFindField(handle, tag.tag, TIFF_ANY)) unknown.push_back(tag);
  if (unknown.empty() || !definitions_fit(unknown.size(), single_allocation_)) return;
  std::vector<TIFFFieldInfo> definitions;
  for (TiffTagType tag : unknown) {
    std::array<char, 16>& name = names_.emplace_back();
    std::snprintf(name.data(), name.size(), "Tag %d", int{tag.tag});
    definitions.push_back({.field_tag = tag.tag,
                           .field_readcount = TIFF_VARIABLE2,
                           .field_writecount = TIFF_VARIABLE2,
                           .field_type = library_type(tag.type),
                           .field_bit = FIELD_CUSTOM,
                           .field_oktochange = 1,
                           .field_passcount = 1,
                           .field_name = name.data()});
  }
  TIFFMergeFieldInfo(handle, definitions.data(), static_cast<std::uint32_t>(definitions.size()));
}

TiffTagDefinitionScope::TiffTagDefinitionScope(TiffTagDefinitions& definitions) {
  install_extender();
  opening = &definitions;
}

TiffTagDefinitionScope::~TiffTagDefinitionScope() { opening = nullptr; }

bool tiff_compression_tag(std::uint16_t tag) {
  switch (tag) {
    case TIFFTAG_GROUP3OPTIONS:
    case TIFFTAG_GROUP4OPTIONS:
    case TIFFTAG_PREDICTOR:
    case TIFFTAG_BADFAXLINES:
    case TIFFTAG_CLEANFAXDATA:
    case TIFFTAG_CONSECUTIVEBADFAXLINES:
    case TIFFTAG_JPEGTABLES:
    case TIFFTAG_JPEGPROC:
    case TIFFTAG_JPEGIFOFFSET:
    case TIFFTAG_JPEGIFBYTECOUNT:
    case TIFFTAG_JPEGRESTARTINTERVAL:
    case TIFFTAG_JPEGQTABLES:
    case TIFFTAG_JPEGDCTABLES:
    case TIFFTAG_JPEGACTABLES:
    case TIFFTAG_LERC_PARAMETERS: return true;
    default: return false;
  }
}

}  // namespace quib
