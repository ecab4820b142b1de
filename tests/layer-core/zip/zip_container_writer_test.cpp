/*
 * Tests ZipWriter end to end. write_members runs one writer over a list of ZipMember entries into
 * a CollectingSink. The resulting bytes are parsed with ZipStreamParser to check the end records.
 * When python3 and unzip are installed, the same bytes are also read back by those tools. Other
 * tests cover refused names, CRC checking, and the cap on central directory size. A CountingSink
 * stands in for storage when only the byte count matters.
 */
#include "layer-core/zip/zip_container_writer.h"

#include <gtest/gtest.h>

#include "layer-core/zip/cancellable_reader.h"
#include "tests/layer-core/zip/test_bytes.h"
#include "tests/layer-core/zip/zip_readers.h"
#include "tests/layer-core/zip/zip_stream_parser.h"

namespace quib::zip_container_writer_test {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Writes the members one after another, then the central directory and the end records.
Status write_all(std::span<const ZipMember> members, BufferedWriter& output) {
  // A fresh flag that is never set, so cancellation plays no part in these runs.
  CancelFlag cancel;
  ZipWriter writer(output, cancel);
  // The first member whose add fails ends the run with that error. finish is then never called, so
  // no central directory is written.
  for (const ZipMember& member : members) TRY(writer.add(member));
  return writer.finish();
}

struct ArchiveRun {
  Status status;
  // Everything that reached the output, the writer's last buffer included.
  std::vector<std::uint8_t> bytes;
};

ArchiveRun write_members(std::span<const ZipMember> members) {
  ArchiveRun run;
  {
    BufferedWriter output(std::make_unique<test::CollectingSink>(run.bytes));
    run.status = write_all(members, output);
  }
  return run;
}

class ManyMembers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ManyMembers, EntryCountDecidesTheZip64EndRecords) {
  std::size_t count = GetParam();
  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> contents;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back("m/" + std::to_string(i));
    // Only every 1000th member has content (its own index as text), which keeps the archive with
    // 65535 members small.
    contents.push_back(i % 1000 == 0 ? bytes_of(std::to_string(i)) : std::vector<std::uint8_t>());
  }
  CancelFlag cancel;
  std::vector<CancellableReader> readers;
  // The reservation stops emplace_back from reallocating, so each &readers.back() stored in
  // members stays valid.
  readers.reserve(count);
  std::vector<ZipMember> members;
  for (std::size_t i = 0; i < count; ++i) {
    readers.emplace_back(contents[i], cancel);
    members.push_back({names[i], &readers.back(), contents[i].size(), test::crc32_of(contents[i])});
  }
  ArchiveRun run = write_members(members);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  test::ParsedArchive parsed = test::parse_archive(run.bytes);
  // 65534 entries fit the 16-bit count of the classic end record. At 65535 the field holds 0xFFFF,
  // so the ZIP64 end records must follow.
  EXPECT_EQ(parsed.zip64_end.has_value(), count > 65534);
  EXPECT_EQ(parsed.end->entries, std::min<std::size_t>(count, 0xFFFF));

  if (!test::python_zipfile_available() || !test::unzip_available())
    GTEST_SKIP() << "python3 zipfile or unzip is not installed";
  test::TemporaryFile file;
  file.write_all(run.bytes);
  std::vector<test::ReadMember> read = test::read_with_python_zipfile(file.path());
  ASSERT_EQ(read.size(), count);
  // A spot check every 997th member, across the whole range.
  for (std::size_t i = 0; i < count; i += 997) {
    EXPECT_EQ(read[i].name, names[i]);
    EXPECT_EQ(read[i].bytes, contents[i]);
  }
  // -t tests every member's data; -qq suppresses the per-member listing.
  test::UnzipRun unzip = test::run_unzip("-tqq", file.path());
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(AroundTheEntryLimit, ManyMembers, ::testing::Values(65534, 65535),
                         ::testing::PrintToStringParamName());

