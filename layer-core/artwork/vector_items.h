#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/once_cell.h"
#include "layer-core/base/shared_bytes.h"
#include "layer-core/color/rgb_color.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/raster/raster_content.h"
#include "layer-core/raster_storage/resource_integrity.h"

namespace quib {

// A field of an earlier encoding whose key this program does not interpret, carried as is.
struct PreservedField {
  std::uint64_t key = 0;
  SharedBytes bytes;
};

using PreservedFields = std::shared_ptr<const std::vector<PreservedField>>;

// A record of an earlier encoding this program does not interpret, carried as is.
struct PreservedRecord {
  std::uint64_t kind = 0;
  std::uint64_t id = 0;
  SharedBytes payload;
};

// A path point with its two handles, both offsets from the point.
struct PathPoint {
  float x = 0;
  float y = 0;
  float first_dx = 0;
  float first_dy = 0;
  float second_dx = 0;
  float second_dy = 0;
  std::uint8_t kind = 0;

  bool operator==(const PathPoint&) const = default;
};

inline constexpr std::size_t kPathPointBlock = 256;

// A contour's points in blocks of 256: point i is entry i mod 256 of block i / 256, and
// every block but the last is full.
struct PathContour {
  std::vector<std::vector<PathPoint>> blocks;
  std::uint64_t point_count = 0;
  std::uint8_t contour_flags = 0;

  bool operator==(const PathContour&) const = default;
};

struct PathSet {
  std::vector<PathContour> contours;
  // The total number of points, a capacity hint.
  std::uint64_t point_capacity = 0;

  bool operator==(const PathSet&) const = default;
};

// A colour paint with the fields of an earlier encoding it carried.
struct ColorPaint {
  RgbColor color;
  PreservedFields preserved_fields;
};

using VectorPaint = std::variant<ColorPaint, PreservedRecord>;

struct ProfileEntry {
  std::uint32_t position = 0;
  float a = 0;
  float b = 0;
  float c = 0;

  bool operator==(const ProfileEntry&) const = default;
};

struct PlainElement {
  VectorPaint paint;
  PreservedFields preserved_fields;
};

struct WeightedElement {
  VectorPaint paint;
  double width = 1;
  std::uint8_t first_mode = 0;
  std::uint8_t second_mode = 0;
  double limit = 4;
  std::shared_ptr<const std::vector<ProfileEntry>> profile;
  PreservedFields preserved_fields;
};

using VectorElement = std::variant<PlainElement, WeightedElement, PreservedRecord>;

// Geometry parameters: a variant (tag 1 to 4 when written) with its values, and five common
// values.
struct GeometryParameters {
  struct Four {
    std::array<double, 4> values{};
    bool operator==(const Four&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  struct Count {
    std::uint32_t count = 0;
    bool operator==(const Count&) const = default;
  };
  struct CountAndValue {
    std::uint32_t count = 0;
    double value = 0;
    bool operator==(const CountAndValue&) const = default;
  };

  std::variant<Four, None, Count, CountAndValue> variant;
  std::array<double, 5> common{};

  bool operator==(const GeometryParameters&) const = default;
};

struct AuthoredVectorItem {
  std::uint64_t id = 0;
  std::optional<SharedText> name;
  std::shared_ptr<const PathSet> paths;
  std::shared_ptr<const std::vector<VectorElement>> elements;
  std::shared_ptr<const GeometryParameters> parameters;
  bool flag_a = false;
  bool flag_b = false;
  bool flag_c = false;
  PreservedFields preserved_fields;
};

struct EmptyVectorItem {};

using VectorItem = std::variant<AuthoredVectorItem, PreservedRecord, EmptyVectorItem>;

// What a chunk's check needs to know of its items, made when the chunk is decoded or built.
struct VectorChunkSummary {
  // The chunk opens a container of a type the model does not know, at `unknown_depth`
  // relative to the chunk's start.
  bool opens_unknown = false;
  std::int64_t unknown_depth = 0;
  // Begin markers minus end markers.
  std::int64_t depth_change = 0;
  // The lowest depth reached inside the chunk, relative to its start (0 or below).
  std::int64_t lowest_depth = 0;
  std::uint64_t item_count = 0;
  // One entry per item: the item's id, then a value of the chunk's own.
  std::vector<std::array<std::uint64_t, 2>> item_identities;
  std::optional<std::string> decode_error;

  bool operator==(const VectorChunkSummary&) const = default;
};

// A run of vector items; immutable and shared. Its encoded length is set by the first
// encoding and kept; its stored form and integrity values are filled at most once by the
// package writer.
struct VectorChunk {
  // The identity of the chunk's "quib.vector-items/1" resource.
  AuthoredIdentity identity;
  std::shared_ptr<const std::vector<VectorItem>> items;
  VectorChunkSummary summary;
  // The number the chunk's next new item would receive.
  std::uint64_t next_item = 0;
  OnceCell<std::uint64_t> encoded_length;
  OnceCell<ContentStoredForm> stored_form;
  ResourceIntegrity integrity;
};

// Equal items, field by field: floats by value, shared lists and bytes by their contents.
bool vector_chunk_eq(const VectorChunk& a, const VectorChunk& b);

}  // namespace quib
