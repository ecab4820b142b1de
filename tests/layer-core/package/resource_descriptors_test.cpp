/*
 * Tests estimate_preserved_descriptors, which appends one package-JSON descriptor per preserved
 * resource after the descriptors already present, each placed at the largest 64-bit offset in the
 * tile pack. text_of serializes a value so the whole descriptor can be compared as text.
 */
#include "layer-core/package/resource_descriptors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer-core/json/package_json_writer.h"

namespace quib {
namespace {

std::string text_of(const PackageJson& value) {
  std::vector<std::uint8_t> text = write_package_json(value);
  return std::string(text.begin(), text.end());
}

// All identity bytes except the last keep their default, so the hex id ends in `last`.
AuthoredIdentity id(std::uint8_t last) {
  AuthoredIdentity identity;
  identity.bytes[15] = last;
  return identity;
}

TEST(EstimatePreservedDescriptors, EachAtTheLargestOffsetInOrder) {
  auto first = std::make_shared<PreservedResource>();
  first->identity = id(9);
  first->type = "quib.icc/1";
  first->data = PackageJson::object();
  first->encoding = "raw";
  // The computed location replaces `location` from extra, while other extra keys such as `note`
  // are kept.
  first->extra = PackageJson::object({{"note", PackageJson::text("kept")},
                                      {"location", PackageJson::text("replaced")}});
  first->length = 3144;
  first->crc32 = 0xABCD;
  auto second = std::make_shared<PreservedResource>(*first);
  second->identity = id(1);
  second->extra = PackageJson::object();
  std::vector<std::shared_ptr<const PreservedResource>> run{first, second};
  // One earlier descriptor stays first; the new ones follow in run order, not id order.
  std::vector<PackageJson> descriptors{PackageJson::text("earlier")};
  estimate_preserved_descriptors(run, descriptors);
  ASSERT_EQ(descriptors.size(), 3u);
  // Keys are sorted; the length and CRC are written as text, the CRC as eight lowercase hex
  // digits.
  EXPECT_EQ(text_of(descriptors[1]),
            R"({"bytes":"3144","crc32":"0000abcd","data":{},"encoding":"raw",)"
            R"("id":"00000000000000000000000000000009",)"
            R"("location":{"offset":"18446744073709551615","pack":"data/tiles-1.bin"},)"
            R"("note":"kept","type":"quib.icc/1"})");
  EXPECT_EQ(*descriptors[2].find("id")->if_string(), "00000000000000000000000000000001");
}

}  // namespace
}  // namespace quib
