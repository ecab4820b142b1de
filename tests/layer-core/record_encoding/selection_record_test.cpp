/*
 * Tests the selection record encoder on three fronts: the descriptor check, which looks only at
 * shape and sizes; the JSON written for contour and pixel-coverage selections; and how coverage
 * chunks become package resources. Small builders make contour lists and coverages that are either
 * zero-filled or set to 1 inside their bounds. Each encode runs against a fresh inventory of one
 * of two kinds. The package kind runs the full sample check, and the transfer kind does not. The
 * coverage tests also check that encoding the same coverage again reuses its registration, and
 * that a clash with an existing identity comes back as the encode's error.
 */
#include "layer-core/record_encoding/selection_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/resource_registration.h"
#include "layer-core/record_encoding/selection_coverage_record.h"
#include "tests/support/case_row.h"

namespace quib::selection_record_test {
namespace {

// Serialises a value with the package writer so that expectations can be written as JSON text;
// keys come out in sorted order, as every expected string shows.
std::string text_of(const PackageJson& value) {
  std::vector<std::uint8_t> text = write_package_json(value);
  return std::string(text.begin(), text.end());
}

CoverageShape coverage_of(std::uint32_t width, std::uint32_t height, CoverageBounds bounds,
                          CoverageDepth depth, std::size_t words) {
  // Every sample is zero and the word count is taken as given, so a case can hand in too few or
  // too many words for the descriptor check to catch.
  auto samples = std::make_shared<const std::vector<std::uint32_t>>(words, 0u);
  return std::make_shared<const SelectionCoverage>(samples, width, height, bounds, depth);
}

// Wraps each point list as a shared immutable contour; the points are moved, so the argument is
// left holding emptied vectors.
Contours contours_of(std::vector<std::vector<ContourPoint>> shapes) {
  auto list = std::make_shared<std::vector<Contour>>();
  for (auto& points : shapes)
    list->push_back(std::make_shared<const std::vector<ContourPoint>>(std::move(points)));
  return list;
}

// Puts a non-finite point into an otherwise well-formed contour.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr auto U4 = CoverageDepth::U4;
constexpr auto U8 = CoverageDepth::U8;
// Three points are accepted by the checks, while a two-point contour is refused.
const std::vector<ContourPoint> kTriangle{{0, 0}, {4, 0}, {0, 4}};

// Bounds are {x0, y0, x1, y1}. x1 may equal the width but not exceed it, and likewise y1 and the
// height. An end before its start is refused, while a zero-area box inside the raster, such as {3,
// 1, 3, 1}, passes. A width of 131072 at 4 bits (16384 words) passes, and 131073 does not.
TEST(SelectionRecord, DescriptorChecks) {
  struct Case {
    Selection selection;
    const char* error;
  } cases[] = {
      {{contours_of({kTriangle}), {}}, nullptr},
      {{contours_of({}), {}}, nullptr},
      {{contours_of({{{0, 0}, {1, 1}}}), {}}, "Invalid selection contour"},
      {{contours_of({kTriangle, {{0, 0}, {kNaN, 1}, {2, 2}}}), {}}, "Invalid selection contour"},
      // The transform is looked at before the shape.
      {{contours_of({{{0, 0}}}), Affine{0, 0, 0, 0, 0, 0}}, "Invalid selection transform"},
      {{coverage_of(9, 2, {}, U4, 3), Affine{0, 0, 0, 0, 0, 0}}, "Invalid selection transform"},
      // Width 9 at 4 bits is 2 words per row.
      {{coverage_of(9, 2, {0, 0, 9, 2}, U4, 4), {}}, nullptr},
      {{coverage_of(9, 2, {0, 0, 9, 2}, U4, 3), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 0, 9, 2}, U4, 5), {}}, "Invalid selection descriptor"},
      // Width 9 at 8 bits is 3 words per row.
      {{coverage_of(9, 2, {0, 0, 9, 2}, U8, 6), {}}, nullptr},
      {{coverage_of(9, 2, {0, 0, 9, 2}, U8, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 0, 10, 2}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 0, 9, 3}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {5, 0, 4, 2}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 2, 9, 1}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {3, 1, 3, 1}, U4, 4), {}}, nullptr},
      {{coverage_of(0, 2, {}, U4, 0), {}}, "Invalid selection descriptor"},
      {{coverage_of(1, 0, {}, U4, 0), {}}, "Invalid selection descriptor"},
      {{coverage_of(131072, 1, {}, U4, 16384), {}}, nullptr},
      {{coverage_of(131073, 1, {}, U4, 16385), {}}, "Invalid selection descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    Status status = validate_selection_descriptor(c.selection);
    // A null error marks a case that must pass; otherwise the status must fail with exactly that
    // message.
    if (c.error) {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), c.error);
    } else {
      EXPECT_TRUE(status) << status.error();
    }
  }
}

