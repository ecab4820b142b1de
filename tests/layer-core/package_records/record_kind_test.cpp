/*
 * Tests the registry of record kinds. It checks each kind's name, code, position and allowed
 * contexts, and its field and optional-field lists. It checks that lookup matches only the exact
 * name. It also checks check_record_context, including the rules for effect data, and the text
 * written for a reference object. Parameterised cases give a record text, a context and the
 * expected first error, with an empty error meaning the record passes.
 */
#include "layer-core/package_records/record_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "layer-core/json/package_json_reader.h"
#include "layer-core/json/package_json_writer.h"

namespace quib::record_kind_test {
namespace {

// The first twelve kinds take codes 0x000 to 0x00B. The rest take 0x10C onward, so their low bits
// keep counting the position while 0x100 is also set. index() must equal each kind's position in
// record_kinds().
TEST(RecordKind, EveryKindIsRegisteredUnderItsCodeInBothContexts) {
  struct Row {
    const char* name;
    std::uint16_t code;
  };
  const Row rows[] = {
      {"quib.composition/2", 0x000},   {"quib.stack/1", 0x001},
      {"quib.occurrence/3", 0x002},    {"quib.paint-source/2", 0x003},
      {"quib.image/1", 0x004},         {"quib.image-object/1", 0x005},
      {"quib.vector-object/1", 0x006}, {"quib.coverage-source/2", 0x007},
      {"quib.effect/2", 0x008},        {"quib.selection/1", 0x009},
      {"quib.guides/1", 0x00A},        {"quib.output/2", 0x00B},
      {"quib.raster-tile/1", 0x10C},   {"quib.selection-coverage/1", 0x10D},
      {"quib.vector-items/1", 0x10E},  {"quib.icc/1", 0x10F},
      {"quib.wgsl/1", 0x110},          {"quib.photo-metadata/1", 0x111},
      {"quib.lut3d/1", 0x112},
  };
  // Checking the count first means the loop over rows covers every registered kind.
  ASSERT_EQ(record_kinds().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const RecordKind* kind = find_record_kind(rows[i].name);
    ASSERT_NE(kind, nullptr) << rows[i].name;
    EXPECT_EQ(kind, &record_kinds()[i]) << rows[i].name;
    EXPECT_EQ(kind->code, rows[i].code) << rows[i].name;
    EXPECT_EQ(kind->index(), i) << rows[i].name;
    ASSERT_EQ(kind->contexts.size(), 2u);
    EXPECT_EQ(kind->contexts[0], RecordContext::Package);
    EXPECT_EQ(kind->contexts[1], RecordContext::Private);
  }
}

TEST(RecordKind, FieldsAndOptionalFieldsFollowTheRegistry) {
  // Joins the names, each followed by a space, so a list compares as one string with its order
  // kept.
  auto names = [](std::span<const std::string_view> list) {
    std::string joined;
    for (std::string_view name : list) joined += std::string(name) + " ";
    return joined;
  };
  EXPECT_EQ(
      names(find_record_kind("quib.occurrence/3")->fields),
      "content name visible locked alpha_locked reference opacity blend attachment offset mask ");
  EXPECT_EQ(names(find_record_kind("quib.output/2")->fields),
            "source name context sdr proof representation ");
  EXPECT_EQ(names(find_record_kind("quib.output/2")->optional), "representation ");
  EXPECT_EQ(names(find_record_kind("quib.lut3d/1")->fields), "size domain title decoded_bytes ");
  // quib.output/2 is the only kind with optional fields.
  for (const RecordKind& kind : record_kinds()) {
    EXPECT_EQ(kind.optional.empty(), kind.name != "quib.output/2") << kind.name;
  }
}

TEST(RecordKind, OnlyTheExactNameIsFound) {
  // Lookup is case-sensitive, does not trim, and needs the full name with its exact version.
  for (const char* name : {"quib.occurrence/2", "quib.occurrence/4", "QUIB.stack/1", "quib.Stack/1",
                           "quib.stack/1 ", "quib.stack/", "quib.stack", "", "quib.effect/1"}) {
    EXPECT_EQ(find_record_kind(name), nullptr) << name;
  }
}

struct ContextCase {
  const char* record;
  RecordContext context;
  const char* error;  // empty: the record passes
};

class RecordContextCheck : public ::testing::TestWithParam<ContextCase> {};

// An empty expected error asserts success. Otherwise the exact first failure message must match.
TEST_P(RecordContextCheck, GivesTheFirstFailure) {
  Result<PackageJson> record = parse_package_metadata(GetParam().record, 1 << 20);
  ASSERT_TRUE(record.has_value()) << record.error();
  Status checked = check_record_context(*record, GetParam().context);
  if (std::string(GetParam().error).empty()) {
    EXPECT_TRUE(checked.has_value()) << checked.error();
  } else {
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), GetParam().error);
  }
}

