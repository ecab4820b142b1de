/*
 * Tests write_package_archive, which writes a PackagePlan as a ZIP archive into a BufferedWriter,
 * taking the pack member's bytes from a MemberSource, normally the PackReader from
 * new_pack_reader. Tests build plans with plan_with, write them through write_archive, then check
 * raw header bytes, parse the result with test parsers, and cross-check it with Python's zipfile
 * and with unzip -t when both are installed. The expected member order is mimetype stored first,
 * then manifest.json, deflated only when strictly shorter, then data/tiles-1.bin when segments
 * exist, then preview.png when given. Failure cases cover a wrong pack CRC, a short source, memory
 * budget refusals, an oversized manifest and cancellation at three points.
 */
#include "layer-core/package_save/package_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "layer-core/package_save/pack_reader.h"
#include "tests/layer-core/package_resources/memory_package_source.h"
#include "tests/layer-core/package_save/test_plans.h"
#include "tests/layer-core/zip/zip_readers.h"
#include "tests/layer-core/zip/zip_stream_parser.h"

namespace quib::package_archive_test {
namespace {

using test::patterned_bytes;
using test::plan_with;
using test::shared_bytes;
using test::shared_text;

// The expected mimetype member text, 26 bytes long, which is why its data spans offsets 38 to 64
// in the first local header.
constexpr char kMimetype[] = "application/vnd.zizoruvevu";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// An output sink that hands every write to a callback, then collects the bytes.
class WatchingSink final : public OutputFile {
 public:
  // Appends each write to out and then calls on_write with the running total, so a test can act,
  // such as setting the cancel flag, once the output passes a chosen size.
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

// Both the writer and the pack reader share one cancel flag, so a flag set from on_write is seen
// by whichever reads it next.
ArchiveRun write_archive(
    const PackagePlan& plan, CancelFlag& cancel,
    std::function<void(std::uint64_t)> on_write = [](std::uint64_t) {}) {
  ArchiveRun run;
  {
    // The writer lives in its own scope so that whatever it still holds reaches run.bytes before
    // run is returned.
    BufferedWriter output(std::make_unique<WatchingSink>(run.bytes, std::move(on_write)));
    PackReader pack = new_pack_reader(plan, cancel);
    run.status = write_package_archive(plan, output, cancel, pack);
  }
  return run;
}

struct ExpectedMember {
  std::string name;
  int method;
  std::vector<std::uint8_t> bytes;
};

// Reads the archive back with Python's zipfile and with "unzip -t".
void expect_readers_agree(const std::vector<std::uint8_t>& archive,
                          const std::vector<ExpectedMember>& expected) {
  // Both external readers are required; if either is missing the comparison is skipped.
  if (!test::python_zipfile_available() || !test::unzip_available())
    GTEST_SKIP() << "python3 zipfile or unzip is not installed";
  test::TemporaryFile file;
  file.write_all(archive);
  std::vector<test::ReadMember> members = test::read_with_python_zipfile(file.path());
  // Members are compared in archive order by name, method (0 stored, 8 deflate) and uncompressed
  // bytes.
  ASSERT_EQ(members.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(members[i].name, expected[i].name);
    EXPECT_EQ(members[i].method, expected[i].method) << expected[i].name;
    EXPECT_EQ(members[i].bytes, expected[i].bytes) << expected[i].name;
  }
  // unzip -t checks every member's CRC; exit code 0 means all of them passed.
  test::UnzipRun unzip = test::run_unzip("-t", file.path());
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
}

// Sixty identical object entries make the manifest highly repetitive, so deflate shortens it and
// manifest.json should be method 8.
std::string repeated_manifest() {
  std::string text = R"({"format":"quib.canvas","objects":[)";
  for (int i = 0; i < 60; ++i)
    text += R"({"data":{"name":"Photo"},"id":"0123456789abcdef0123456789abcdef"},)";
  return text + R"({}],"version":1})";
}

TEST(PackageArchive, PhotoPackageIsReadBackByIndependentReaders) {
  std::vector<std::uint8_t> first = patterned_bytes(1000, 1);
  std::vector<std::uint8_t> second = patterned_bytes(70'000, 2);  // crosses a 64 KiB piece
  PackagePlan plan =
      plan_with(repeated_manifest(), {shared_bytes(first), shared_bytes({}), shared_bytes(second)});
  // The repeated first segment is marked not stored, so the pack member holds only first and
  // second; the empty middle resource adds nothing either.
  plan.segments.push_back(plan.segments.front());
  plan.segments.back().stored = false;  // a duplicate adds nothing to the pack
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();

  // The archive starts with the stored mimetype: header, name at 30, data at 38.
  ASSERT_GT(run.bytes.size(), 64u);
  EXPECT_EQ(std::vector<std::uint8_t>(run.bytes.begin(), run.bytes.begin() + 4),
            (std::vector<std::uint8_t>{0x50, 0x4B, 0x03, 0x04}));
  // In a local header, offset 4 is the version needed (20) and offset 8 starts the compression
  // method, 0 for stored; the fixed part is 30 bytes long.
  EXPECT_EQ(run.bytes[4], 20);
  EXPECT_EQ(run.bytes[8], 0);
  EXPECT_EQ(run.bytes[28], 0);  // no extra field
  EXPECT_EQ(std::string(run.bytes.begin() + 30, run.bytes.begin() + 38), "mimetype");
  EXPECT_EQ(std::string(run.bytes.begin() + 38, run.bytes.begin() + 64), kMimetype);

  std::vector<std::uint8_t> pack = first;
  pack.insert(pack.end(), second.begin(), second.end());
  expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                   {"manifest.json", 8, bytes_of(repeated_manifest())},
                                   {"data/tiles-1.bin", 0, pack}});
  test::ParsedArchive parsed = test::parse_archive(run.bytes);
  // Everything here is small, so no Zip64 end record is written; central entry 1 is the manifest,
  // deflated to fewer bytes than its text.
  EXPECT_FALSE(parsed.zip64_end.has_value());
  ASSERT_EQ(parsed.centrals.size(), 3u);
  EXPECT_EQ(parsed.centrals[1].method, 8);
  EXPECT_LT(parsed.centrals[1].compressed, repeated_manifest().size());
}

TEST(PackageArchive, PreviewBecomesTheLastStoredMember) {
  // The two-byte manifest "{}" cannot shrink, so it stays stored; the preview follows the pack as
  // the fourth member.
  PackagePlan plan = plan_with("{}", {shared_text("pack")});
  std::vector<std::uint8_t> png = patterned_bytes(300, 3);
  plan.preview_png = shared_bytes(png);
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                   {"manifest.json", 0, bytes_of("{}")},
                                   {"data/tiles-1.bin", 0, bytes_of("pack")},
                                   {"preview.png", 0, png}});
}

