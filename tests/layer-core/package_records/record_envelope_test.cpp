/*
 * Tests the helpers that write authored records. These are the three-member record envelope, the
 * colour port reference, writers that leave out default or empty values, offsets written as
 * decimal strings, and turning handles into reference objects. json_text shows the compact written
 * form, in which keys come out in sorted order whatever order they were inserted in.
 */
#include "layer-core/package_records/record_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/layer-core/package_records/package_json_text.h"

namespace quib::record_envelope_test {
namespace {

using testing::json_text;

// value() throws if the text is refused, so every test here shares one identity that is known to
// be valid.
const AuthoredIdentity kIdentity = parse_identity("0123456789abcdef0123456789abcdef").value();

// The envelope holds exactly data, id and type. color_port puts the identity's reference object
// under "object" and adds "port":"color".
TEST(RecordEnvelope, ExactlyDataIdAndType) {
  EXPECT_EQ(json_text(record_envelope(kIdentity, "quib.stack/1", PackageJson::object())),
            R"({"data":{},"id":"0123456789abcdef0123456789abcdef","type":"quib.stack/1"})");
  EXPECT_EQ(json_text(color_port(kIdentity)), R"({"object":{"ref":"0123456789abcdef0123456789abcdef"},"port":"color"})");
}

// 1.0f is left out. 0.99999994f, the largest float below one, is written as its exact double value
// 0.9999999403953552. Infinity and NaN are refused with kNonfiniteAuthoredValue, and the object is
// left unchanged.
TEST(RecordEnvelope, FloatUnlessOne) {
  PackageJson data = PackageJson::object();
  ASSERT_TRUE(put_float_unless_one(data, "one", 1.0f));
  ASSERT_TRUE(put_float_unless_one(data, "below", 0.99999994f));
  EXPECT_EQ(json_text(data), R"({"below":0.9999999403953552})");
  for (float refused : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
    PackageJson untouched = PackageJson::object();
    EXPECT_EQ(put_float_unless_one(untouched, "value", refused).error(), kNonfiniteAuthoredValue);
    EXPECT_EQ(json_text(untouched), "{}");
  }
}

// visible=true equals its default of true, so it is dropped. locked=true differs from its default
// of false, so it is kept. An empty name is dropped. Here an empty object is dropped while an
// empty array is kept.
TEST(RecordEnvelope, FieldWritersLeaveDefaultsOut) {
  PackageJson data = PackageJson::object();
  put_flag_unless_default(data, "visible", true, true);
  put_flag_unless_default(data, "locked", true, false);
  put_name_unless_empty(data, SharedText());
  put_nonempty_value(data, "context", PackageJson::object());
  put_nonempty_value(data, "list", PackageJson::array());
  EXPECT_EQ(json_text(data), R"({"list":[],"locked":true})");
  put_name_unless_empty(data, SharedText("Photo"));
  EXPECT_EQ(json_text(*data.find("name")), R"("Photo")");
}

// Each offset component becomes a decimal string. This includes the int64 minimum,
// -9223372036854775808, which is written in full.
TEST(RecordEnvelope, OffsetsAsDecimalTexts) {
  EXPECT_EQ(json_text(encode_offset_text({std::numeric_limits<std::int64_t>::min(), 0})),
            R"(["-9223372036854775808","0"])");
  EXPECT_EQ(json_text(encode_offset_text({-3, 40})), R"(["-3","40"])");
}

// A handle that was taken and a handle that was never issued (7) both give kMissingAuthoredObject.
// One missing handle fails the whole list rather than giving a shorter array.
TEST(RecordEnvelope, DanglingHandlesAreMissingObjects) {
  HandleTable<Occurrence> occurrences;
  const AuthoredHandle live = occurrences.insert_object(kIdentity, Occurrence{}).value();
  const AuthoredHandle taken = occurrences.insert_object(new_random_identity(), Occurrence{}).value();
  occurrences.take_object(taken);
  EXPECT_EQ(json_text(PackageJson::array(entry_references(occurrences, {live}).value())),
            R"([{"ref":"0123456789abcdef0123456789abcdef"}])");
  EXPECT_EQ(entry_references(occurrences, {live, taken}).error(), kMissingAuthoredObject);
  EXPECT_EQ(entry_references(occurrences, {7}).error(), kMissingAuthoredObject);
}

}  // namespace
}  // namespace quib::record_envelope_test