constexpr auto kPackage = RecordContext::Package;
constexpr auto kPrivate = RecordContext::Private;

INSTANTIATE_TEST_SUITE_P(
    Records, RecordContextCheck,
    ::testing::Values(ContextCase{R"({"type":"quib.stack/1","data":{}})", kPackage, ""},
                    ContextCase{R"({"type":"quib.output/2","data":{"source":1}})", kPackage, ""},
                    ContextCase{R"({"type":"quib.icc/1"})", kPackage, ""},
                    ContextCase{R"({"type":"quib.raster-tile/1","data":7})", kPrivate, ""},
                    ContextCase{R"({"data":{}})", kPackage, "Unknown authored record type"},
                    ContextCase{R"({"type":3})", kPackage, "Unknown authored record type"},
                    ContextCase{R"({"type":"quib.occurrence/2"})", kPackage,
                                "Unknown authored record type"},
                    ContextCase{R"([1])", kPackage, "Unknown authored record type"}));

INSTANTIATE_TEST_SUITE_P(
    EffectRecords, RecordContextCheck,
    ::testing::Values(
        ContextCase{
            R"({"type":"quib.effect/2","data":{"builtin":"paper","version":1,"values":{}}})",
            kPackage, ""},
        ContextCase{
            R"({"type":"quib.effect/2","data":{"builtin":"x","version":4294967295,"values":{}}})",
            kPackage, ""},
        ContextCase{R"({"type":"quib.effect/2","data":{"program":{},"values":{}}})", kPrivate, ""},
        ContextCase{R"({"type":"quib.effect/2","data":{"program":{},"values":{}}})", kPackage,
                    "Custom effects require private context"},
        ContextCase{R"({"type":"quib.effect/2"})", kPackage, "Expected effect data"},
        ContextCase{R"({"type":"quib.effect/2","data":[]})", kPackage, "Expected effect data"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":1,"program":1,"values":[]}})",
                    kPackage, "Expected keyed effect values"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":"a","version":1}})", kPackage,
                    "Expected keyed effect values"},
        ContextCase{
            R"({"type":"quib.effect/2","data":{"builtin":"a","version":1,"program":{},"values":{}}})",
            kPrivate, "Effect requires one built-in descriptor or private program"},
        ContextCase{R"({"type":"quib.effect/2","data":{"values":{}}})", kPrivate,
                    "Effect requires one built-in descriptor or private program"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":"a","values":{}}})", kPackage,
                    "Effect requires one built-in descriptor or private program"},
        ContextCase{R"({"type":"quib.effect/2","data":{"program":{},"version":1,"values":{}}})",
                    kPrivate, "Effect requires one built-in descriptor or private program"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":"","version":1,"values":{}}})",
                    kPackage, "Invalid built-in effect identity"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":null,"version":0,"values":{}}})",
                    kPackage, "Invalid built-in effect identity"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":"a","version":0,"values":{}}})",
                    kPackage, "Invalid built-in effect version"},
        ContextCase{
            R"({"type":"quib.effect/2","data":{"builtin":"a","version":4294967296,"values":{}}})",
            kPackage, "Invalid built-in effect version"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":"a","version":1.0,"values":{}}})",
                    kPackage, "Invalid built-in effect version"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":"a","version":-1,"values":{}}})",
                    kPackage, "Invalid built-in effect version"},
        ContextCase{R"({"type":"quib.effect/2","data":{"builtin":"a","version":"1","values":{}}})",
                    kPackage, "Invalid built-in effect version"},
        ContextCase{R"({"type":"quib.effect/2","data":{"program":[],"values":{}}})", kPrivate,
                    "Expected private effect program"}));

// The context rule alone: Package is refused with the same message that custom effect records
// give, and Private is accepted.
TEST(RecordKind, CustomEffectContext) {
  EXPECT_EQ(check_custom_effect_context(RecordContext::Package).error(),
            "Custom effects require private context");
  EXPECT_TRUE(check_custom_effect_context(RecordContext::Private).has_value());
}

// Byte i is 0x10*i + 0x0F - i. For i=0 that is 0x0F and for i=1 it is 0x1E, so the written text
// runs 0f1e2d… in lowercase hex under "ref".
TEST(RecordKind, ReferenceObjectHoldsTheIdentityText) {
  AuthoredIdentity identity;
  for (std::size_t i = 0; i < identity.bytes.size(); ++i)
    identity.bytes[i] = static_cast<std::uint8_t>(0x10 * i + 0x0F - i);
  std::vector<std::uint8_t> text = write_package_json(reference_object(identity));
  EXPECT_EQ(std::string(text.begin(), text.end()), R"({"ref":"0f1e2d3c4b5a69788796a5b4c3d2e1f0"})");
}

}  // namespace
}  // namespace quib::record_kind_test
