#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>

#include "layer-core/package_save/package_archive.h"
#include "tests/layer-core/package_save/test_plans.h"
#include "tests/layer-core/zip/zip_readers.h"
#include "tests/layer-core/zip/zip_stream_parser.h"

// Plans whose tile pack reaches the 4 GiB limits of plain ZIP. The pack's bytes are
// zeros made on request, and the archive is parsed as it streams by, so nothing of it
// is kept in memory.

namespace quib::zip64_stream_test {
namespace {

constexpr std::uint64_t kFull32 = 0xFFFFFFFF;
constexpr std::uint64_t kBelowFull32 = 0xFFFFFFFE;
constexpr char kManifest[] = "{}";  // stored: it deflates to 4 bytes
constexpr char kPreview[] = "PNG!";
// Archive offset of the pack's first data byte: the mimetype, manifest and pack headers
// and the data before it.
constexpr std::uint64_t kBeforePackData = (30 + 8 + 26) + (30 + 13 + 2) + (30 + 16);
// What the preview member adds after the pack: its local header and its 4 bytes.
constexpr std::uint64_t kPreviewMember = 30 + 11 + 4;

// Delivers zeros and counts them.
class ZeroSource final : public MemberSource {
 public:
  Status read_exact(std::span<std::uint8_t> dest) override {
    std::memset(dest.data(), 0, dest.size());
    delivered += dest.size();
    return {};
  }
  std::uint64_t delivered = 0;
};

std::uint32_t crc32_of_zeros(std::uint64_t length, std::map<std::uint64_t, std::uint32_t>& known) {
  if (auto found = known.find(length); found != known.end()) return found->second;
  std::uint32_t crc;
  if (length <= 65'536) {
    std::vector<std::uint8_t> zeros(length, 0);
    crc = test::crc32_of(zeros);
  } else {
    std::uint64_t half = length / 2;
    crc = static_cast<std::uint32_t>(crc32_combine64(crc32_of_zeros(half, known),
                                                     crc32_of_zeros(length - half, known),
                                                     static_cast<z_off64_t>(length - half)));
  }
  known[length] = crc;
  return crc;
}

struct Zip64Case {
  const char* label;
  std::uint64_t pack_length;
  bool preview;
  // Expected of the pack member: version, ZIP64 values in its local and central headers.
  std::uint16_t pack_version;
  std::size_t pack_local_values;
  std::size_t pack_central_values;
  // Expected of the preview member, when there is one.
  std::uint16_t preview_version;
  std::size_t preview_central_values;
  bool zip64_end;
  bool check_with_readers;
};

void PrintTo(const Zip64Case& c, std::ostream* out) { *out << c.label; }

// The length of the ZIP64 extra field in the pack's local header: tag, size and values.
std::uint64_t pack_extra_length(const Zip64Case& c) {
  return c.pack_local_values == 0 ? 0 : 4 + 8 * c.pack_local_values;
}

PackagePlan zero_pack_plan(const Zip64Case& c) {
  PackagePlan plan =
      test::plan_with(kManifest, {test::shared_text("unused: the test's source makes the pack")});
  plan.pack_length = c.pack_length;
  std::map<std::uint64_t, std::uint32_t> known;
  plan.pack_crc32 = crc32_of_zeros(c.pack_length, known);
  if (c.preview) plan.preview_png = test::shared_text(kPreview);
  return plan;
}

// Every offset, size and count the archive records agrees with where things were found.
void expect_consistent(const test::ParsedArchive& archive) {
  ASSERT_EQ(archive.locals.size(), archive.centrals.size());
  for (std::size_t i = 0; i < archive.centrals.size(); ++i) {
    const test::LocalRecord& local = archive.locals[i];
    const test::CentralRecord& central = archive.centrals[i];
    EXPECT_EQ(central.name, local.name);
    EXPECT_EQ(central.offset, local.position) << central.name;
    EXPECT_EQ(central.compressed, local.data_length) << central.name;
    EXPECT_EQ(central.uncompressed, central.compressed) << central.name;  // all stored
    EXPECT_EQ(central.crc32, local.crc32) << central.name;
    EXPECT_EQ(central.version, local.version) << central.name;
    EXPECT_EQ(central.made_by, central.version) << central.name;
  }
  ASSERT_TRUE(archive.end.has_value());
  const test::EndRecord& end = *archive.end;
  std::uint64_t directory_start = archive.centrals.front().position;
  std::uint64_t directory_end = archive.zip64_end ? archive.zip64_end->position : end.position;
  std::uint64_t count = archive.centrals.size();
  if (archive.zip64_end) {
    const test::Zip64EndRecord& zip64 = *archive.zip64_end;
    EXPECT_EQ(zip64.rest_size, 44u);
    EXPECT_EQ(zip64.made_by, 45);
    EXPECT_EQ(zip64.version, 45);
    EXPECT_EQ(zip64.entries, count);
    EXPECT_EQ(zip64.entries_on_disk, count);
    EXPECT_EQ(zip64.directory_offset, directory_start);
    EXPECT_EQ(zip64.directory_size, directory_end - directory_start);
    ASSERT_TRUE(archive.locator.has_value());
    EXPECT_EQ(archive.locator->position, zip64.position + 56);
    EXPECT_EQ(archive.locator->end_offset, zip64.position);
    EXPECT_EQ(archive.locator->disks, 1u);
    EXPECT_EQ(end.position, archive.locator->position + 20);
  } else {
    EXPECT_FALSE(archive.locator.has_value());
    EXPECT_EQ(end.position, directory_end);
  }
  EXPECT_EQ(end.entries, count);
  EXPECT_EQ(end.entries_on_disk, count);
  EXPECT_EQ(end.directory_offset, std::min(directory_start, kFull32));
  EXPECT_EQ(end.directory_size, directory_end - directory_start);
  EXPECT_EQ(archive.total_bytes, end.position + 22);
}

void expect_member(const test::ParsedArchive& archive, std::size_t index, std::string_view name,
                   std::uint16_t version, std::size_t local_values, std::size_t central_values) {
  ASSERT_GT(archive.centrals.size(), index);
  const test::LocalRecord& local = archive.locals[index];
  const test::CentralRecord& central = archive.centrals[index];
  EXPECT_EQ(central.name, name);
  EXPECT_EQ(local.version, version) << name;
  EXPECT_EQ(local.extra.present, local_values > 0) << name;
  EXPECT_EQ(local.extra.values.size(), local_values) << name;
  EXPECT_EQ(central.extra.present, central_values > 0) << name;
  EXPECT_EQ(central.extra.values.size(), central_values) << name;
}

void expect_readers_agree(const std::string& path, const Zip64Case& c) {
  if (!test::python_zipfile_available() || !test::unzip_available())
    GTEST_SKIP() << "python3 zipfile or unzip is not installed";
  std::vector<test::ReadMember> members = test::read_with_python_zipfile(path, 1 << 20);
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].bytes,
            std::vector<std::uint8_t>(std::begin("application/vnd.zizoruvevu"),
                                      std::end("application/vnd.zizoruvevu") - 1));
  EXPECT_EQ(members[1].bytes, std::vector<std::uint8_t>({'{', '}'}));
  EXPECT_EQ(members[2].name, "data/tiles-1.bin");
  EXPECT_EQ(members[2].size, c.pack_length);
  EXPECT_EQ(members[2].header_offset, kBeforePackData - (30 + 16));
  EXPECT_EQ(members[3].name, "preview.png");
  EXPECT_EQ(members[3].header_offset, kBeforePackData + pack_extra_length(c) + c.pack_length);
  EXPECT_EQ(members[3].bytes, std::vector<std::uint8_t>({'P', 'N', 'G', '!'}));
  test::UnzipRun listing = test::run_unzip("-l", path);
  EXPECT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_NE(listing.output.find(std::to_string(c.pack_length)), std::string::npos)
      << listing.output;
}

