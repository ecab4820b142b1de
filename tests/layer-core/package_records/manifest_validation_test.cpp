/*
 * Tests how a package manifest is validated and how references are gathered from it.
 * validate_manifest is checked against record-count limits and against shape and reference errors.
 * resolve_manifest_references is checked for the order it returns identities in, for its depth
 * limit and for its step limit. The helpers turn text into a PackageJson, or build a manifest
 * whose lists hold default values, so that each case can compare its first error as a string.
 */
#include "layer-core/package_records/manifest_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer-core/json/package_json_reader.h"

namespace quib::manifest_validation_test {
namespace {

// Two different identities, each written as 32 lowercase hex characters, which is the form the
// validator accepts.
constexpr char kIdA[] = "0123456789abcdef0123456789abcdef";
constexpr char kIdB[] = "fedcba9876543210fedcba9876543210";

// Parses with a size limit of 1 << 20 = 1,048,576 bytes. On failure it records a nonfatal
// expectation and returns a default value, so the case goes on and fails again on its error
// comparison.
PackageJson parse(std::string_view text) {
  Result<PackageJson> value = parse_package_metadata(text, 1 << 20);
  EXPECT_TRUE(value) << value.error();
  return value ? *value : PackageJson();
}

// PackageJson::Array(n) holds n default entries, so the manifest has the required "objects" and
// "resources" arrays and nothing else.
PackageJson manifest_with(std::size_t objects, std::size_t resources) {
  PackageJson manifest = PackageJson::object();
  manifest.insert("objects", PackageJson::array(PackageJson::Array(objects)));
  manifest.insert("resources", PackageJson::array(PackageJson::Array(resources)));
  return manifest;
}

// Maps success to the empty string, so passing and failing cases can share one EXPECT_EQ.
std::string error_of(const Status& status) { return status ? "" : status.error(); }

// The limits are 65,536 objects and 262,144 resources, and both are accepted when met exactly. One
// more entry in either list gives the same error, whatever the other list holds.
TEST(ManifestValidation, RecordCountsAreBoundedInclusively) {
  struct Case {
    std::size_t objects, resources;
    std::string error;
  } cases[] = {
      {65'536, 262'144, ""},
      {65'537, 0, "Manifest record limit exceeded"},
      {0, 262'145, "Manifest record limit exceeded"},
  };
  // Null entries count as visits too, so the walk limit is raised out of the way here.
  ManifestLimits limits;
  // The largest case has 65,536 + 262,144 = 327,680 entries plus its containers, which is well
  // under one million steps.
  limits.reference_steps = 1'000'000;
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(validate_manifest(manifest_with(c.objects, c.resources), limits)),
              c.error)
        << c.objects << " " << c.resources;
  }
}

// Each message is the first failure that validate_manifest reports for that manifest under
// kManifestLimits. An empty message means the manifest passes.
TEST(ManifestValidation, ShapeAndReferenceErrors) {
  struct Case {
    const char* manifest;
    const char* error;
  } cases[] = {
      {R"([])", "Expected package object"},
      {R"({"resources":[]})", "Missing package field objects"},
      {R"({"objects":[]})", "Missing package field resources"},
      {R"({"objects":{},"resources":[]})", "Expected package array"},
      {R"({"objects":[],"resources":3})", "Expected package array"},
      {R"({"objects":[{"ref":"0123456789abcdef0123456789abcdef","x":1}],"resources":[]})",
       "Invalid reference envelope"},
      {R"({"objects":[{"ref":7}],"resources":[]})", "Invalid reference identity"},
      {R"({"objects":[{"ref":"0123456789ABCDEF0123456789ABCDEF"}],"resources":[]})",
       "Invalid portable identity"},
      {R"({"objects":[],"resources":[],"root":{"ref":"00"}})", "Invalid portable identity"},
      // Only an output's representation is skipped; the same value elsewhere is walked.
      {R"({"objects":[{"type":"quib.output/2","data":{"representation":{"ref":1,"x":2}}}],
           "resources":[]})",
       ""},
      {R"({"objects":[{"type":"quib.output/2","data":{"name":{"ref":1,"x":2}}}],
           "resources":[]})",
       "Invalid reference envelope"},
      {R"({"objects":[{"type":"quib.stack/1","data":{"representation":{"ref":1}}}],
           "resources":[]})",
       "Invalid reference identity"},
      {R"({"objects":[],"resources":[],"x":{"representation":{"ref":1}}})",
       "Invalid reference identity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(validate_manifest(parse(c.manifest), kManifestLimits)), c.error)
        << c.manifest;
  }
}