// 0xFFFFFFFF puts 15 in every 4-bit sample. The descriptor check never reads that value, but the
// full check refuses it.
TEST(SelectionRecord, DescriptorLeavesSampleValuesToTheFullCheck) {
  auto samples = std::make_shared<const std::vector<std::uint32_t>>(2, 0xFFFFFFFFu);
  Selection selection{
      std::make_shared<const SelectionCoverage>(samples, 8, 2, CoverageBounds{0, 0, 8, 2}, U4), {}};
  EXPECT_TRUE(validate_selection_descriptor(selection));
  EXPECT_FALSE(check_selection(selection));
}

// The chunk index is written as given. extent is the full raster and bounds the covered box. At 8
// bits, 100 wide is 25 words a row, so 50 rows need 1250 words.
TEST(SelectionRecord, CoverageDataNamesItsChunk) {
  CoverageShape coverage = coverage_of(100, 50, {0, 0, 100, 50}, U8, 50 * 25);
  EXPECT_EQ(text_of(selection_coverage_data(*coverage, 3)),
            R"({"bounds":[0,0,100,50],"chunk":3,"depth":"u8","extent":[100,50]})");
  coverage = coverage_of(9, 2, {1, 0, 7, 2}, U4, 4);
  EXPECT_EQ(text_of(selection_coverage_data(*coverage, 0)),
            R"({"bounds":[1,0,7,2],"chunk":0,"depth":"u4","extent":[9,2]})");
}

// A coverage whose samples are all 1 inside the bounds, so that it passes the full check.
CoverageShape filled_coverage(std::uint32_t width, std::uint32_t height, CoverageBounds bounds,
                              CoverageDepth depth) {
  // Worked example at U4 with x = 9: a word holds 32 / 4 = 8 samples, so the sample lands in word
  // column 1 at shift (9 % 8) * 4 = 4. Each sample inside the bounds is set to 1, and everything
  // else, row padding included, stays 0.
  const std::uint32_t bits = depth == U4 ? 4 : 8;
  const std::uint64_t row_words = words_per_row(width, depth);
  std::vector<std::uint32_t> words(height * row_words, 0u);
  for (std::uint32_t y = bounds.y0; y < bounds.y1; ++y)
    for (std::uint32_t x = bounds.x0; x < bounds.x1; ++x)
      words[y * row_words + x / (32 / bits)] |= 1u << (x % (32 / bits) * bits);
  auto samples = std::make_shared<const std::vector<std::uint32_t>>(std::move(words));
  return std::make_shared<const SelectionCoverage>(samples, width, height, bounds, depth);
}

// The package inventory runs the full sample check before encoding; the transfer inventory skips
// it and registers placeholders for chunks not yet built, as the tests below show.
PackageInventory package_inventory() { return new_package_inventory(false, RecordContext::Package); }
PackageInventory transfer_inventory() { return new_package_inventory(true, RecordContext::Private); }

// Folds success and failure into one string, so a table entry can expect either JSON text or an
// error message.
std::string encoded_text(PackageInventory& inventory, const Selection& selection) {
  Result<PackageJson> data = encode_selection_record(inventory, selection);
  return data ? text_of(*data) : data.error();
}

