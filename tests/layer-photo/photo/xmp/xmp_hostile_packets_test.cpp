// The reader as a separate process on PNG files whose XMP packets declare many namespaces and
// hold many descriptions or elements: each imports with its packet, judged valid, stored byte
// for byte, within a small peak resident set.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"
#include "tests/support/sha256_hex.h"

namespace quib::xmp_hostile_packets_test {
namespace {

// The packet of a file of tools/make_hostile_files.py: the text of its iTXt chunk, from the
// packet wrapper's start to its end.
std::vector<std::uint8_t> packet_of(const std::vector<std::uint8_t>& file) {
  constexpr std::string_view kBegin = "<?xpacket begin=";
  constexpr std::string_view kEnd = "<?xpacket end=\"w\"?>";
  auto begin = std::ranges::search(file, kBegin).begin();
  auto end = std::ranges::search(file, kEnd).end();
  EXPECT_TRUE(begin < end);
  return {begin, end};
}

TEST(XmpHostilePackets, AreKeptWithinASmallPeakResidentSet) {
  const std::vector<std::string> cases{
      "png_xmp_8000_declarations_400_descriptions.png",   "png_xmp_4000_declarations_400_descriptions.png",
      "png_xmp_200_declarations_20000_descriptions.png",  "png_xmp_30000_declarations_100000_properties.png",
      "png_xmp_30000_declarations_100000_nested.png",
  };
  test::ProcessResult small = test::run_reader(test::kAmpleReaderArguments,
                                               {.file = test::hostile_file_path("png_xmp_small.png")});
  test::expect_package_reply(small);
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    std::filesystem::path path = test::hostile_file_path(name);
    test::ProcessResult reader = test::run_reader(test::kAmpleReaderArguments, {.file = path});
    test::expect_package_reply(reader);
    EXPECT_LT(reader.peak_rss_kib - small.peak_rss_kib, test::kHostileHeaderPeakKib);
    ::testing::Test::RecordProperty("peak_rss_kib_" + name, std::to_string(reader.peak_rss_kib));

    test::Inspection inspection = test::inspect_photo(path);
    EXPECT_EQ(test::json_text_at(inspection.json, {"metadata", "xmp", "sha256"}),
              test::sha256_hex(packet_of(test::read_file(path))));
  }
}

}  // namespace
}  // namespace quib::xmp_hostile_packets_test
