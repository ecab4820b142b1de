/*
 * Validates a manifest's shape: the "objects" and "resources" arrays must exist and stay within
 * their counts, and a walk over every value checks that each reference object is well formed.
 * ReferenceWalk takes values from an explicit stack rather than recursing. Each visit counts
 * against a step limit and each level against a depth limit. Children are refused when pushing
 * them would commit more visits than the remaining budget.
 */
#include "layer-core/package_records/manifest_validation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "layer-core/package_records/record_kind.h"

namespace quib {
namespace {

constexpr char kTraversalExceedsLimit[] = "Reference traversal exceeds limit";

Status check_member_array(const PackageJson& manifest, std::string_view key,
                          std::uint64_t limit) {
  const PackageJson* member = manifest.find(key);
  if (!member) return fail("Missing package field " + std::string(key));
  const PackageJson::Array* entries = member->if_array();
  if (!entries) return fail("Expected package array");
  // An array of exactly the limit passes, and one entry more fails.
  if (entries->size() > limit) return fail("Manifest record limit exceeded");
  return {};
}

struct PendingValue {
  const PackageJson* value;
  // Levels below the walked root, which is at depth 0.
  std::uint32_t depth;
};

// The kind named by an object's "type" when that kind has optional fields, else null.
const RecordKind* kind_with_optional_fields(const PackageJson::Object& members) {
  auto type = members.find("type");
  if (type == members.end() || !type->second.if_string()) return nullptr;
  const RecordKind* kind = find_record_kind(*type->second.if_string());
  // Null when "type" is missing or is not text, names no registered kind, or names a kind without
  // optional fields.
  return kind && !kind->optional.empty() ? kind : nullptr;
}

bool is_optional_field(const RecordKind& kind, std::string_view key) {
  return std::ranges::find(kind.optional, key) != kind.optional.end();
}

class ReferenceWalk {
 public:
  explicit ReferenceWalk(std::uint64_t limit) : limit_(limit) {}

  Result<std::vector<AuthoredIdentity>> run(const PackageJson& root) {
    stack_.push_back({&root, 0});
    while (!stack_.empty()) {
      PendingValue top = stack_.back();
      stack_.pop_back();
      TRY(visit(top));
    }
    return std::move(identities_);
  }

 private:
  Status visit(PendingValue pending) {
    // The counter cannot wrap. A walk that has made UINT64_MAX visits fails instead.
    if (visits_ == UINT64_MAX) return fail("Reference traversal overflow");
    ++visits_;
    // Every value counts, scalars included. Example: a limit of 3 admits an array of two numbers,
    // which is three visits, but not an array of three.
    if (visits_ > limit_) return fail(kTraversalExceedsLimit);
    const PackageJson& value = *pending.value;
    bool is_container = value.if_array() || value.if_object();
    // A scalar may sit at depth 127, but an array or object there fails, and any value deeper than
    // 127 fails.
    if (pending.depth > kReferenceDepthLimit ||
        (pending.depth == kReferenceDepthLimit && is_container)) {
      return fail(kTraversalExceedsLimit);
    }
    if (const PackageJson::Array* elements = value.if_array()) {
      return push_elements(*elements, pending.depth);
    }
    if (const PackageJson::Object* members = value.if_object()) {
      // An object holding a "ref" key is taken as a reference, and its members are not walked.
      if (members->contains("ref")) return take_reference(*members);
      return push_members(*members, pending.depth);
    }
    return {};
  }

  // What is left of the visit limit once everything already pushed is visited.
  std::uint64_t budget() const {
    std::uint64_t committed = visits_ + stack_.size();
    // Values already pushed are counted as if visited, so the stack never commits more than the
    // limit. Example: with limit 10, 4 visits and 3 pending values leave a budget of 3, so an
    // object of 4 members fails.
    return committed >= limit_ ? 0 : limit_ - committed;
  }

  Status push_elements(const PackageJson::Array& elements, std::uint32_t depth) {
    if (elements.size() > budget()) return fail(kTraversalExceedsLimit);
    for (const PackageJson& element : elements) stack_.push_back({&element, depth + 1});
    return {};
  }

  Status push_members(const PackageJson::Object& members, std::uint32_t depth) {
    if (members.size() > budget()) return fail(kTraversalExceedsLimit);
    const RecordKind* kind = kind_with_optional_fields(members);
    for (const auto& [key, member] : members) {
      const PackageJson::Object* data = member.if_object();
      // A registered record's "data" object is not visited itself. Its members are pushed
      // directly, two levels below the record, leaving out the kind's optional fields.
      if (kind && key == "data" && data) {
        push_data_members(*kind, *data, depth);
      } else {
        stack_.push_back({&member, depth + 1});
      }
    }
    return {};
  }

  // A record's data members other than its kind's optional fields, two levels down.
  void push_data_members(const RecordKind& kind, const PackageJson::Object& data,
                         std::uint32_t depth) {
    for (const auto& [key, member] : data) {
      if (!is_optional_field(kind, key)) stack_.push_back({&member, depth + 2});
    }
  }

  Status take_reference(const PackageJson::Object& members) {
    // The envelope must hold "ref" alone, and its value must be text that parses as an identity;
    // otherwise the walk fails.
    if (members.size() != 1) return fail("Invalid reference envelope");
    const std::string* text = members.begin()->second.if_string();
    if (!text) return fail("Invalid reference identity");
    identities_.push_back(TRY(parse_identity(*text)));
    return {};
  }

  std::uint64_t limit_;
  std::uint64_t visits_ = 0;
  std::vector<PendingValue> stack_;
  std::vector<AuthoredIdentity> identities_;
};

}  // namespace

Result<std::vector<AuthoredIdentity>> resolve_manifest_references(const PackageJson& root,
                                                                  std::uint64_t step_limit) {
  return ReferenceWalk(step_limit).run(root);
}

Status validate_manifest(const PackageJson& manifest, const ManifestLimits& limits) {
  if (!manifest.if_object()) return fail("Expected package object");
  TRY(check_member_array(manifest, "objects", limits.objects));
  TRY(check_member_array(manifest, "resources", limits.resources));
  // The identities are discarded, and only a failure of the walk matters here. The counts are
  // checked first, so an oversized array fails before any walk.
  TRY(resolve_manifest_references(manifest, limits.reference_steps));
  return {};
}

}  // namespace quib
