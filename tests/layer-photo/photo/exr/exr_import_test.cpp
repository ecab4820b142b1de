#include "layer-photo/photo/exr/exr_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::exr_import_test {
namespace {

namespace fs = std::filesystem;
using test::ExpectedImport;
using Bytes = std::vector<std::uint8_t>;

constexpr ImportLimits kAmple{.decoded_budget = 1 << 28, .codec_budget = 1 << 28, .max_dimension = 65536};

Result<DecodedSource> import_input(std::unique_ptr<InputFile> file, const ImportLimits& limits,
                                   const CancelFlag& cancel) {
  return test::source_of(
      import_exr({.input = BufferedReader(std::move(file)), .arguments = {}, .limits = limits, .cancel = cancel}));
}

Result<DecodedSource> import_bytes(const Bytes& file, const ImportLimits& limits = kAmple,
                                   const CancelFlag& cancel = CancelFlag()) {
  return import_input(std::make_unique<MemoryFile>(file), limits, cancel);
}

fs::path fixture(const std::string& name) { return test::fixture_path("exr/" + name); }

class ExrFixture : public ::testing::TestWithParam<ExpectedImport> {};

// Every fixture imports as its written values say, or is refused with its text; the
// reader refuses the same files with that text, exit code 1 and nothing on standard output.
TEST_P(ExrFixture, ImportsAsExpected) {
  test::expect_fixture_imported("exr", GetParam(), import_exr);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExrFixture, ::testing::ValuesIn(test::load_expected_imports("exr")),
                         test::expected_import_name);

// The 1000-pixel-wide fixture is decoded within width × 5152 + 1 MiB; its header widened
// by one pixel is refused before any block is read.
TEST(ImportExr, BoundsTheDecodeByTheWidth) {
  Bytes file = test::read_file(fixture("width_1000.exr"));
  ImportLimits limits = kAmple;
  limits.codec_budget = 1048576 + 5152 * 1000;
  auto imported = import_bytes(file, limits);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ(imported->width, 1000u);
  limits.codec_budget -= 1;
  EXPECT_EQ(import_bytes(file, limits).error(), "OpenEXR decoding exceeds the memory budget");
}

TEST(ImportExr, RefusesTheDecodedSourceOverItsBudget) {
  Bytes file = test::read_file(fixture("rgb_zip.exr"));
  ImportLimits limits = kAmple;
  limits.decoded_budget = 1000;
  EXPECT_EQ(import_bytes(file, limits).error(), "Decoded source exceeds the memory budget");
}

TEST(ImportExr, RefusesASideOverTheDimensionLimit) {
  ImportLimits limits = kAmple;
  limits.max_dimension = 299;
  EXPECT_EQ(import_bytes(test::read_file(fixture("rgb_zip.exr")), limits).error(),
            "This image exceeds the dimension limit");
}

// An input that sets the cancel flag once the reader has read past `mark`, and fails
// every read past `broken` with an I/O text.
class WatchedFile final : public InputFile {
 public:
  WatchedFile(Bytes bytes, CancelFlag& cancel, std::uint64_t mark, std::uint64_t broken)
      : file_(std::move(bytes)), cancel_(cancel), mark_(mark), broken_(broken) {}

  Result<std::size_t> read(std::span<std::uint8_t> dest) override {
    if (position_ >= broken_) return fail("Input/output error");
    std::size_t count = TRY(file_.read(dest.first(std::min<std::uint64_t>(dest.size(), broken_ - position_))));
    position_ += count;
    if (position_ > mark_) cancel_.set();
    return count;
  }
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) override {
    position_ = TRY(file_.seek(origin, offset));
    return position_;
  }

 private:
  MemoryFile file_;
  CancelFlag& cancel_;
  std::uint64_t mark_;
  std::uint64_t broken_;
  std::uint64_t position_ = 0;
};

// Where the first block of a file written in block order starts: the first entry of the
// offset table after the header's attributes (name, type, 32-bit size, value) and its
// final NUL.
std::uint64_t first_block_offset(const Bytes& file) {
  std::size_t at = 8;
  while (file.at(at) != 0) {
    for (int names = 0; names < 2; ++names)
      at = static_cast<std::size_t>(std::find(file.begin() + at, file.end(), 0) - file.begin()) + 1;
    std::uint32_t size;
    std::memcpy(&size, file.data() + at, 4);
    at += 4 + size;
  }
  std::uint64_t offset;
  std::memcpy(&offset, file.data() + at + 1, 8);
  return offset;
}

TEST(ImportExr, PollsTheCancelFlagBeforeReadingAndBeforeEachBlock) {
  Bytes file = test::read_file(fixture("rgb_zip.exr"));
  CancelFlag cancel;
  cancel.set();
  EXPECT_EQ(import_bytes(file, kAmple, cancel).error(), "Image operation cancelled");
  // Set while the first block is read: the second block is not read.
  CancelFlag during;
  std::uint64_t first_block = first_block_offset(file);
  auto input = std::make_unique<WatchedFile>(file, during, first_block, UINT64_MAX);
  EXPECT_EQ(import_input(std::move(input), kAmple, during).error(), "Image operation cancelled");
}