// Measures raw deflate output (negative window bits: no zlib header or trailer, as in ZIP method
// 8) at level 6, so the test can pin the lengths it relies on.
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

TEST(PackageArchive, ManifestIsDeflatedOnlyWhenStrictlyShorter) {
  // Raw deflate at level 6 turns 5 and 6 repeated letters into 5 bytes each.
  ASSERT_EQ(raw_deflate_length("aaaaa"), 5u);
  ASSERT_EQ(raw_deflate_length("aaaaaa"), 5u);
  // Five letters deflate to 5 bytes, not shorter, so they stay stored with 5 bytes; six letters
  // deflate to 5, strictly shorter, so method 8 with 5 compressed bytes.
  for (auto [manifest, method] : {std::pair{"aaaaa", 0}, std::pair{"aaaaaa", 8}}) {
    SCOPED_TRACE(manifest);
    PackagePlan plan = plan_with(manifest);
    CancelFlag cancel;
    ArchiveRun run = write_archive(plan, cancel);
    ASSERT_TRUE(run.status.has_value()) << run.status.error();
    test::ParsedArchive parsed = test::parse_archive(run.bytes);
    ASSERT_EQ(parsed.centrals.size(), 2u);
    EXPECT_EQ(parsed.centrals[1].method, method) << manifest;
    EXPECT_EQ(parsed.centrals[1].compressed, 5u) << manifest;
    expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                     {"manifest.json", method, bytes_of(manifest)}});
  }
}

