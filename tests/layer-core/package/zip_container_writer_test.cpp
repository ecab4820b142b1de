/*
 * Tests write_package_archive and write_zip_members. write_package_archive writes a PackagePlan as
 * a ZIP: the stored mimetype first, then manifest.json, then data/tiles-1.bin when there are
 * segments, then an optional preview.png; write_zip_members writes any member list. Each run
 * writes through a sink under a BufferedWriter that is destroyed before checking, so its last
 * buffer is included. Results are checked byte by byte, with a streaming parser, and with Python's
 * zipfile and unzip when those are installed. Further cases cover the entry-count and directory
 * bounds, checksum failures, refused names, budget refusals and cancellation at several points.
 */
#include "layer-core/package/zip_container_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "layer-core/package/cancellable_reader.h"
#include "layer-core/package/pack_reader.h"
#include "memory_package_source.h"
#include "test_resources.h"
#include "zip_readers.h"
#include "zip_stream_parser.h"

namespace quib {
namespace {

using test::patterned_bytes;
using test::plan_with;
using test::shared_bytes;
using test::shared_text;

constexpr char kMimetype[] = "application/vnd.zizoruvevu";

// Copies the text's bytes with no terminator.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// An output sink that hands every write to a callback, then collects the bytes.
class WatchingSink final : public OutputFile {
 public:
  // on_write receives the running total after each write's bytes are appended, so a test can act
  // at a chosen output position.
  WatchingSink(std::vector<std::uint8_t>& out, std::function<void(std::uint64_t)> on_write)
      : out_(out), on_write_(std::move(on_write)) {}
  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    on_write_(out_.size());
    return bytes.size();
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::function<void(std::uint64_t)> on_write_;
};

struct ArchiveRun {
  Status status;
  // Everything that reached the output, the writer's last buffer included.
  std::vector<std::uint8_t> bytes;
};

// The inner scope destroys the BufferedWriter before returning, so its buffered tail reaches
// run.bytes; the pack reader shares the writer's plan and flag.
ArchiveRun write_archive(
    const PackagePlan& plan, CancelFlag& cancel,
    std::function<void(std::uint64_t)> on_write = [](std::uint64_t) {}) {
  ArchiveRun run;
  {
    BufferedWriter output(std::make_unique<WatchingSink>(run.bytes, std::move(on_write)));
    PackReader pack = new_pack_reader(plan, cancel);
    run.status = write_package_archive(plan, output, cancel, pack);
  }
  return run;
}

// Same pattern, with a flag that is never set.
ArchiveRun write_members(std::span<const ZipMember> members) {
  ArchiveRun run;
  CancelFlag cancel;
  {
    BufferedWriter output(std::make_unique<test::CollectingSink>(run.bytes));
    run.status = write_zip_members(members, output, cancel);
  }
  return run;
}

// Parse problems fail the calling test, but the parsed part is still returned.
test::ParsedArchive parse_stream(const std::vector<std::uint8_t>& bytes) {
  test::ZipStreamParser parser;
  EXPECT_TRUE(parser.write(bytes).has_value());
  EXPECT_EQ(parser.problem(), "");
  return parser.archive();
}

struct ExpectedMember {
  std::string name;
  int method;
  std::vector<std::uint8_t> bytes;
};

// Reads the archive back with Python's zipfile and with "unzip -t".
void expect_readers_agree(const std::vector<std::uint8_t>& archive,
                          const std::vector<ExpectedMember>& expected) {
  // GTEST_SKIP marks the test skipped and returns only from this helper.
  if (!test::python_zipfile_available() || !test::unzip_available())
    GTEST_SKIP() << "python3 zipfile or unzip is not installed";
  test::TemporaryFile file;
  file.write_all(archive);
  std::vector<test::ReadMember> members = test::read_with_python_zipfile(file.path());
  ASSERT_EQ(members.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(members[i].name, expected[i].name);
    EXPECT_EQ(members[i].method, expected[i].method) << expected[i].name;
    EXPECT_EQ(members[i].bytes, expected[i].bytes) << expected[i].name;
  }
  test::UnzipRun unzip = test::run_unzip("-t", file.path());
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
}

// Sixty identical objects make the manifest compress well.
std::string repeated_manifest() {
  std::string text = R"({"format":"quib.canvas","objects":[)";
  for (int i = 0; i < 60; ++i)
    text += R"({"data":{"name":"Photo"},"id":"0123456789abcdef0123456789abcdef"},)";
  return text + R"({}],"version":1})";
}

TEST(ZipContainerWriter, PhotoPackageIsReadBackByIndependentReaders) {
  std::vector<std::uint8_t> first = patterned_bytes(1000, 1);
  std::vector<std::uint8_t> second = patterned_bytes(70'000, 2);  // crosses a 64 KiB piece
  PackagePlan plan =
      plan_with(repeated_manifest(), {shared_bytes(first), shared_bytes({}), shared_bytes(second)});
  // An unstored repeat of the first segment; the expected pack below holds only `first` and
  // `second`.
  plan.segments.push_back(plan.segments.front());
  plan.segments.back().stored = false;  // a duplicate adds nothing to the pack
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();

  // The archive starts with the stored mimetype: header, name at 30, data at 38.
  ASSERT_GT(run.bytes.size(), 64u);
  // The local file header signature, then version 20 and zero flags.
  EXPECT_EQ(std::vector<std::uint8_t>(run.bytes.begin(), run.bytes.begin() + 4),
            (std::vector<std::uint8_t>{0x50, 0x4B, 0x03, 0x04}));
  EXPECT_EQ(run.bytes[4], 20);
  EXPECT_EQ(run.bytes[8], 0);
  EXPECT_EQ(run.bytes[28], 0);  // no extra field
  // The name "mimetype" fills bytes 30 to 38.
  EXPECT_EQ(std::string(run.bytes.begin() + 30, run.bytes.begin() + 38), "mimetype");
  // kMimetype without its terminator is 26 bytes, ending at 64.
  EXPECT_EQ(std::string(run.bytes.begin() + 38, run.bytes.begin() + 64), kMimetype);

  std::vector<std::uint8_t> pack = first;
  pack.insert(pack.end(), second.begin(), second.end());
  expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                   {"manifest.json", 8, bytes_of(repeated_manifest())},
                                   {"data/tiles-1.bin", 0, pack}});
  test::ParsedArchive parsed = parse_stream(run.bytes);
  // Three members need no ZIP64 end records.
  EXPECT_FALSE(parsed.zip64_end.has_value());
  ASSERT_EQ(parsed.centrals.size(), 3u);
  EXPECT_EQ(parsed.centrals[1].method, 8);
  // Method 8 and a smaller compressed size show the manifest was deflated.
  EXPECT_LT(parsed.centrals[1].compressed, repeated_manifest().size());
}

TEST(ZipContainerWriter, PreviewBecomesTheLastStoredMember) {
  PackagePlan plan = plan_with("{}", {shared_text("pack")});
  std::vector<std::uint8_t> png = patterned_bytes(300, 3);
  // The preview follows the pack and is stored uncompressed.
  plan.preview_png = shared_bytes(png);
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                   {"manifest.json", 0, bytes_of("{}")},
                                   {"data/tiles-1.bin", 0, bytes_of("pack")},
                                   {"preview.png", 0, png}});
}

