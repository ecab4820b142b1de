/*
 * Checks the byte encoding of vector chunks from its primitives up. varint writes seven bits per
 * byte and zigzag maps signed values onto it. Coordinates are scaled to fixed point before being
 * written as zigzag deltas. Records are a kind, an id, a payload length and the payload, and field
 * lists are key, length and bytes. Path sets, element records, paints and whole chunks build on
 * these, and encoding a chunk also fills its encoded-length cell.
 */
#include "layer-core/package_resources/vector_chunk_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quib::vector_chunk_encoding_test {
namespace {

using Bytes = ByteBuffer;

SharedBytes shared(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

Bytes varint(std::uint64_t value) {
  Bytes out;
  write_varint(out, value);
  return out;
}

Bytes zigzag(std::int64_t value) {
  Bytes out;
  write_zigzag(out, value);
  return out;
}

// The low seven-bit group comes first, with the top bit marking that more follow. So 128 needs
// 0x80 then 0x01, and the uint64 maximum needs ten bytes. Zigzag interleaves signs (0, -1, 1
// become 0, 1, 2), so -64 fits in one byte as 127, and the int64 maximum differs from the minimum
// only in its lowest bit.
TEST(VectorRecordWriter, VarintAndZigzagBytes) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const Bytes all_ones = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  EXPECT_EQ(varint(0), Bytes{0x00});
  EXPECT_EQ(varint(127), Bytes{0x7F});
  EXPECT_EQ(varint(128), (Bytes{0x80, 0x01}));
  EXPECT_EQ(varint(std::numeric_limits<std::uint64_t>::max()), all_ones);
  EXPECT_EQ(zigzag(0), Bytes{0x00});
  EXPECT_EQ(zigzag(-1), Bytes{0x01});
  EXPECT_EQ(zigzag(1), Bytes{0x02});
  EXPECT_EQ(zigzag(-64), Bytes{0x7F});
  EXPECT_EQ(zigzag(kMin), all_ones);
  Bytes max_bytes = all_ones;
  max_bytes[0] = 0xFE;
  EXPECT_EQ(zigzag(kMax), max_bytes);
}

TEST(VectorRecordWriter, ScaledCoordinatesTruncateAndSaturate) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    float value;
    std::int64_t scaled;
  } cases[] = {
      {1.5f, 384},   {-0.25f, -64}, {0.001f, 0},   {-0.001f, 0},         {-1.999f, -511},
      {1e30f, kMax}, {-1e30f, kMin}, {NAN, 0},     {INFINITY, kMax},     {-INFINITY, kMin},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scaled_coordinate(c.value), c.scaled) << c.value;
}

// A record of kind 0 is a single zero byte: the id 9 and payload 0xAA are not written. The second
// record follows as kind 7, id 1, length 2 and its payload.
TEST(VectorRecordWriter, RecordsAndFieldListsSortedByKeyGroupKeepingAddedOrder) {
  Bytes record;
  write_record(record, 0, 9, Bytes{0xAA});
  write_record(record, 7, 1, Bytes{0xBB, 0xCC});
  EXPECT_EQ(record, (Bytes{0x00, 0x07, 0x01, 0x02, 0xBB, 0xCC}));
  // 33 and 32 share the group 1 and keep their added order; 64 sorts after both.
  const FieldList fields = {{64, {0x03}}, {33, {0x01}}, {32, {0x02}}};
  // Each field is key, length, bytes, so field 33 becomes 0x21 0x01 0x01.
  EXPECT_EQ(write_field_list(fields),
            (Bytes{0x21, 0x01, 0x01, 0x20, 0x01, 0x02, 0x40, 0x01, 0x03}));
}

// All points go in one block and point_count matches them. The death test below raises the count
// above the points held.
PathContour contour(std::vector<PathPoint> points) {
  PathContour result;
  result.point_count = points.size();
  result.blocks.push_back(std::move(points));
  return result;
}