TEST(ZipContainerWriter, RefusedNameStopsTheArchiveAfterTheEarlierMembers) {
  CancelFlag cancel;
  std::vector<std::uint8_t> content = bytes_of("abc");
  for (auto [first, second] :
       {std::pair{"a", "b//c"}, std::pair{"Data/X", "data/x"}, std::pair{"a", "a"}}) {
    SCOPED_TRACE(std::string(first) + " then " + second);
    CancellableReader first_reader(content, cancel);
    CancellableReader second_reader(content, cancel);
    std::vector<ZipMember> members{{first, &first_reader, 3, test::crc32_of(content)},
                                   {second, &second_reader, 3, test::crc32_of(content)}};
    ArchiveRun run = write_members(members);
    ASSERT_FALSE(run.status.has_value()) << second;
    EXPECT_EQ(run.status.error(), "Invalid or duplicate ZIP name");
    // The first member's header and data stay; nothing of the second follows.
    EXPECT_EQ(run.bytes.size(), 30 + std::string_view(first).size() + 3) << second;
  }
}

TEST(ZipContainerWriter, PreparedDataIsTestedAgainstItsChecksum) {
  std::vector<std::uint8_t> manifest = bytes_of("{\"a\":1}");
  CancelFlag cancel;
  CancellableReader reader(manifest, cancel);
  Result<PreparedData> prepared =
      prepare_member_data(reader, manifest.size(), test::crc32_of(manifest) + 1);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error(), "ZIP member checksum failed");
}

TEST(ZipContainerWriter, UncheckedCrcIsNotTested) {
  std::vector<std::uint8_t> content = bytes_of("xyz");
  CancelFlag cancel;
  // With crc_checked false, any CRC value passes, even a wrong one. With crc_checked true, only
  // the real CRC passes.
  for (auto [crc, checked, passes] :
       {std::tuple{0u, false, true}, std::tuple{1u, false, true}, std::tuple{1u, true, false},
        std::tuple{test::crc32_of(content), true, true}}) {
    CancellableReader reader(content, cancel);
    ZipMember member{.name = "a", .source = &reader, .size = content.size(), .crc32 = crc,
                     .crc_checked = checked};
    ArchiveRun run = write_members({&member, 1});
    EXPECT_EQ(run.status.has_value(), passes) << crc << " " << checked;
  }
}

// Counts bytes without keeping them.
class CountingSink final : public OutputFile {
 public:
  explicit CountingSink(std::uint64_t& count) : count_(count) {}
  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    count_ += bytes.size();
    return bytes.size();
  }

 private:
  std::uint64_t& count_;
};

TEST(ZipContainerWriter, CentralDirectoryIsBoundedTo64MiB) {
  // 255-byte names make 301-byte central headers: 222,953 of them fit in 64 MiB, one
  // more does not.
  constexpr std::size_t kFitting = 222'953;
  std::vector<std::string> names;
  names.reserve(kFitting + 1);
  for (std::size_t i = 0; i <= kFitting; ++i) {
    std::string number = std::to_string(i);
    // Each name is padded with 'n' to exactly 255 bytes and ends in its index, so all names stay
    // distinct.
    names.push_back(std::string(255 - number.size(), 'n') + number);
  }
  CancelFlag cancel;
  std::vector<std::uint8_t> nothing;
  CancellableReader empty(nothing, cancel);
  std::vector<ZipMember> members;
  // Every member shares one empty reader; with size 0, nothing is read from it.
  for (const std::string& name : names) members.push_back({name, &empty, 0, 0});
  std::uint64_t written = 0;
  Status status;
  {
    BufferedWriter output(std::make_unique<CountingSink>(written));
    status = write_all(members, output);
  }
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "ZIP directory exceeds memory bound");
  // Every member before the last was taken; nothing of the last one was written.
  EXPECT_EQ(written, kFitting * (30 + 255));
}


}  // namespace
}  // namespace quib::zip_container_writer_test