// Raw deflate (negative window bits, no zlib header) at level 6, giving the expected lengths for
// the next test.
std::size_t raw_deflate_length(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&stream, text.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  std::size_t length = stream.total_out;
  deflateEnd(&stream);
  return length;
}

TEST(ZipContainerWriter, ManifestIsDeflatedOnlyWhenStrictlyShorter) {
  // Raw deflate at level 6 turns 5 and 6 repeated letters into 5 bytes each.
  ASSERT_EQ(raw_deflate_length("aaaaa"), 5u);
  ASSERT_EQ(raw_deflate_length("aaaaaa"), 5u);
  // 5 bytes deflate to 5, which is not shorter, so they stay stored; 6 bytes deflate to 5 and use
  // method 8.
  for (auto [manifest, method] : {std::pair{"aaaaa", 0}, std::pair{"aaaaaa", 8}}) {
    SCOPED_TRACE(manifest);
    PackagePlan plan = plan_with(manifest);
    CancelFlag cancel;
    ArchiveRun run = write_archive(plan, cancel);
    ASSERT_TRUE(run.status.has_value()) << run.status.error();
    test::ParsedArchive parsed = parse_stream(run.bytes);
    ASSERT_EQ(parsed.centrals.size(), 2u);
    EXPECT_EQ(parsed.centrals[1].method, method) << manifest;
    // Either way the member's data is 5 bytes.
    EXPECT_EQ(parsed.centrals[1].compressed, 5u) << manifest;
    expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                     {"manifest.json", method, bytes_of(manifest)}});
  }
}

