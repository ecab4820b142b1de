/*
 * Tests the cancellable byte reader and writer wrappers against in-memory data. Each reader wraps
 * a byte vector and a CancelFlag. The tests check four things: how many bytes each read returns,
 * what happens at the end of the data, that a set flag fails every operation without consuming
 * input, and that UTF-8 is checked before text is appended. The writer tests route output through
 * a BufferedWriter into a test sink. They show that the flag is tested before each write or flush,
 * and that output errors come back with their own message.
 */
#include <gtest/gtest.h>

#include "layer-core/zip/cancellable_reader.h"
#include "layer-core/zip/cancellable_writer.h"
#include "tests/layer-core/zip/test_bytes.h"

namespace quib::cancellable_stream_test {
namespace {

using test::CollectingSink;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(CancellableReader, ReadsTheBlockAndThenEnds) {
  CancelFlag cancel;
  std::vector<std::uint8_t> block = bytes_of("abcdef");
  CancellableReader reader(block, cancel);
  std::vector<std::uint8_t> out(4);
  EXPECT_EQ(reader.read(out).value(), 4u);
  EXPECT_EQ(out, bytes_of("abcd"));
  EXPECT_EQ(reader.read(out).value(), 2u);
  EXPECT_EQ(reader.read(out).value(), 0u);
  // Once the block is used up, read_exact with a non-empty buffer fails. The same call with an
  // empty buffer still succeeds, because nothing is asked for.
  EXPECT_EQ(reader.read_exact(out).error(), "failed to fill whole buffer");
  EXPECT_TRUE(reader.read_exact({}).has_value());

  std::vector<std::uint8_t> empty;
  CancellableReader over_empty(empty, cancel);
  EXPECT_EQ(over_empty.read(out).value(), 0u);
}

TEST(CancellableReader, ReadExactFailsAfterCopyingWhatThereWas) {
  CancelFlag cancel;
  std::vector<std::uint8_t> block = bytes_of("xyz");
  CancellableReader reader(block, cancel);
  // Filled with '-' so the test can see which bytes read_exact overwrote before it failed.
  std::vector<std::uint8_t> out(5, '-');
  EXPECT_EQ(reader.read_exact(out).error(), "failed to fill whole buffer");
  // The three available bytes are copied in. The last two slots keep their '-', so a failed
  // read_exact is not all-or-nothing.
  EXPECT_EQ(out, bytes_of("xyz--"));
}

TEST(CancellableReader, EveryOperationTestsTheFlag) {
  CancelFlag cancel;
  std::vector<std::uint8_t> block = bytes_of("abc");
  CancellableReader reader(block, cancel);
  cancel.set();
  std::vector<std::uint8_t> out(2);
  EXPECT_EQ(reader.read(out).error(), "Operation cancelled");
  // Even an empty read is refused while the flag is set. The check comes before any look at the
  // buffer size.
  EXPECT_EQ(reader.read({}).error(), "Operation cancelled");
  EXPECT_EQ(reader.read_exact(out).error(), "Operation cancelled");
  EXPECT_EQ(reader.read_exact({}).error(), "Operation cancelled");
  std::vector<std::uint8_t> grown;
  EXPECT_EQ(reader.read_to_end(grown).error(), "Operation cancelled");
  std::string text;
  EXPECT_EQ(reader.read_to_string(text).error(), "Operation cancelled");
  cancel.set(false);
  // The cancelled calls left the position at the start, so this read returns "ab".
  EXPECT_EQ(reader.read(out).value(), 2u);  // nothing was consumed meanwhile
  EXPECT_EQ(out, bytes_of("ab"));
}

TEST(CancellableReader, ReadToEndAppends) {
  CancelFlag cancel;
  std::vector<std::uint8_t> block = test::patterned_bytes(100'000, 7);
  CancellableReader reader(block, cancel);
  // read_to_end appends after the existing "head" rather than replacing it. Its result counts only
  // the appended bytes.
  std::vector<std::uint8_t> out = bytes_of("head");
  EXPECT_EQ(reader.read_to_end(out).value(), block.size());
  EXPECT_EQ(out.size(), 4 + block.size());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin() + 4));
  // A second call on the exhausted reader appends nothing and reports 0.
  EXPECT_EQ(reader.read_to_end(out).value(), 0u);
}

TEST(CancellableReader, ReadToStringRequiresUtf8AndKeepsTheTextOnFailure) {
  CancelFlag cancel;
  // "caf" followed by a two-byte UTF-8 sequence: five bytes, all appended after ">".
  std::vector<std::uint8_t> good = bytes_of("caf\xC3\xA9");
  CancellableReader good_reader(good, cancel);
  std::string text = ">";
  EXPECT_EQ(good_reader.read_to_string(text).value(), 5u);
  EXPECT_EQ(text, ">caf\xC3\xA9");

  // A lone UTF-8 lead byte with no continuation makes the data invalid, and ">" is left untouched.
  std::vector<std::uint8_t> bad = bytes_of("ab\xC3");
  CancellableReader bad_reader(bad, cancel);
  std::string kept = ">";
  EXPECT_EQ(bad_reader.read_to_string(kept).error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(kept, ">");
}

TEST(CancellableWriter, PassesBytesThroughAndTestsTheFlagBeforeEachOperation) {
  std::vector<std::uint8_t> written;
  BufferedWriter output(std::make_unique<CollectingSink>(written));
  CancelFlag cancel;
  CancellableWriter writer(output, cancel);
  ASSERT_TRUE(writer.write_all(bytes_of("abc")).has_value());
  ASSERT_TRUE(writer.flush().has_value());
  EXPECT_EQ(written, bytes_of("abc"));

  cancel.set();
  // Unlike the reader, an empty write_all succeeds while cancelled, so the flag is only tested
  // when there are bytes to write.
  EXPECT_TRUE(writer.write_all({}).has_value());
  EXPECT_EQ(writer.write_all(bytes_of("d")).error(), "Operation cancelled");
  EXPECT_EQ(writer.flush().error(), "Operation cancelled");
  // The refused write and flush sent nothing further to the sink.
  EXPECT_EQ(written, bytes_of("abc"));
}

// A sink that accepts nothing.
class StuckSink final : public OutputFile {
 public:
  // Reports 0 bytes accepted for every write, so the BufferedWriter can never drain its buffer.
  Result<std::size_t> write(std::span<const std::uint8_t>) override { return 0; }
};

TEST(CancellableWriter, OutputFailuresPassThroughUnchanged) {
  BufferedWriter output(std::make_unique<StuckSink>());
  CancelFlag cancel;
  CancellableWriter writer(output, cancel);
  // Succeeds only because the bytes stay in the BufferedWriter's buffer. The failure shows up at
  // flush, with the buffer's own message.
  ASSERT_TRUE(writer.write_all(bytes_of("abc")).has_value());  // buffered
  EXPECT_EQ(writer.flush().error(), "failed to write whole buffer");
}

}  // namespace
}  // namespace quib::cancellable_stream_test
