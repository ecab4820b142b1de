/*
 * Serialises chunks of vector items into record bytes. Each authored item becomes a kAuthoredItem
 * record whose payload is a field list: its geometry fields from encode_vector_item_fields, an
 * optional parameter block, name and flag C, and any preserved fields. Preserved records are
 * re-emitted as held, and any other item becomes a lone 0x00 byte. Paths are written as
 * delta-coded scaled points in zigzag varints, while elements and paints are nested records.
 * geometry_fingerprint hashes only the geometry fields, and the parameter block embeds that
 * fingerprint.
 */
#include "layer-core/package_resources/vector_chunk_encoding.h"

#include <bit>
#include <cmath>
#include <limits>

#include "layer-core/base/invariant.h"
#include "layer-core/base/sha256.h"

namespace quib {
namespace {

// Record kinds written by this file. kAuthoredItem is also the first byte that
// geometry_fingerprint hashes.
enum RecordKind : std::uint64_t {
  kAuthoredItem = 16,
  kPlainElement = 32,
  kWeightedElement = 48,
  kColorPaint = 64,
};

// write_field_list orders fields only by key >> 5, so 108 (group 3) lands between 64 (group 2) and
// 128 (group 4), and the low five bits never affect order.
enum FieldKey : std::uint64_t {
  kPathsField = 32,
  kFlagAField = 64,
  kElementsField = 108,
  kFlagBField = 128,
  kNameField = 163,
  kFlagCField = 195,
  kPaintField = 236,
  kWidthField = 256,
  kFirstModeField = 288,
  kSecondModeField = 320,
  kLimitField = 352,
  kProfileField = 384,
  kColorField = 416,
  kParametersField = 449,
};

// For points of this kind the first handle defaults to the negated second handle, so a mirrored
// first handle costs no bytes.
constexpr std::uint8_t kMirroredHandleKind = 2;

// The one-byte payload of every flag field that is set; flags that are not set are left out
// entirely.
const ByteBuffer kSetFlag = {0x01};

struct ScaledPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

ScaledPoint scaled(float x, float y) { return {scaled_coordinate(x), scaled_coordinate(y)}; }

// Subtracting in unsigned arithmetic wraps instead of overflowing a signed value. For example,
// INT64_MAX minus INT64_MIN gives -1.
std::int64_t wrapping_difference(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Negating INT64_MIN this way gives INT64_MIN back.
std::int64_t wrapping_negation(std::int64_t a) { return wrapping_difference(0, a); }

void write_point(ByteBuffer& out, const PathPoint& point, ScaledPoint& previous) {
  const ScaledPoint position = scaled(point.x, point.y);
  const ScaledPoint first = scaled(point.first_dx, point.first_dy);
  const ScaledPoint second = scaled(point.second_dx, point.second_dy);
  // This is the first handle a reader can derive without it being written: the negated second
  // handle for mirrored points, zero for all others.
  const ScaledPoint expected = point.kind == kMirroredHandleKind
                                   ? ScaledPoint{wrapping_negation(second.x),
                                                 wrapping_negation(second.y)}
                                   : ScaledPoint{};
  const bool first_written = first.x != expected.x || first.y != expected.y;
  const bool second_written = second.x != 0 || second.y != 0;
  // The header byte is kind * 4, plus 2 when the first handle is written, plus 1 when the second
  // is. A mirrored point (kind 2) whose non-zero second handle is exactly opposite the first gives
  // 8 + 0 + 1 = 9.
  out.push_back(static_cast<std::uint8_t>(point.kind * 4 + (first_written ? 2 : 0) +
                                          (second_written ? 1 : 0)));
  // The position is written as a delta from the previous point, while handles are written as
  // absolute values.
  write_zigzag(out, wrapping_difference(position.x, previous.x));
  write_zigzag(out, wrapping_difference(position.y, previous.y));
  for (const auto& [written, handle] :
       {std::pair{first_written, first}, std::pair{second_written, second}}) {
    if (!written)
      continue;
    write_zigzag(out, handle.x);
    write_zigzag(out, handle.y);
  }
  // The next point's delta, even one in the next contour, is taken from this position.
  previous = position;
}

void write_contour(ByteBuffer& out, const PathContour& contour, ScaledPoint& previous) {
  // A contour is its point count, one flags byte, then the points. Points are held in blocks of
  // kPathPointBlock, so an index splits into a block number and an entry within that block.
  write_varint(out, contour.point_count);
  out.push_back(contour.contour_flags);
  for (std::uint64_t index = 0; index < contour.point_count; ++index) {
    const std::uint64_t block = index / kPathPointBlock;
    const std::uint64_t entry = index % kPathPointBlock;
    // A count larger than the blocks hold stops here instead of reading past them.
    require_invariant(block < contour.blocks.size() && entry < contour.blocks[block].size(),
                      "A path contour holds fewer points than its count");
    write_point(out, contour.blocks[block][entry], previous);
  }
}

// Called only for non-zero modes, so the written byte is 1 for mode 1 and 2 for every other mode.
std::uint8_t mode_byte(std::uint8_t mode) { return mode == 1 ? 1 : 2; }

// Width in 1/256 units, halves away from zero; negative and NaN widths give 0.
std::uint64_t width_units(double width) {
  // For example, 1.5 gives round(384.0) = 384, and 0.001 gives round(0.256) = 0. A NaN result
  // fails the units > 0 test below.
  const double units = std::round(width * 256.0);
  if (!(units > 0))
    return 0;
  // Values of 2^64 or more saturate, because converting them to uint64 would not be defined.
  if (units >= 18446744073709551616.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(units);
}

ByteBuffer encode_profile(const std::vector<ProfileEntry>& profile) {
  ByteBuffer out;
  // The entry count comes first. Each position is written as its difference from the previous one,
  // starting at 0, so positions 10 and 25 are written as 10 and 15.
  write_varint(out, profile.size());
  std::uint32_t previous = 0;
  for (const ProfileEntry& entry : profile) {
    write_varint(out, static_cast<std::uint32_t>(entry.position - previous));
    previous = entry.position;
    const auto a = std::bit_cast<std::uint32_t>(entry.a);
    // Tests compare bits: flag 2 when a is exactly 1.0f, flag 1 when a's bits are all zero (so
    // -0.0 does not count), and flag 4 when b and c have identical bits. a is then left out when 1
    // or 0, and c when it equals b.
    const bool a_is_one = a == std::bit_cast<std::uint32_t>(1.0f);
    const bool a_is_zero = a == 0;
    const bool c_as_b =
        std::bit_cast<std::uint32_t>(entry.b) == std::bit_cast<std::uint32_t>(entry.c);
    out.push_back(static_cast<std::uint8_t>((a_is_one ? 2 : 0) + (a_is_zero ? 1 : 0) +
                                            (c_as_b ? 4 : 0)));
    if (!a_is_one && !a_is_zero)
      write_f32(out, entry.a);
    write_f32(out, entry.b);
    if (!c_as_b)
      write_f32(out, entry.c);
  }
  return out;
}

FieldList weighted_element_fields(const WeightedElement& element) {
  FieldList fields;
  fields.push_back({kPaintField, encode_vector_paint(element.paint)});
  // Width, the modes, the limit and the profile are written only when they differ from 1.0, 0, 0,
  // 4.0 and absent. Under the negated comparison a NaN width or limit is written.
  if (!(element.width == 1.0)) {
    ByteBuffer width;
    write_varint(width, width_units(element.width));
    fields.push_back({kWidthField, std::move(width)});
  }
  if (element.first_mode != 0)
    fields.push_back({kFirstModeField, {mode_byte(element.first_mode)}});
  if (element.second_mode != 0)
    fields.push_back({kSecondModeField, {mode_byte(element.second_mode)}});
  if (!(element.limit == 4.0)) {
    ByteBuffer limit;
    write_f64(limit, element.limit);
    fields.push_back({kLimitField, std::move(limit)});
  }
  if (element.profile)
    fields.push_back({kProfileField, encode_profile(*element.profile)});
  append_preserved_fields(fields, element.preserved_fields);
  return fields;
}

void write_element(ByteBuffer& out, const VectorElement& element) {
  // A plain element is its paint field plus preserved fields, as kPlainElement with id 0. A
  // weighted element gets the optional fields above. Any other element is a preserved record
  // written out as it is held.
  if (const auto* plain = std::get_if<PlainElement>(&element)) {
    FieldList fields;
    fields.push_back({kPaintField, encode_vector_paint(plain->paint)});
    append_preserved_fields(fields, plain->preserved_fields);
    write_record(out, kPlainElement, 0, write_field_list(std::move(fields)));
  } else if (const auto* weighted = std::get_if<WeightedElement>(&element)) {
    write_record(out, kWeightedElement, 0, write_field_list(weighted_element_fields(*weighted)));
  } else {
    write_preserved_record(out, std::get<PreservedRecord>(element));
  }
}

ByteBuffer color_bytes(const RgbColor& color) {
  ByteBuffer out;
  // The layout is a space byte, a flag byte for whether linear RGB is present, three f32 channels
  // taken from linear_rgb when present and from rgba otherwise, then alpha from rgba[3]: 18 bytes
  // in all.
  out.push_back(static_cast<std::uint8_t>(color.space));
  out.push_back(color.linear_rgb ? 1 : 0);
  for (std::size_t channel = 0; channel < 3; ++channel)
    write_f32(out, color.linear_rgb ? (*color.linear_rgb)[channel] : color.rgba[channel]);
  write_f32(out, color.rgba[3]);
  return out;
}

// A parameter set's tag together with the values specific to its variant.
struct ParameterValues {
  std::uint8_t tag = 0;
  std::vector<double> values;
};

ParameterValues parameter_values(const GeometryParameters& parameters) {
  using P = GeometryParameters;
  return std::visit(
      [](const auto& variant) -> ParameterValues {
        using V = std::decay_t<decltype(variant)>;
        // Tag 1 is Four with its values, 2 is None, 3 is Count with its count as a double, and 4
        // is any other variant with its count and value.
        if constexpr (std::is_same_v<V, P::Four>)
          return {1, {variant.values.begin(), variant.values.end()}};
        else if constexpr (std::is_same_v<V, P::None>)
          return {2, {}};
        else if constexpr (std::is_same_v<V, P::Count>)
          return {3, {static_cast<double>(variant.count)}};
        else
          return {4, {static_cast<double>(variant.count), variant.value}};
      },
      parameters.variant);
}

ByteBuffer parameter_block(const AuthoredVectorItem& item) {
  const ParameterValues variant = parameter_values(*item.parameters);
  // The block is the tag byte, the common values, then the variant values, all as f64, and finally
  // the 16-byte geometry fingerprint. The caller makes sure parameters are present.
  ByteBuffer out{variant.tag};
  for (double value : item.parameters->common)
    write_f64(out, value);
  for (double value : variant.values)
    write_f64(out, value);
  // The fingerprint comes from the item's geometry fields, so the block changes whenever the
  // geometry does.
  const auto fingerprint = geometry_fingerprint(item);
  out.insert(out.end(), fingerprint.begin(), fingerprint.end());
  return out;
}

void write_authored_item(ByteBuffer& out, const AuthoredVectorItem& item) {
  FieldList fields = encode_vector_item_fields(item);
  if (item.parameters)
    fields.push_back({kParametersField, parameter_block(item)});
  // An empty name is treated like an absent one and writes no field.
  if (item.name && !item.name->empty()) {
    const std::string_view name = item.name->view();
    fields.push_back({kNameField, ByteBuffer(name.begin(), name.end())});
  }
  if (item.flag_c)
    fields.push_back({kFlagCField, kSetFlag});
  append_preserved_fields(fields, item.preserved_fields);
  // Fields added after the geometry are still placed by their key group, since write_field_list
  // sorts them. The record carries the item's id.
  write_record(out, kAuthoredItem, item.id, write_field_list(std::move(fields)));
}

}  // namespace

ByteBuffer encode_vector_paths(const PathSet& paths) {
  ByteBuffer out;
  // The reservation is only a capacity hint of 9 bytes per point plus 4; the buffer grows if more
  // is needed.
  out.reserve(paths.point_capacity * 9 + 4);
  write_varint(out, paths.contours.size());
  // One previous point serves the whole set. The first point is a delta from (0, 0), and each
  // contour's first point is a delta from the previous contour's last point.
  ScaledPoint previous;
  for (const PathContour& contour : paths.contours)
    write_contour(out, contour, previous);
  return out;
}

ByteBuffer encode_vector_paint(const VectorPaint& paint) {
  ByteBuffer out;
  if (const auto* color = std::get_if<ColorPaint>(&paint)) {
    FieldList fields;
    fields.push_back({kColorField, color_bytes(color->color)});
    append_preserved_fields(fields, color->preserved_fields);
    write_record(out, kColorPaint, 0, write_field_list(std::move(fields)));
  } else {
    write_preserved_record(out, std::get<PreservedRecord>(paint));
  }
  return out;
}

FieldList encode_vector_item_fields(const AuthoredVectorItem& item) {
  FieldList fields;
  // The paths field is always present; missing paths encode as an empty set, which writes only the
  // zero contour count.
  fields.push_back({kPathsField, item.paths ? encode_vector_paths(*item.paths)
                                            : encode_vector_paths(PathSet{})});
  if (item.flag_a)
    fields.push_back({kFlagAField, kSetFlag});
  // The elements field is left out when the elements are absent or empty.
  if (item.elements && !item.elements->empty()) {
    ByteBuffer elements;
    for (const VectorElement& element : *item.elements)
      write_element(elements, element);
    fields.push_back({kElementsField, std::move(elements)});
  }
  if (item.flag_b)
    fields.push_back({kFlagBField, kSetFlag});
  return fields;
}

std::array<std::uint8_t, 16> geometry_fingerprint(const AuthoredVectorItem& item) {
  Sha256 hash;
  // The hash starts with the kind byte 0x10 (kAuthoredItem) and then the geometry field list.
  const std::uint8_t item_kind = kAuthoredItem;
  hash.update(std::span(&item_kind, 1));
  hash.update(write_field_list(encode_vector_item_fields(item)));
  const Sha256Digest digest = hash.finish();
  std::array<std::uint8_t, 16> fingerprint{};
  // Only the first 16 bytes of the 32-byte digest are kept.
  std::copy_n(digest.begin(), fingerprint.size(), fingerprint.begin());
  return fingerprint;
}

ByteBuffer encode_vector_chunk(const VectorChunk& chunk) {
  ByteBuffer out;
  if (chunk.items) {
    for (const VectorItem& item : *chunk.items) {
      // Items are written in order. An item that is neither authored nor preserved becomes a
      // single 0x00 byte, which is what a kind-0 record would also be.
      if (const auto* authored = std::get_if<AuthoredVectorItem>(&item))
        write_authored_item(out, *authored);
      else if (const auto* preserved = std::get_if<PreservedRecord>(&item))
        write_preserved_record(out, *preserved);
      else
        out.push_back(0x00);
    }
  }
  // try_set records the length only on the chunk's first encoding, even though the chunk is const
  // here.
  chunk.encoded_length.try_set(out.size());
  return out;
}

}  // namespace quib