// The root is {"a":{"ref":A},"b":[{"ref":A},{"ref":B}]}. The walk pushes a and then b, so b pops
// first. b pushes ref A and then ref B, so B pops first, then A. Last comes a, giving A. The
// result is B, A, A.
TEST(ManifestValidation, ReferencesComeInReverseWalkOrder) {
  PackageJson root = parse(std::string(R"({"a":{"ref":")") + kIdA + R"("},"b":[{"ref":")" +
                           kIdA + R"("},{"ref":")" + kIdB + R"("}]})");
  Result<std::vector<AuthoredIdentity>> ids = resolve_manifest_references(root, 100);
  ASSERT_TRUE(ids) << ids.error();
  std::vector<std::string> texts;
  for (const AuthoredIdentity& id : *ids) texts.push_back(id.hex());
  // Members and elements are pushed in order and popped last first; repeats are kept.
  EXPECT_EQ(texts, (std::vector<std::string>{kIdB, kIdA, kIdA}));
}

// Wraps the innermost value in `levels` single-element arrays, so the innermost value ends up at
// depth `levels`.
PackageJson nested_arrays(std::size_t levels, PackageJson innermost) {
  PackageJson value = std::move(innermost);
  for (std::size_t i = 0; i < levels; ++i) value = PackageJson::array({std::move(value)});
  return value;
}

// A leaf at depth 127 passes, whether it is null or text. A container at depth 127 is refused even
// when it is empty, and so is any value at depth 128.
TEST(ManifestValidation, DepthLimitRefusesContainersAtTheLastLevel) {
  // The root is at depth 0; 127 nested arrays put the innermost value at depth 127.
  EXPECT_TRUE(resolve_manifest_references(nested_arrays(127, PackageJson()), 1000));
  EXPECT_TRUE(resolve_manifest_references(nested_arrays(127, PackageJson::text("x")), 1000));
  EXPECT_EQ(resolve_manifest_references(nested_arrays(127, PackageJson::array()), 1000).error(),
            "Reference traversal exceeds limit");
  EXPECT_EQ(resolve_manifest_references(nested_arrays(128, PackageJson()), 1000).error(),
            "Reference traversal exceeds limit");
}

// The step limit is inclusive: a walk that makes exactly as many visits as the limit allows still
// passes.
TEST(ManifestValidation, StepLimitCountsEveryVisitedValue) {
  // The array and its ten elements make eleven visits.
  PackageJson ten = PackageJson::array(PackageJson::Array(10, PackageJson::boolean(true)));
  EXPECT_TRUE(resolve_manifest_references(ten, 11));
  EXPECT_EQ(resolve_manifest_references(ten, 10).error(), "Reference traversal exceeds limit");

  // A reference object is one visit; its member is not visited.
  PackageJson reference = parse(std::string(R"([{"ref":")") + kIdA + R"("}])");
  // The outer array and the reference object make two visits, so a limit of 2 passes and a limit
  // of 1 does not.
  EXPECT_TRUE(resolve_manifest_references(reference, 2));
  EXPECT_EQ(resolve_manifest_references(reference, 1).error(),
            "Reference traversal exceeds limit");
}

}  // namespace
}  // namespace quib::manifest_validation_test