TEST(ZipContainerWriter, EmptyMembers) {
  // Two empty segments still produce a pack member, of zero length.
  PackagePlan plan = plan_with("", {shared_bytes({}), shared_bytes({})});
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                   {"manifest.json", 0, {}},
                                   {"data/tiles-1.bin", 0, {}}});
}

// Without segments no pack member is written, whatever pack_length and pack_crc32 say.
TEST(ZipContainerWriter, NoPackMemberWithoutSegmentsWhateverThePackLengthSays) {
  PackagePlan plan = plan_with("{}");
  plan.pack_length = 7;
  plan.pack_crc32 = 0x12345678;
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  test::ParsedArchive parsed = parse_stream(run.bytes);
  ASSERT_EQ(parsed.centrals.size(), 2u);
  EXPECT_EQ(parsed.centrals[1].name, "manifest.json");
}

class ManyMembers : public testing::TestWithParam<std::size_t> {};

// ZIP64 end records appear only above 65534 entries, and the classic end record's count is capped
// at 0xFFFF.
TEST_P(ManyMembers, EntryCountDecidesTheZip64EndRecords) {
  std::size_t count = GetParam();
  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> contents;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back("m/" + std::to_string(i));
    // Every thousandth member has content and the rest are empty, which keeps the archive small.
    contents.push_back(i % 1000 == 0 ? bytes_of(std::to_string(i)) : std::vector<std::uint8_t>());
  }
  CancelFlag cancel;
  std::vector<CancellableReader> readers;
  readers.reserve(count);
  std::vector<ZipMember> members;
  for (std::size_t i = 0; i < count; ++i) {
    // The reserve above keeps readers from moving, so &readers.back() stays valid for the members.
    readers.emplace_back(contents[i], cancel);
    members.push_back({names[i], &readers.back(), contents[i].size(), test::crc32_of(contents[i])});
  }
  ArchiveRun run = write_members(members);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  test::ParsedArchive parsed = parse_stream(run.bytes);
  EXPECT_EQ(parsed.zip64_end.has_value(), count > 65534);
  EXPECT_EQ(parsed.end->entries, std::min<std::size_t>(count, 0xFFFF));

  if (!test::python_zipfile_available() || !test::unzip_available())
    GTEST_SKIP() << "python3 zipfile or unzip is not installed";
  test::TemporaryFile file;
  file.write_all(run.bytes);
  std::vector<test::ReadMember> read = test::read_with_python_zipfile(file.path());
  ASSERT_EQ(read.size(), count);
  // Spot-checks every 997th member.
  for (std::size_t i = 0; i < count; i += 997) {
    EXPECT_EQ(read[i].name, names[i]);
    EXPECT_EQ(read[i].bytes, contents[i]);
  }
  test::UnzipRun unzip = test::run_unzip("-tqq", file.path());
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output.substr(0, 2000);
}

// 65534 and 65535 sit on either side of the ZIP64 switch.
INSTANTIATE_TEST_SUITE_P(AroundTheEntryLimit, ManyMembers, testing::Values(65534, 65535),
                         testing::PrintToStringParamName());

// Each second name is refused: a doubled slash, a name differing only in case from the first, and
// an exact repeat.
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