// The affine is written only when given, and a negative zero keeps its sign. inverted, the third
// field, appears only when true. The zero transform reports its error before the one-point contour
// does, and contour forms never register resources.
TEST(SelectionRecord, ContourForms) {
  struct Case {
    Selection selection;
    const char* text;
  } cases[] = {
      {{contours_of({kTriangle}), {}},
       R"({"shape":{"contours":[[[0.0,0.0],[4.0,0.0],[0.0,4.0]]]}})"},
      {{contours_of({}), {}}, R"({"shape":{"contours":[]}})"},
      {{contours_of({}), Affine{1, 0, 0, 1, 0, -0.0f}},
       R"({"affine":[1.0,0.0,0.0,1.0,0.0,-0.0],"shape":{"contours":[]}})"},
      {{contours_of({}), Affine{2, 0.5f, 0, 1, -3, 7}, true},
       R"({"affine":[2.0,0.5,0.0,1.0,-3.0,7.0],"inverted":true,"shape":{"contours":[]}})"},
      {{contours_of({{{0, 0}, {1, 1}}}), {}}, "Invalid selection contour"},
      {{contours_of({{{0, 0}}}), Affine{0, 0, 0, 0, 0, 0}}, "Invalid selection transform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    PackageInventory inventory = package_inventory();
    EXPECT_EQ(encoded_text(inventory, c.selection), c.text);
    EXPECT_TRUE(inventory.resources.empty());
  }
}

TEST(SelectionRecord, CoverageChunksBecomeResourcesInChunkOrder) {
  // 64 words per row over 300 rows: 19,200 words, two chunks.
  CoverageShape coverage = filled_coverage(256, 300, {0, 0, 256, 300}, U8);
  PackageInventory inventory = package_inventory();
  Result<PackageJson> data = encode_selection_record(inventory, {coverage, {}});
  ASSERT_TRUE(data) << data.error();
  // This is the coverage's own chunk list. The JSON lists its references in the same order, and
  // the inventory holds one resource per chunk, owned by that chunk's content.
  const std::vector<ContentRef>& chunks = coverage_chunk_bytes(*coverage);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(text_of(*data), R"({"shape":{"pixels":{"bounds":[0,0,256,300],"chunks":[{"ref":")" +
                                chunks[0].identity.hex() + R"("},{"ref":")" +
                                chunks[1].identity.hex() +
                                R"("}],"depth":"u8","extent":[256,300]}}})");
  ASSERT_EQ(inventory.resources.size(), 2u);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const ImmutableResource& resource = inventory.resources.at(chunks[i].identity);
    EXPECT_EQ(resource.owner.kind(), ResourceOwnerKind::CoverageChunk);
    EXPECT_EQ(&resource.owner.content(), chunks[i].content.get());
    EXPECT_EQ(resource.type, "quib.selection-coverage/1");
    EXPECT_EQ(resource.encoding, "quib.lz4-coverage/1");
    EXPECT_TRUE(package_json_eq(resource.data, selection_coverage_data(*coverage, i)));
  }
  // A second save of the same coverage answers the same value and registers nothing new.
  std::uint64_t bound = inventory.descriptor_bound;
  Result<PackageJson> again = encode_selection_record(inventory, {coverage, {}});
  ASSERT_TRUE(again);
  EXPECT_TRUE(package_json_eq(*again, *data));
  EXPECT_EQ(inventory.resources.size(), 2u);
  // An unchanged descriptor_bound shows that the second encode registered nothing, beyond the
  // resource count merely matching.
  EXPECT_EQ(inventory.descriptor_bound, bound);
}