class Zip64Plans : public ::testing::TestWithParam<Zip64Case> {};

TEST_P(Zip64Plans, RecordsAgreeWithTheStream) {
  const Zip64Case& c = GetParam();
  PackagePlan plan = zero_pack_plan(c);
  test::TemporaryFile mirror;
  // The mirror file leaves the pack's zeros as holes.
  auto parser = std::make_unique<test::ZipStreamParser>(
      c.check_with_readers ? mirror.descriptor() : -1, std::uint64_t{1} << 20);
  test::ZipStreamParser& parsed = *parser;
  BufferedWriter output(std::move(parser));  // owns the parser; the archive flushes it
  ZeroSource source;
  CancelFlag cancel;
  Status written = write_package_archive(plan, output, cancel, source);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(source.delivered, c.pack_length);
  ASSERT_EQ(parsed.problem(), "");
  const test::ParsedArchive& archive = parsed.archive();
  expect_consistent(archive);
  ASSERT_EQ(archive.centrals.size(), c.preview ? 4u : 3u);
  expect_member(archive, 0, "mimetype", 20, 0, 0);
  expect_member(archive, 1, "manifest.json", 20, 0, 0);
  expect_member(archive, 2, "data/tiles-1.bin", c.pack_version, c.pack_local_values,
                c.pack_central_values);
  EXPECT_EQ(archive.centrals[2].uncompressed, c.pack_length);
  EXPECT_EQ(archive.centrals[2].crc32, plan.pack_crc32);
  std::uint64_t directory_start =
      kBeforePackData + pack_extra_length(c) + c.pack_length + (c.preview ? kPreviewMember : 0);
  EXPECT_EQ(archive.centrals.front().position, directory_start);
  if (c.preview)
    expect_member(archive, 3, "preview.png", c.preview_version, 0, c.preview_central_values);
  EXPECT_EQ(archive.zip64_end.has_value(), c.zip64_end);
  if (c.check_with_readers) expect_readers_agree(mirror.path(), c);
}