TEST(ZipContainerWriter, WrongPackChecksumFailsAfterItsDataWasWritten) {
  std::vector<std::uint8_t> block = patterned_bytes(100'000, 4);
  PackagePlan plan = plan_with("{}", {shared_bytes(block)});
  plan.pack_crc32 ^= 1;
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_FALSE(run.status.has_value());
  EXPECT_EQ(run.status.error(), "ZIP member checksum failed");
  // Local headers are 30 bytes plus the name: mimetype (8) with 26 data bytes, manifest.json (13)
  // with "{}", data/tiles-1.bin (16); the whole block is written before the CRC is compared.
  std::size_t before_pack = (30 + 8 + 26) + (30 + 13 + 2) + (30 + 16);
  EXPECT_EQ(run.bytes.size(), before_pack + block.size());
}

TEST(ZipContainerWriter, ManifestChecksumIsTestedBeforeAnythingOfItIsWritten) {
  std::vector<std::uint8_t> manifest = bytes_of("{\"a\":1}");
  CancelFlag cancel;
  CancellableReader reader(manifest, cancel);
  std::vector<ZipMember> members{
      {"manifest.json", &reader, manifest.size(), test::crc32_of(manifest) + 1}};
  ArchiveRun run = write_members(members);
  ASSERT_FALSE(run.status.has_value());
  EXPECT_EQ(run.status.error(), "ZIP member checksum failed");
  // Nothing reaches the output, not even this single member's local header.
  EXPECT_TRUE(run.bytes.empty());
}

TEST(ZipContainerWriter, ContentCredentialDeclaredWithCrcZeroIsNotChecked) {
  std::vector<std::uint8_t> content = bytes_of("xyz");
  CancelFlag cancel;
  // A zero CRC goes unchecked only under that exact name; CRC 1 under it fails, and so does zero
  // under another name.
  for (auto [name, crc, passes] : {std::tuple{"META-INF/content_credential.c2pa", 0u, true},
                                   std::tuple{"META-INF/content_credential.c2pa", 1u, false},
                                   std::tuple{"META-INF/other.c2pa", 0u, false}}) {
    CancellableReader reader(content, cancel);
    std::vector<ZipMember> members{{name, &reader, content.size(), crc}};
    ArchiveRun run = write_members(members);
    EXPECT_EQ(run.status.has_value(), passes) << name << " " << crc;
  }
}

TEST(ZipContainerWriter, SourceEndingEarlyIsAnIoFailure) {
  std::vector<std::uint8_t> block = patterned_bytes(10, 5);
  PackagePlan plan = plan_with("{}", {shared_bytes(block)});
  // The declared length runs 10 bytes past the blocks, so the reader's short fill is wrapped as an
  // I/O failure.
  plan.pack_length += 10;
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_FALSE(run.status.has_value());
  EXPECT_EQ(run.status.error(), "Package I/O failed: failed to fill whole buffer");
}

TEST(ZipContainerWriter, BudgetRefusalOfAPreservedResourceFailsTheArchiveWithoutStickingToItsBacking) {
  const std::vector<std::uint8_t> bytes = patterned_bytes(5000, 12);
  const std::pair<MemoryBudgetError::Kind, std::string> refusals[] = {
      {MemoryBudgetError::Kind::LimitExceeded, "The drawing exceeds the memory limit"},
      {MemoryBudgetError::Kind::NotFreeYet, "Memory for the drawing is not free yet"},
  };
  for (const auto& [kind, text] : refusals) {
    test::StoredRange range = test::stored_range(bytes, test::crc32_of(bytes));
    // Each budget error kind is injected on the stored range's source.
    range.source->error = MemoryBudgetError{kind, ""};
    PackagePlan plan = plan_with("{}");
    plan.segments = {test::range_segment(range)};
    plan.pack_length = bytes.size();
    plan.pack_crc32 = test::crc32_of(bytes);
    CancelFlag cancel;
    ArchiveRun run = write_archive(plan, cancel);
    ASSERT_FALSE(run.status.has_value()) << text;
    EXPECT_EQ(run.status.error(), "Package I/O failed: " + text);
    // The pack member's header is out; none of its data.
    EXPECT_EQ(run.bytes.size(), (30 + 8 + 26) + (30 + 13 + 2) + (30 + 16)) << text;
    // The budget refusal is not recorded on the backing, which is what lets the second run
    // succeed.
    EXPECT_FALSE(backing_failure(*range.resource->backing).has_value()) << text;

    // Once the budget gives way, the same backing serves the archive whole.
    range.source->error.reset();
    run = write_archive(plan, cancel);
    EXPECT_TRUE(run.status.has_value()) << text;
  }
}

TEST(ZipContainerWriter, ManifestAboveTheMemoryBoundIsRefused) {
  // 64 MiB exactly: a manifest of that size is written, and one byte more is refused.
  constexpr std::size_t kBound = 67'108'864;
  std::string manifest(kBound, ' ');
  {
    CancelFlag cancel;
    ArchiveRun run = write_archive(plan_with(manifest), cancel);
    ASSERT_TRUE(run.status.has_value()) << run.status.error();
  }
  manifest.push_back(' ');
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan_with(manifest), cancel);
  ASSERT_FALSE(run.status.has_value());
  EXPECT_EQ(run.status.error(), "Artwork metadata exceeds package limit");
}