// The library hears of the input's failure and reports it with a message of its own,
// which is the last one it gives and so the import's text.
TEST(ImportExr, EndsWithTheReadersTextWhenTheInputFailsInsideIt) {
  Bytes file = test::read_file(fixture("width_1000.exr"));
  CancelFlag never;
  auto input = std::make_unique<WatchedFile>(file, never, UINT64_MAX, first_block_offset(file) + 6000);
  EXPECT_EQ(import_input(std::move(input), kAmple, never).error(),
            "Unable to read pixel data block from context");
}

// The reader quotes the file's bytes in some messages; the refusal stays one line of text.
TEST(ImportExr, ReportsReaderMessagesAsOneLineOfPrintableText) {
  fs::path file = test::fixture_path("regressions/exr_attribute_name_line_feeds.exr");
  EXPECT_EQ(import_bytes(test::read_file(file)).error(),
            "Invalid attribute name encountered: start 'chann" + std::string(25, '?') + "' (max 31)");
}

// A photo that does not start at the input's first byte travels through the reader's
// recognition to a package, and photo_inspect describes it.
TEST(ImportExr, BecomesAPackageThroughTheReaderAndPhotoInspect) {
  Bytes shifted(100, 0xEE);
  Bytes file = test::read_file(fixture("rgba_zips.exr"));
  shifted.insert(shifted.end(), file.begin(), file.end());
  test::ProcessResult reader =
      test::run_reader(test::kAmpleReaderArguments, {.file = test::write_temp_file(shifted), .offset = 100});
  test::expect_package_reply(reader);
  for (const ExpectedImport& expected : test::load_expected_imports("exr")) {
    if (expected.file != "display_p3.exr" && expected.file != "density_72.exr") continue;
    SCOPED_TRACE(expected.file);
    test::expect_inspected_as("exr", expected);
  }
}

// A header claiming 131072 × 131072 pixels is refused by the decode budget, never by running
// out of memory.
TEST(ImportExr, RefusesAHostileHeaderWithoutTakingItsMemory) {
  test::expect_refused_within_peak({"side_131072", test::read_file(fixture("huge_window.exr")),
                                    {"1000000000", "1500000000", "131072"},
                                    "OpenEXR decoding exceeds the memory budget"});
}

void append_i32(Bytes& bytes, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

// The length of a file's magic number, version and header: attributes (name, type, 4-byte
// size, value) after the 8 leading bytes, up to the empty name that ends them.
std::size_t header_end(const Bytes& file) {
  std::size_t at = 8;
  while (file.at(at) != 0) {
    for (int text = 0; text < 2; ++text) {
      while (file.at(at) != 0) ++at;
      ++at;
    }
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t{file.at(at + i)} << (8 * i);
    at += 4 + size;
  }
  return at + 1;
}

// The same header with budgets it fits, a whole offset table and a valid leader for every
// 16-line block, each block's 8 bytes of data being the next leaders: not a ZIP stream. The
// header passes every check, the blocks are taken in file order, and the first fails to
// decompress, with no more memory than one block's buffer.
TEST(ImportExr, RefusesAHostileHeaderThatPassesTheBudgetAtItsFirstBlock) {
  constexpr std::int32_t kBlocks = 131072 / 16;
  Bytes file = test::read_file(fixture("huge_window.exr"));
  file.resize(header_end(file));
  std::uint64_t first_leader = file.size() + std::uint64_t{kBlocks} * 8;
  for (std::int32_t i = 0; i < kBlocks; ++i) {
    std::uint64_t offset = first_leader + std::uint64_t(i) * 8;
    append_i32(file, static_cast<std::int32_t>(offset & 0xFFFFFFFF));
    append_i32(file, static_cast<std::int32_t>(offset >> 32));
  }
  for (std::int32_t i = 0; i < kBlocks; ++i) {
    append_i32(file, i * 16);
    append_i32(file, 8);
  }
  file.resize(file.size() + 8);
  test::expect_refused_within_peak({"side_131072_first_block", std::move(file),
                                    {"1000000000", "3000000000", "131072"},
                                    "Decode pipeline unable to decompress data"});
}

// Headers of about 1 MB that hold more attributes, or more channels, than the OpenEXR
// library sorts in time that grows with the file are refused before it parses them.
TEST(ImportExr, RefusesHeadersOfMoreThan4096AttributesOrChannels) {
  for (const char* name : {"exr_attributes_55000.exr", "exr_channels_50000.exr"}) {
    test::expect_refused_within_peak({name, test::read_file(test::hostile_file_path(name)),
                                      test::kAmpleReaderArguments, "OpenEXR header exceeds the memory budget"});
  }
}

}  // namespace
}  // namespace quib::exr_import_test
