/*
 * Tests BufferedReader and BufferedWriter over in-memory files. CountingFile records how many
 * reads reach the file and the size of the last one, which shows when the reader fills its buffer
 * and when it bypasses or seeks. VectorSink records each write's size to show what the writer
 * holds back until it is destroyed.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/buffered_writer.h"
#include "tests/support/memory_file.h"

namespace quib::buffered_io_test {
namespace {

// std::uint8_t wraps, so the byte at offset n is n mod 256, which lets a test check a byte's
// position by its value.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Counts the reads that reach the file.
class CountingFile final : public InputFile {
 public:
  explicit CountingFile(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
  // Counts the call and records the requested size before delegating to the memory file.
  Result<std::size_t> read(std::span<std::uint8_t> dest) override {
    ++reads;
    last_request = dest.size();
    return inner_.read(dest);
  }
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) override {
    return inner_.seek(origin, offset);
  }
  int reads = 0;
  std::size_t last_request = 0;

 private:
  MemoryFile inner_;
};

// A 100-byte read fills a whole kCapacity buffer, while a 20,000-byte read goes straight to the
// file in one request of exactly that size.
TEST(BufferedReader, FillsOnceForSmallReadsAndBypassesForLargeOnes) {
  auto file = std::make_unique<CountingFile>(counting_bytes(30000));
  CountingFile& counter = *file;
  BufferedReader reader(std::move(file));
  std::vector<std::uint8_t> small(100);
  ASSERT_EQ(reader.read(small).value(), 100u);
  EXPECT_EQ(counter.last_request, BufferedReader::kCapacity);
  EXPECT_EQ(reader.buffered(), BufferedReader::kCapacity - 100);
  EXPECT_EQ(reader.logical_position().value(), 100u);
  // Discarding the buffered bytes before seeking means the next read starts from the file again.
  reader.discard_buffer();
  ASSERT_TRUE(reader.seek(SeekOrigin::Start, 0));
  std::vector<std::uint8_t> large(20000);
  ASSERT_EQ(reader.read(large).value(), 20000u);
  EXPECT_EQ(counter.last_request, 20000u);
  EXPECT_EQ(counter.reads, 2);
}

// A skip the buffer holds costs no read of the file; a longer one seeks past the buffer, and
// the bytes after either are the file's own.
TEST(BufferedReader, SkipsInsideTheBufferOrBySeeking) {
  auto file = std::make_unique<CountingFile>(counting_bytes(30000));
  CountingFile& counter = *file;
  BufferedReader reader(std::move(file));
  std::uint8_t byte = 0;
  ASSERT_TRUE(reader.read_exact({&byte, 1}));
  ASSERT_TRUE(reader.skip(99));
  ASSERT_TRUE(reader.read_exact({&byte, 1}));
  EXPECT_EQ(byte, 100);
  // After 1 + 99 + 1 bytes, kCapacity - 101 remain, so this skip empties the buffer exactly.
  ASSERT_TRUE(reader.skip(BufferedReader::kCapacity - 101));
  EXPECT_EQ(reader.buffered(), 0u);
  EXPECT_EQ(counter.reads, 1) << "skips within the buffer read nothing more";
  // With nothing buffered, this skip seeks instead of reading.
  ASSERT_TRUE(reader.skip(10000));
  EXPECT_EQ(reader.logical_position().value(), BufferedReader::kCapacity + 10000);
  ASSERT_TRUE(reader.read_exact({&byte, 1}));
  EXPECT_EQ(byte, static_cast<std::uint8_t>(BufferedReader::kCapacity + 10000));
  // Only kCapacity - 1 bytes are buffered, so this skip seeks; the position becomes kCapacity +
  // 10000 + 1 + kCapacity.
  ASSERT_TRUE(reader.skip(BufferedReader::kCapacity));
  EXPECT_EQ(reader.logical_position().value(), 2 * BufferedReader::kCapacity + 10001);
  EXPECT_EQ(counter.reads, 2);
}

// Seven bytes cannot satisfy an exact 8-byte read.
TEST(BufferedReader, ReadExactFailsWithThePlatformText) {
  BufferedReader reader(std::make_unique<MemoryFile>(counting_bytes(7)));
  std::vector<std::uint8_t> magic(8);
  EXPECT_EQ(reader.read_exact(magic).error(), "failed to fill whole buffer");
}

// Appends each write to out and records its size in writes; both vectors are owned by the test.
class VectorSink final : public OutputFile {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out, std::vector<std::size_t>& writes)
      : out_(out), writes_(writes) {}
  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    writes_.push_back(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::vector<std::size_t>& writes_;
};

// The first 10 bytes stay buffered until the 19,000-byte write, which arrives as one separate
// write; the last 990 stay buffered, as the size 19010 shows, until the writer is destroyed.
TEST(BufferedWriter, KeepsOrderAndFlushesOnRelease) {
  std::vector<std::uint8_t> out;
  std::vector<std::size_t> writes;
  auto bytes = counting_bytes(20000);
  {
    BufferedWriter writer(std::make_unique<VectorSink>(out, writes));
    ASSERT_TRUE(writer.write_all(std::span(bytes).first(10)));
    ASSERT_TRUE(writer.write_all(std::span(bytes).subspan(10, 19000)));
    ASSERT_TRUE(writer.write_all(std::span(bytes).subspan(19010)));
    EXPECT_EQ(out.size(), 19010u);
  }
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(writes, (std::vector<std::size_t>{10, 19000, 990}));
}

}  // namespace
}  // namespace quib::buffered_io_test
