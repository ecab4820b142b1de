/*
 * Checks a reader's reply as raw bytes. It reads the status byte, the first ZIP local header just
 * after it, and the end record, which is taken to be the last 22 bytes of the output.
 */
#include "tests/support/package_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace quib::test {
namespace {

constexpr std::size_t kEndRecordLength = 22;

std::string text_at(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length) {
  // A range past the end gives an empty string, so the comparison fails instead of reading outside
  // the buffer.
  if (offset + length > bytes.size()) return {};
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

}  // namespace

void expect_package_reply(const ProcessResult& reader, std::uint8_t status) {
  EXPECT_EQ(reader.exit_code, 0);
  EXPECT_EQ(reader.err, "");
  const std::vector<std::uint8_t>& out = reader.out;
  // The output must exceed one status byte, a 30-byte local header before the member name, and the
  // end record. A shorter reply cannot hold all three, and the ASSERT stops before any indexing.
  ASSERT_GT(out.size(), 1 + 30 + kEndRecordLength);
  EXPECT_EQ(out[0], status);
  EXPECT_EQ(text_at(out, 1, 4), std::string("PK\3\4", 4));
  EXPECT_EQ(text_at(out, 1 + 30, 8), "mimetype");
  const std::size_t end_record = out.size() - kEndRecordLength;
  EXPECT_EQ(text_at(out, end_record, 4), std::string("PK\5\6", 4));
  // Bytes 10 and 11 of the end record are the total member count, little-endian.
  EXPECT_EQ(out[end_record + 10] | out[end_record + 11] << 8, 3);
}

}  // namespace quib::test