// Counts bytes without keeping them.
class CountingSink final : public OutputFile {
 public:
  explicit CountingSink(std::uint64_t& count) : count_(count) {}
  // Reports every byte as written and keeps only the count.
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
    // Padding with 'n' gives every name 255 bytes while keeping them distinct.
    names.push_back(std::string(255 - number.size(), 'n') + number);
  }
  CancelFlag cancel;
  std::vector<std::uint8_t> nothing;
  CancellableReader empty(nothing, cancel);
  std::vector<ZipMember> members;
  // All members share one empty reader, with length 0 and CRC 0.
  for (const std::string& name : names) members.push_back({name, &empty, 0, 0});
  std::uint64_t written = 0;
  Status status;
  {
    BufferedWriter output(std::make_unique<CountingSink>(written));
    status = write_zip_members(members, output, cancel);
  }
  // Only the local headers (30 + 255 each) were written before the failure.
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "ZIP directory exceeds memory bound");
  // Every member before the last was taken; nothing of the last one was written.
  EXPECT_EQ(written, kFitting * (30 + 255));
}

// With the flag set beforehand, the run fails before writing any byte.
TEST(ZipContainerWriter, CancelFlagSetBeforeTheRun) {
  CancelFlag cancel;
  cancel.set();
  ArchiveRun run = write_archive(plan_with("{}", {shared_text("x")}), cancel);
  EXPECT_EQ(run.status.error(), "Package operation cancelled");
  EXPECT_TRUE(run.bytes.empty());
}

// A source that sets the flag once it has delivered its first piece.
class CancellingSource final : public MemberSource {
 public:
  explicit CancellingSource(CancelFlag& cancel) : cancel_(cancel) {}
  // Zero-fills the request and sets the flag, so the next step sees the cancel.
  Status read_exact(std::span<std::uint8_t> dest) override {
    std::fill(dest.begin(), dest.end(), 0);
    cancel_.set();
    return {};
  }

 private:
  CancelFlag& cancel_;
};

TEST(ZipContainerWriter, CancelFlagSetPartWay) {
  // 300,000 bytes spans several 64 KiB pieces.
  std::vector<std::uint8_t> block(300'000, 0);
  PackagePlan plan = plan_with("{}", {shared_bytes(block)});
  {
    // Set by the pack source: the next write notices first.
    CancelFlag cancel;
    CancellingSource source(cancel);
    std::vector<std::uint8_t> bytes;
    BufferedWriter output(std::make_unique<test::CollectingSink>(bytes));
    // The source stands in directly for the pack reader, so the writer's own check reports
    // "Operation cancelled".
    EXPECT_EQ(write_package_archive(plan, output, cancel, source).error(),
              "Package I/O failed: Operation cancelled");
  }
  {
    // Set while the output takes the pack's first piece: the pack reader notices first.
    CancelFlag cancel;
    // The total passes 65,536 while the pack's first piece is written; the pack reader's next read
    // then fails with its own text.
    ArchiveRun run = write_archive(plan, cancel, [&cancel](std::uint64_t total) {
      if (total > 65'536) cancel.set();
    });
    EXPECT_EQ(run.status.error(), "Package I/O failed: Package operation cancelled");
    test::ZipStreamParser parser;
    ASSERT_TRUE(parser.write(run.bytes).has_value());
    // The three local headers were written, but no end record was.
    ASSERT_EQ(parser.archive().locals.size(), 3u);
    EXPECT_FALSE(parser.archive().end.has_value());
  }
}

}  // namespace
}  // namespace quib