INSTANTIATE_TEST_SUITE_P(
    AroundFourGiB, Zip64Plans,
    ::testing::Values(
        // The central directory starts at 0xFFFFFFFE, then at 0xFFFFFFFF.
        Zip64Case{"DirectoryOffsetJustBelow", kBelowFull32 - kBeforePackData, false, 20, 0, 0, 0, 0,
                  false, false},
        Zip64Case{"DirectoryOffsetJustAbove", kFull32 - kBeforePackData, false, 20, 0, 0, 0, 0,
                  true, false},
        // The preview's local header starts at 0xFFFFFFFE, then at 0xFFFFFFFF; the directory
        // after it is past the limit either way.
        Zip64Case{"PreviewOffsetJustBelow", kBelowFull32 - kBeforePackData, true, 20, 0, 0, 20, 0,
                  true, false},
        Zip64Case{"PreviewOffsetJustAbove", kFull32 - kBeforePackData, true, 20, 0, 0, 45, 1, true,
                  false},
        // The pack member holds 0xFFFFFFFE, then 0xFFFFFFFF bytes.
        Zip64Case{"PackSizeJustBelow", kBelowFull32, false, 20, 0, 0, 0, 0, true, false},
        Zip64Case{"PackSizeJustAbove", kFull32, false, 45, 2, 2, 0, 0, true, false},
        // A pack past 4 GiB with a preview after it, read back by the independent readers.
        Zip64Case{"PackPastFourGiB", (std::uint64_t{1} << 32) + 12'345, true, 45, 2, 2, 45, 1, true,
                  true}),
    [](const ::testing::TestParamInfo<Zip64Case>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quib::zip64_stream_test