TEST(PackageArchive, EmptyMembers) {
  // An empty manifest and two empty segments still give three members, all stored with no data;
  // the pack member exists because segments exist.
  PackagePlan plan = plan_with("", {shared_bytes({}), shared_bytes({})});
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  expect_readers_agree(run.bytes, {{"mimetype", 0, bytes_of(kMimetype)},
                                   {"manifest.json", 0, {}},
                                   {"data/tiles-1.bin", 0, {}}});
}

TEST(PackageArchive, NoPackMemberWithoutSegmentsWhateverThePackLengthSays) {
  PackagePlan plan = plan_with("{}");
  // The pack member follows the segment list alone, so with none these pack values are ignored and
  // only mimetype and manifest.json appear.
  plan.pack_length = 7;
  plan.pack_crc32 = 0x12345678;
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_TRUE(run.status.has_value()) << run.status.error();
  test::ParsedArchive parsed = test::parse_archive(run.bytes);
  ASSERT_EQ(parsed.centrals.size(), 2u);
  EXPECT_EQ(parsed.centrals[1].name, "manifest.json");
}

TEST(PackageArchive, WrongPackChecksumFailsAfterItsDataWasWritten) {
  std::vector<std::uint8_t> block = patterned_bytes(100'000, 4);
  PackagePlan plan = plan_with("{}", {shared_bytes(block)});
  // Flipping the low bit of the plan's pack CRC lets the data stream out in full before the
  // mismatch is reported.
  plan.pack_crc32 ^= 1;
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_FALSE(run.status.has_value());
  EXPECT_EQ(run.status.error(), "ZIP member checksum failed");
  // Local headers are 30 bytes plus name plus data: mimetype 30+8+26, manifest.json 30+13+2, pack
  // header 30+16 with its data not yet counted, 155 bytes in all, and nothing follows the pack
  // data.
  std::size_t before_pack = (30 + 8 + 26) + (30 + 13 + 2) + (30 + 16);
  EXPECT_EQ(run.bytes.size(), before_pack + block.size());
}

TEST(PackageArchive, SourceEndingEarlyIsAnIoFailure) {
  std::vector<std::uint8_t> block = patterned_bytes(10, 5);
  PackagePlan plan = plan_with("{}", {shared_bytes(block)});
  // Declaring 10 bytes more than the 10 the segments hold makes read_exact run short; the error
  // comes back with the "Package I/O failed: " prefix.
  plan.pack_length += 10;
  CancelFlag cancel;
  ArchiveRun run = write_archive(plan, cancel);
  ASSERT_FALSE(run.status.has_value());
  EXPECT_EQ(run.status.error(), "Package I/O failed: failed to fill whole buffer");
}

TEST(PackageArchive, BudgetRefusalOfAPreservedResourceFailsTheArchiveWithoutStickingToItsBacking) {
  const std::vector<std::uint8_t> bytes = patterned_bytes(5000, 12);
  const std::pair<MemoryBudgetError::Kind, std::string> refusals[] = {
      {MemoryBudgetError::Kind::LimitExceeded, "The drawing exceeds the memory limit"},
      {MemoryBudgetError::Kind::NotFreeYet, "Memory for the drawing is not free yet"},
  };
  for (const auto& [kind, text] : refusals) {
    test::StoredRange range = test::stored_range(bytes, test::crc32_of(bytes));
    // Each refusal kind is raised with an empty message, yet the archive error carries that kind's
    // own text.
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
    // Unlike a checksum failure, a budget refusal is not recorded on the backing, which is why
    // rerunning the same plan below can succeed.
    EXPECT_FALSE(backing_failure(*range.resource->backing).has_value()) << text;

    // Once the budget gives way, the same backing serves the archive whole.
    range.source->error.reset();
    run = write_archive(plan, cancel);
    EXPECT_TRUE(run.status.has_value()) << text;
  }
}

TEST(PackageArchive, ManifestAboveTheMemoryBoundIsRefused) {
  // 67'108'864 bytes is 64 MiB; a manifest of exactly that size is written, and one more byte is
  // refused before any output.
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

TEST(PackageArchive, CancelFlagSetBeforeTheRun) {
  CancelFlag cancel;
  cancel.set();
  ArchiveRun run = write_archive(plan_with("{}", {shared_text("x")}), cancel);
  EXPECT_EQ(run.status.error(), "Package operation cancelled");
  // A flag set before the run stops it before a single byte reaches the output.
  EXPECT_TRUE(run.bytes.empty());
}

// A source that sets the flag once it has delivered its first piece.
class CancellingSource final : public MemberSource {
 public:
  // Fills each request with zeros, sets the flag and reports success, standing in for the pack
  // reader as the archive's member source.
  explicit CancellingSource(CancelFlag& cancel) : cancel_(cancel) {}
  Status read_exact(std::span<std::uint8_t> dest) override {
    std::fill(dest.begin(), dest.end(), 0);
    cancel_.set();
    return {};
  }

 private:
  CancelFlag& cancel_;
};

TEST(PackageArchive, CancelFlagSetPartWay) {
  std::vector<std::uint8_t> block(300'000, 0);
  PackagePlan plan = plan_with("{}", {shared_bytes(block)});
  {
    // Set by the pack source: the next write notices first.
    CancelFlag cancel;
    CancellingSource source(cancel);
    std::vector<std::uint8_t> bytes;
    BufferedWriter output(std::make_unique<test::CollectingSink>(bytes));
    // This message differs from the pack reader's "Package operation cancelled", showing that the
    // output side noticed the flag first.
    EXPECT_EQ(write_package_archive(plan, output, cancel, source).error(),
              "Package I/O failed: Operation cancelled");
  }
  {
    // Set while the output takes the pack's first piece: the pack reader notices first.
    CancelFlag cancel;
    // The flag is set once output passes 64 KiB, while the pack's first piece is going out, so the
    // next pack read fails.
    ArchiveRun run = write_archive(plan, cancel, [&cancel](std::uint64_t total) {
      if (total > 65'536) cancel.set();
    });
    EXPECT_EQ(run.status.error(), "Package I/O failed: Package operation cancelled");
    test::ZipStreamParser parser;
    ASSERT_TRUE(parser.write(run.bytes).has_value());
    // Three local headers but no end record: the archive stops mid-pack without a central
    // directory.
    ASSERT_EQ(parser.archive().locals.size(), 3u);
    EXPECT_FALSE(parser.archive().end.has_value());
  }
}

TEST(PackageArchive, ContentCredentialDeclaredWithCrcZeroIsNotChecked) {
  std::vector<std::uint8_t> content = bytes_of("xyz");
  CancelFlag cancel;
  CancellingSource source(cancel);
  // Only the content-credential name with a declared CRC of 0 is left unchecked; CRC 1 or any
  // other name is checked. The source is never read here; only its address is compared.
  for (auto [name, crc, checked] : {std::tuple{"META-INF/content_credential.c2pa", 0u, false},
                                    std::tuple{"META-INF/content_credential.c2pa", 1u, true},
                                    std::tuple{"META-INF/other.c2pa", 0u, true}}) {
    ZipMember member = stored_package_member(name, source, content.size(), crc);
    EXPECT_EQ(member.crc_checked, checked) << name << " " << crc;
    EXPECT_EQ(member.name, name);
    EXPECT_EQ(member.source, &source);
    EXPECT_EQ(member.size, content.size());
    EXPECT_EQ(member.crc32, crc);
  }
}

}  // namespace
}  // namespace quib::package_archive_test
