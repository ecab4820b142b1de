/*
 * Checks how tile records and recovery keys are built from resource descriptors. tile_record_json
 * turns a live pixel descriptor or a kept descriptor, plus a stored length and CRC-32, into a JSON
 * object whose written text is compared in full. write_tile_record fills an existing object
 * instead. write_recovery_descriptor hashes a descriptor into a SHA-256 key that must not change
 * with its id or location. Expected texts list keys in sorted order, which is why carried keys
 * such as "note" fall between the fixed ones.
 */
#include "layer-core/package_resources/tile_record.h"

#include <gtest/gtest.h>

#include <string>

#include "layer-core/json/package_json_reader.h"
#include "layer-core/json/package_json_writer.h"
#include "tests/support/case_row.h"
#include "tests/support/sha256_hex.h"

namespace quib::tile_record_test {
namespace {

// Test texts must be valid JSON within the 1 MiB (1 << 20) limit, since the result is dereferenced
// without a check.
PackageJson parsed(std::string_view text) { return *parse_package_metadata(text, 1 << 20); }

std::string text_of(const PackageJson& value) {
  std::vector<std::uint8_t> text = write_package_json(value);
  return std::string(text.begin(), text.end());
}

// Four unsigned 8-bit channels with straight alpha and profile transfer, which encode as "rgba",
// "u8", "straight" and "profile".
const PixelDescriptor kRgbaProfile8{SampleKind::Unsigned, SampleEncoding::Profile,
                                    AlphaMode::Straight, 4, 8};

TEST(TileRecord, LiveTileRecordIsTheCanonicalText) {
  // Lengths are written as decimal strings and the CRC as eight lowercase hex digits. So 1234
  // becomes "1234", and 0x0000ABCD keeps its leading zeros as "0000abcd".
  Result<PackageJson> record = tile_record_json(kRgbaProfile8, 1234, 0x0000ABCD);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(text_of(*record),
            R"({"bytes":"1234","crc32":"0000abcd","data":{"alpha":"straight","channels":"rgba",)"
            R"("depth":"u8","transfer":"profile"},"encoding":"quib.lz4-tile/1",)"
            R"("type":"quib.raster-tile/1"})");
}

TEST(TileRecord, LengthsAndChecksumsAtTheirLimits) {
  Result<PackageJson> record = tile_record_json(kRgbaProfile8, UINT64_MAX, 0xFFFFFFFF);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record->find("bytes")->if_string(), "18446744073709551615");
  EXPECT_EQ(*record->find("crc32")->if_string(), "ffffffff");
  // Zero shows the two formats side by side: bytes gets no padding ("0"), while the CRC stays
  // eight digits wide ("00000000").
  record = tile_record_json(kRgbaProfile8, 0, 0);
  EXPECT_EQ(*record->find("bytes")->if_string(), "0");
  EXPECT_EQ(*record->find("crc32")->if_string(), "00000000");
}

// The refusal must come before any write. The object keeps its single "keep" key and gains none of
// the record's keys.
TEST(TileRecord, RefusedLiveDescriptorLeavesTheRecordUntouched) {
  PixelDescriptor srgb{SampleKind::Unsigned, SampleEncoding::Srgb, AlphaMode::None, 3, 8};
  PackageJson::Object record{{"keep", PackageJson::boolean(true)}};
  Status status = write_tile_record(srgb, 10, 1, record);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Unsupported raster transfer");
  EXPECT_EQ(record.size(), 1u);
}

// The kept data object passes through whole, including the unknown "x" key. Each extra key joins
// the top level next to bytes, crc32 and encoding.
TEST(TileRecord, KeptDescriptorCarriesItsOwnFieldsAndOtherKeys) {
  KeptTileDescriptor kept{"quib.raster-tile/1", "quib.lz4-tile/1",
                          parsed(R"({"alpha":"none","channels":"gray","depth":"u16","x":1})"),
                          {{"note", PackageJson::text("kept")},
                           {"zzz", PackageJson::array({PackageJson::unsigned_integer(2)})}}};
  Result<PackageJson> record = tile_record_json(kept, 99, 0xDEADBEEF);
  ASSERT_TRUE(record);
  EXPECT_EQ(text_of(*record),
            R"({"bytes":"99","crc32":"deadbeef","data":{"alpha":"none","channels":"gray",)"
            R"("depth":"u16","x":1},"encoding":"quib.lz4-tile/1","note":"kept",)"
            R"("type":"quib.raster-tile/1","zzz":[2]})");
}

// Expected digests are Python's hashlib.sha256 over the texts shown.
TEST(TileRecord, RecoveryKeyIgnoresIdentityAndLocationOnly) {
  // {"bytes":"7","crc32":"00000001","data":{},"encoding":"raw","type":"quib.icc/1"}
  const std::string plain_key = "6c7bd665cb0ee478a88bad427d8c23a1a48e4f6d17d933c10b9e03c31238868b";
  // same_key says whether the row's digest must equal plain_key. Only "id" and "location" may
  // differ; adding "extra" or changing bytes from 7 to 8 must give another key.
  struct Case {
    const char* descriptor;
    bool same_key;
  } cases[] = {
      {R"({"bytes":"7","crc32":"00000001","data":{},"encoding":"raw","type":"quib.icc/1"})", true},
      {R"({"bytes":"7","crc32":"00000001","data":{},"encoding":"raw","type":"quib.icc/1",)"
       R"("id":"0123456789abcdef0123456789abcdef",)"
       R"("location":{"offset":"0","pack":"data/tiles-1.bin"}})",
       true},
      {R"({"bytes":"7","crc32":"00000001","data":{},"encoding":"raw","type":"quib.icc/1",)"
       R"("id":"ffffffffffffffffffffffffffffffff","location":{"offset":"512","pack":"x"}})",
       true},
      {R"({"bytes":"7","crc32":"00000001","data":{},"encoding":"raw","type":"quib.icc/1",)"
       R"("id":"0123456789abcdef0123456789abcdef","extra":true})",
       false},
      {R"({"bytes":"8","crc32":"00000001","data":{},"encoding":"raw","type":"quib.icc/1"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    Result<Sha256Digest> key = write_recovery_descriptor(parsed(c.descriptor));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(test::lowercase_hex(*key) == plain_key, c.same_key);
  }
}

// Built from the same inputs as the canonical-text test above, so this key pins the digest of that
// exact text.
TEST(TileRecord, RecoveryKeyOfALiveTileIsTheDigestOfItsRecordText) {
  Result<PackageJson> record = tile_record_json(kRgbaProfile8, 1234, 0x0000ABCD);
  ASSERT_TRUE(record);
  Result<Sha256Digest> key = write_recovery_descriptor(*record);
  ASSERT_TRUE(key);
  EXPECT_EQ(test::lowercase_hex(*key), "a49008a456ac847c0397a8b0757f59810c9e23e05ffb665cb29127a7cedc6c33");
}

// Each value tried parses as JSON but is not an object, including an array whose only element is
// an object. All of them fail with the same message.
TEST(TileRecord, RecoveryKeyRefusesValuesThatAreNoObject) {
  for (const char* text : {"[]", R"([{"bytes":"7"}])", "null", R"("descriptor")"}) {
    SCOPED_TRACE(text);
    Result<Sha256Digest> key = write_recovery_descriptor(parsed(text));
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), "Invalid recovery resource descriptor");
  }
}

}  // namespace
}  // namespace quib::tile_record_test