TEST(SelectionRecord, DepthNamesOfTheCoverageValue) {
  for (CoverageDepth depth : {U4, U8}) {
    PackageInventory inventory = package_inventory();
    // encode_selection_coverage answers the pixels value directly, without the record's shape
    // wrapper.
    Result<PackageJson> value = encode_selection_coverage(inventory, filled_coverage(9, 2, {1, 0, 7, 2}, depth));
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value->find("depth")->if_string(), depth == U4 ? "u4" : "u8");
  }
}

TEST(SelectionRecord, PackageInventoryChecksTheSamplesWorkerTransferDoesNot) {
  // A sample outside the bounds: the full check refuses it, the descriptor check does not.
  auto samples = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{1, 0});
  // At 4 bits, 8 wide is one word a row, so word 0 is row 0, which lies above bounds that start at
  // y = 1, and its first sample holds 1.
  CoverageShape stray =
      std::make_shared<const SelectionCoverage>(samples, 8, 2, CoverageBounds{0, 1, 8, 2}, U4);
  PackageInventory package = package_inventory();
  EXPECT_EQ(encoded_text(package, {stray, {}}), kCoverageOutsideBounds);
  // The refused encode leaves the chunk bytes unbuilt.
  EXPECT_FALSE(stray->chunk_bytes_ready());

  PackageInventory transfer = transfer_inventory();
  Result<PackageJson> data = encode_selection_record(transfer, {stray, {}});
  ASSERT_TRUE(data) << data.error();
  // Chunks not made yet are registered as empty placeholders under their identities.
  const AuthoredIdentity& chunk = coverage_chunk_identities(*stray).at(0);
  const ImmutableResource& placeholder = transfer.resources.at(chunk);
  EXPECT_TRUE(placeholder.owner.content().bytes()->empty());
  // Registering in the transfer inventory did not build the chunk bytes either.
  EXPECT_FALSE(stray->chunk_bytes_ready());
}

TEST(SelectionRecord, WorkerTransferRegistersACoverageOnce) {
  CoverageShape coverage = filled_coverage(9, 2, {0, 0, 9, 2}, U4);
  PackageInventory transfer = transfer_inventory();
  ASSERT_TRUE(encode_selection_record(transfer, {coverage, {}}));
  // A second registration would bring a new placeholder, another owner under the same
  // identity, and fail; the coverage is recognised instead.
  Result<PackageJson> again = encode_selection_record(transfer, {coverage, {}, true});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(transfer.coverages.size(), 1u);
  EXPECT_EQ(transfer.resources.size(), coverage_chunk_identities(*coverage).size());
  // At 4 bits, 9 x 2 is 4 words, one chunk, so the list holds a single reference.
  EXPECT_EQ(text_of(*again->find("shape")->find("pixels")->find("chunks")),
            "[" + text_of(reference_object(coverage_chunk_identities(*coverage)[0])) + "]");
}

TEST(SelectionRecord, WorkerTransferRegistersChunksAlreadyMade) {
  CoverageShape coverage = filled_coverage(9, 2, {0, 0, 9, 2}, U4);
  const std::vector<ContentRef>& chunks = coverage_chunk_bytes(*coverage);
  PackageInventory transfer = transfer_inventory();
  ASSERT_TRUE(encode_selection_record(transfer, {coverage, {}}));
  // Chunks built before encoding are registered with their real content, not a placeholder.
  EXPECT_EQ(&transfer.resources.at(chunks[0].identity).owner.content(), chunks[0].content.get());
}

TEST(SelectionRecord, RegistrationFailurePassesThrough) {
  CoverageShape coverage = filled_coverage(9, 2, {0, 0, 9, 2}, U4);
  PackageInventory inventory = package_inventory();
  const AuthoredIdentity& chunk = coverage_chunk_identities(*coverage).at(0);
  // Taking the chunk's identity first for an image record makes the later chunk registration
  // clash, and that error comes back unchanged from the encode.
  ASSERT_TRUE(register_image_record(inventory, chunk, PackageJson::object()));
  EXPECT_EQ(encoded_text(inventory, {coverage, {}}), "Object and resource identities overlap");
}

}  // namespace
}  // namespace quib::selection_record_test