// Each contour writes its point count and a flags byte, then each point writes a point byte and
// zigzag deltas of its scaled x and y. In "first point", 384 and -64 become 0x80 0x06 and 0x7F. A
// first handle that mirrors the second is left out, so only 256 and -128 (0x80 0x04, 0xFF 0x01)
// appear. Setting first_dx to 0 breaks the mirror and adds the first handle. Deltas continue
// across contours, so x = 2 after x = 1 is again 256.
TEST(VectorChunkEncoding, PathSetBytes) {
  const PathPoint plain{.x = 1.5f, .y = -0.25f};
  const PathPoint mirrored{
      .first_dx = -1, .first_dy = 0.5f, .second_dx = 1, .second_dy = -0.5f, .kind = 2};
  PathPoint unmirrored = mirrored;
  unmirrored.first_dx = 0;
  const struct {
    const char* name;
    PathSet paths;
    Bytes bytes;
  } cases[] = {
      {"no contours", {}, {0x00}},
      {"first point", {{contour({plain})}}, {0x01, 0x01, 0x00, 0x00, 0x80, 0x06, 0x7F}},
      {"mirrored first handle left out",
       {{contour({mirrored})}},
       {0x01, 0x01, 0x00, 0x09, 0x00, 0x00, 0x80, 0x04, 0xFF, 0x01}},
      {"first handle not mirrored",
       {{contour({unmirrored})}},
       {0x01, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x80, 0x02, 0x80, 0x04, 0xFF, 0x01}},
      {"deltas run across contours",
       {{contour({{.x = 1}}), contour({{.x = 2, .y = 1}})}},
       {0x02, 0x01, 0x00, 0x00, 0x80, 0x04, 0x00, 0x01, 0x00, 0x00, 0x80, 0x04, 0x80, 0x04}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encode_vector_paths(c.paths), c.bytes) << c.name;
}

// Points are split into blocks of kPathPointBlock, and the encoder must go on into the second
// block. The last four bytes are the point at x = 1: a point byte, 0x80 0x04 for the x delta of
// 256, and 0 for y.
TEST(VectorChunkEncoding, PointsBeyondTheFirstBlockAreRead) {
  PathContour long_contour;
  long_contour.point_count = kPathPointBlock + 1;
  long_contour.blocks.assign(1, std::vector<PathPoint>(kPathPointBlock));
  long_contour.blocks.push_back({{.x = 1}});
  const Bytes bytes = encode_vector_paths({{long_contour}});
  // Contour count, the count 257 as two bytes, flags, 256 zero points of three bytes each.
  const Bytes last_point(bytes.end() - 4, bytes.end());
  EXPECT_EQ(bytes.size(), 1 + 2 + 1 + kPathPointBlock * 3 + 4);
  EXPECT_EQ(last_point, (Bytes{0x00, 0x80, 0x04, 0x00}));
}

// A count above the points held stops the process with this message. The threadsafe style runs the
// death statement in a freshly started test process.
TEST(VectorChunkEncodingDeathTest, AContourShorterThanItsCountStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PathContour short_contour = contour({{}});
  short_contour.point_count = 2;
  EXPECT_DEATH(encode_vector_paths({{short_contour}}), "fewer points than its count");
}

const VectorPaint kPreservedPaint = PreservedRecord{.kind = 7, .id = 1, .payload = shared({0xAA})};
// Field 236 holding the preserved paint's record.
const Bytes kPaintField = {0xEC, 0x01, 0x04, 0x07, 0x01, 0x01, 0xAA};

// The defaults (width 1, modes 0, limit 4, no profile) are left out by the encoder, so "weighted
// at its defaults" holds only the paint field.
WeightedElement weighted(double width = 1, std::uint8_t first_mode = 0,
                         std::uint8_t second_mode = 0, double limit = 4,
                         std::shared_ptr<const std::vector<ProfileEntry>> profile = nullptr) {
  WeightedElement element;
  element.paint = kPreservedPaint;
  element.width = width;
  element.first_mode = first_mode;
  element.second_mode = second_mode;
  element.limit = limit;
  element.profile = std::move(profile);
  return element;
}

// Returns field 108 of a one-element item, which holds its element records. Empty bytes mean the
// field was absent.
Bytes element_bytes(VectorElement element) {
  AuthoredVectorItem item;
  item.elements = std::make_shared<const std::vector<VectorElement>>(1, std::move(element));
  for (const RecordField& field : encode_vector_item_fields(item))
    if (field.key == 108)
      return field.bytes;
  return {};
}

Bytes element_record(std::uint64_t kind, Bytes payload) {
  Bytes out;
  write_record(out, kind, 0, payload);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Plain elements are kind 32 and weighted ones kind 48, each with id 0. Width is scaled by 256 but
// written as a plain varint: 0.5 becomes 128 (0x80 0x01) under field 256 (0x80 0x02), while NaN
// and negative widths write 0. The limit is a little-endian float64, so 2.0 ends in 0x40.
TEST(VectorChunkEncoding, ElementRecords) {
  const auto profile = std::make_shared<const std::vector<ProfileEntry>>(std::vector<ProfileEntry>{
      {.position = 3, .a = 1, .b = 0.5f, .c = 0.5f}, {.position = 1, .a = 0.25f, .b = 0, .c = 1}});
  const struct {
    const char* name;
    VectorElement element;
    Bytes bytes;
  } cases[] = {
      {"plain with a carried field",
       PlainElement{kPreservedPaint, std::make_shared<const std::vector<PreservedField>>(
                                         1, PreservedField{250, shared({0x05})})},
       element_record(32, concat({kPaintField, {0xFA, 0x01, 0x01, 0x05}}))},
      {"weighted at its defaults", weighted(),
       element_record(48, kPaintField)},
      {"width 0.5", weighted(0.5),
       element_record(48, concat({kPaintField, {0x80, 0x02, 0x02, 0x80, 0x01}}))},
      {"width NaN", weighted(NAN),
       element_record(48, concat({kPaintField, {0x80, 0x02, 0x01, 0x00}}))},
      {"negative width", weighted(-3),
       element_record(48, concat({kPaintField, {0x80, 0x02, 0x01, 0x00}}))},
      {"modes and limit",
       weighted(1, 1, 5, 2),
       element_record(48, concat({kPaintField,
                                  {0xA0, 0x02, 0x01, 0x01, 0xC0, 0x02, 0x01, 0x02, 0xE0, 0x02,
                                   0x08, 0, 0, 0, 0, 0, 0, 0, 0x40}}))},
      // Entry 1: a = 1.0 and b = c give flags 6 and b alone; entry 2 goes back to position 1
      // (a wrapped delta), writes a, b and c.
      {"profile", weighted(1, 0, 0, 4, profile),
       element_record(48, concat({kPaintField,
                                  {0x80, 0x03, 0x19, 0x02, 0x03, 0x06, 0x00, 0x00, 0x00, 0x3F,
                                   0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00, 0x80,
                                   0x3E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F}}))},
      {"preserved", PreservedRecord{.kind = 9, .id = 2, .payload = shared({})},
       {0x09, 0x02, 0x00}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(element_bytes(c.element), c.bytes) << c.name;
}

// After the shared head, the first paint writes 0x01 0x01 and the second 0x00 0x00, then three
// float32 channels and alpha. The P3 color writes its linear_rgb (1, 0.5, 0) instead of its rgba.
// The second writes its rgba as given, ending with alpha 0.5.
TEST(VectorChunkEncoding, ColorPaintRecord) {
  const RgbColor linear_p3{.space = WorkingSpace::DisplayP3,
                           .rgba = {0.9f, 0.7f, 0.1f, 1},
                           .linear_rgb = std::array<float, 3>{1, 0.5f, 0}};
  RgbColor encoded_srgb;
  encoded_srgb.rgba = {1, 0.5f, 0, 0.5f};
  const Bytes head = {0x40, 0x00, 0x15, 0xA0, 0x03, 0x12};
  EXPECT_EQ(encode_vector_paint(ColorPaint{linear_p3, nullptr}),
            concat({head, {0x01, 0x01, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0x80,
                           0x3F}}));
  EXPECT_EQ(encode_vector_paint(ColorPaint{encoded_srgb, nullptr}),
            concat({head, {0x00, 0x00, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0,
                           0x3F}}));
}

std::shared_ptr<const std::vector<VectorItem>> items(std::vector<VectorItem> list) {
  return std::make_shared<const std::vector<VectorItem>>(std::move(list));
}

// The smallest authored item is kind 16, its id, length 3, and field 32 holding zero contours.
AuthoredVectorItem bare_item(std::uint64_t id) {
  AuthoredVectorItem item;
  item.id = id;
  item.paths = std::make_shared<const PathSet>();
  return item;
}

// A chunk is not copyable (its encoded length is a once-cell), so it is made in place.
std::unique_ptr<VectorChunk> chunk_of(std::vector<VectorItem> list) {
  auto chunk = std::make_unique<VectorChunk>();
  chunk->items = items(std::move(list));
  return chunk;
}

// flag_a becomes field 64 holding 1. In the named item, "ab" goes under field 163 and flag C under
// 195, before the parameter block under 449 (0xC1 0x03). That block is 57 bytes: a variant byte,
// five zero float64 common values and the fingerprint. The record length 72 is 3 + 5 + 4 + 60.
TEST(VectorChunkEncoding, ChunkBytes) {
  AuthoredVectorItem carried = bare_item(1);
  carried.flag_a = true;
  carried.preserved_fields = std::make_shared<const std::vector<PreservedField>>(
      1, PreservedField{40, shared({0xBB})});
  AuthoredVectorItem named = bare_item(2);
  named.name = SharedText("ab");
  named.flag_c = true;
  named.parameters = std::make_shared<const GeometryParameters>(
      GeometryParameters{.variant = GeometryParameters::None{}});
  // SHA-256 of 10 20 01 00 (the item kind and its path field), first 16 bytes.
  const Bytes fingerprint = {0x52, 0x90, 0xF5, 0x19, 0x15, 0x11, 0x72, 0x30,
                             0x24, 0x25, 0xAD, 0x45, 0x4E, 0xA1, 0x07, 0x92};
  AuthoredVectorItem unnamed = bare_item(3);
  unnamed.name = SharedText("");
  const struct {
    const char* name;
    std::vector<VectorItem> items;
    Bytes bytes;
  } cases[] = {
      {"no items", {}, {}},
      {"empty item", {EmptyVectorItem{}}, {0x00}},
      {"bare authored item", {bare_item(5)}, {0x10, 0x05, 0x03, 0x20, 0x01, 0x00}},
      {"empty name left out", {unnamed}, {0x10, 0x03, 0x03, 0x20, 0x01, 0x00}},
      {"preserved item", {PreservedRecord{.kind = 3, .id = 4, .payload = shared({0xCC})}},
       {0x03, 0x04, 0x01, 0xCC}},
      {"carried field 40 lands between fields 32 and 64",
       {carried},
       {0x10, 0x01, 0x09, 0x20, 0x01, 0x00, 0x28, 0x01, 0xBB, 0x40, 0x01, 0x01}},
      {"name, flag C and parameters in key order",
       {named},
       concat({{0x10, 0x02, 0x48, 0x20, 0x01, 0x00, 0xA3, 0x01, 0x02, 'a', 'b', 0xC3, 0x01, 0x01,
                0x01, 0xC1, 0x03, 0x39, 0x02},
               Bytes(40, 0x00), fingerprint})},
      {"items back to back", {EmptyVectorItem{}, bare_item(5)},
       {0x00, 0x10, 0x05, 0x03, 0x20, 0x01, 0x00}},
  };
  // Encoding must also fill the once-cell with the byte count, which is 0 for an empty chunk.
  for (const auto& c : cases) {
    const auto chunk = chunk_of(c.items);
    EXPECT_EQ(encode_vector_chunk(*chunk), c.bytes) << c.name;
    ASSERT_NE(chunk->encoded_length.get(), nullptr) << c.name;
    EXPECT_EQ(*chunk->encoded_length.get(), c.bytes.size()) << c.name;
  }
}

// Renaming leaves the fingerprint unchanged, while setting flag_b changes it. The block is the
// variant tag 0x04, the five common values, then count and value, all as float64, followed by the
// 16-byte fingerprint.
TEST(VectorChunkEncoding, ParameterBlockValuesAndFingerprintOfGeometryOnly) {
  AuthoredVectorItem item = bare_item(1);
  item.parameters = std::make_shared<const GeometryParameters>(GeometryParameters{
      .variant = GeometryParameters::CountAndValue{.count = 3, .value = -2},
      .common = {1, 0, 0, 0, 0.5}});
  AuthoredVectorItem renamed = item;
  renamed.name = SharedText("other");
  EXPECT_EQ(geometry_fingerprint(item), geometry_fingerprint(renamed));
  AuthoredVectorItem flagged = item;
  flagged.flag_b = true;
  EXPECT_NE(geometry_fingerprint(item), geometry_fingerprint(flagged));

  const Bytes bytes = encode_vector_chunk(*chunk_of({item}));
  // Record head (3), field 32 (3), field 449's key and length (3), then the block.
  ASSERT_EQ(bytes.size(), 3 + 3 + 3 + 1 + 7 * 8 + 16);
  const Bytes block(bytes.begin() + 9, bytes.end() - 16);
  Bytes expected = {0x04};
  for (double value : {1.0, 0.0, 0.0, 0.0, 0.5, 3.0, -2.0})
    write_f64(expected, value);
  EXPECT_EQ(block, expected);
}

// A length already in the cell wins: encoding still yields six bytes but leaves 99 in place.
TEST(VectorChunkEncoding, EncodedLengthKeepsTheFirstEncoding) {
  const auto chunk = chunk_of({bare_item(5)});
  chunk->encoded_length.set(99);
  EXPECT_EQ(encode_vector_chunk(*chunk).size(), 6u);
  EXPECT_EQ(*chunk->encoded_length.get(), 99u);
}

}  // namespace
}  // namespace quib::vector_chunk_encoding_test
