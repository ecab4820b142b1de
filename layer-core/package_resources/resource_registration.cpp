/*
 * Registers immutable resources and image records in a PackageInventory, keeping every identity in
 * one table only and accepting repeats only when they describe the same thing. Each new resource
 * grows inventory.descriptor_bound by an upper limit on its descriptor's JSON text, worked out by
 * worst_case_descriptor_length from a fixed skeleton plus the resource's data, encoding and type.
 * conflict_reason decides whether a repeat matches, and for shader modules it may swap in the
 * better-informed entry. check_opaque_against_authored compares a resource preserved from an
 * earlier package against an authored one under the same identity.
 */
#include "layer-core/package_resources/resource_registration.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "layer-core/base/checked_math.h"
#include "layer-core/json/json_text.h"
#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_records/record_kind.h"

namespace quib {
namespace {

// The largest 64-bit unsigned value in decimal, used as the worst-case "decoded_bytes".
constexpr std::string_view kLargestDecimal = "18446744073709551615";
// The encoding a non-tile resource may be written under, so its length enters the worst case.
constexpr std::string_view kCompressedEncoding = "quib.lz4-bytes/1";

// The worst-case descriptor without its data, encoding and type values, in key order:
// {"bytes":M,"crc32":"ffffffff","data":D,"encoding":E,"id":H,"location":{"offset":M,
// "pack":"packs/H.bin"},"type":T}.
constexpr std::string_view kWorstCaseSkeleton =
    R"({"bytes":"18446744073709551615","crc32":"ffffffff","data":,"encoding":,)"
    R"("id":"00000000000000000000000000000000","location":{"offset":"18446744073709551615",)"
    R"("pack":"packs/00000000000000000000000000000000.bin"},"type":})";

// Two for the quotes plus one per byte or its escape's length: "quib.icc/1", which has no escapes,
// gives 12.
std::uint64_t json_string_length(std::string_view text) {
  std::uint64_t length = 2;
  std::array<char, 6> unicode;
  for (char byte : text) {
    std::string_view escape = json_escape_of(static_cast<std::uint8_t>(byte), unicode);
    length += escape.empty() ? 1 : escape.size();
  }
  return length;
}

std::uint64_t worst_case_data_length(const ImmutableResource& resource) {
  if (resource.owner.kind() == ResourceOwnerKind::Tile || !resource.data.if_object())
    return package_json_text_length(resource.data);
  // Only non-tile object data can gain "decoded_bytes" when compressed, so a copy is given the
  // largest value before measuring.
  PackageJson data = resource.data;
  data.insert("decoded_bytes", PackageJson::text(std::string(kLargestDecimal)));
  return package_json_text_length(data);
}

std::string_view worst_case_encoding(const ImmutableResource& resource) {
  // "raw" (3 characters) is measured as "quib.lz4-bytes/1" (16); a longer encoding is kept as it
  // is.
  if (resource.owner.kind() == ResourceOwnerKind::Tile ||
      resource.encoding.size() > kCompressedEncoding.size())
    return resource.encoding;
  return kCompressedEncoding;
}

bool same_descriptor(const ImmutableResource& a, const ImmutableResource& b) {
  // The owner is not part of the descriptor; conflict_reason checks it separately.
  return a.type == b.type && a.encoding == b.encoding && package_json_eq(a.data, b.data);
}

bool same_stored_form(const ContentStoredForm& a, const ContentStoredForm& b) {
  return a.compressed == b.compressed && std::ranges::equal(a.stored(), b.stored());
}

// Two shader modules under one identity are one resource when their texts are equal and
// their stored forms, where both are known, agree. The registered resource gives way to
// the new one when only the new one knows its stored form.
std::optional<std::string_view> reconcile_shader_modules(ImmutableResource& registered,
                                                         ImmutableResource& incoming) {
  const RasterContent& old_content = registered.owner.content();
  const RasterContent& new_content = incoming.owner.content();
  // Compares the texts byte for byte, not the content objects.
  if (*old_content.bytes() != *new_content.bytes()) return "shader bytes differ";
  const ContentStoredForm* old_form = old_content.stored_form.get();
  const ContentStoredForm* new_form = new_content.stored_form.get();
  if (old_form && new_form && !same_stored_form(*old_form, *new_form))
    return "encoded shader bytes differ";
  // The map entry takes the incoming owner so that the known stored form is kept. incoming is left
  // moved-from and is not used again.
  if (!old_form && new_form) registered = std::move(incoming);
  return std::nullopt;
}

std::optional<std::string_view> conflict_reason(ImmutableResource& registered,
                                                ImmutableResource& incoming) {
  // Checked before the owner, so even the same owner with different data is a conflict.
  if (!same_descriptor(registered, incoming)) return "descriptor differs";
  // A repeat by the same owner changes nothing.
  if (same_owner(registered.owner, incoming.owner)) return std::nullopt;
  if (registered.owner.kind() == ResourceOwnerKind::ShaderBytes &&
      incoming.owner.kind() == ResourceOwnerKind::ShaderBytes)
    return reconcile_shader_modules(registered, incoming);
  return "owner differs";
}

bool is_wrapped_encoding(std::string_view encoding) {
  return encoding == kCompressedEncoding || encoding == "quib.deflate-bytes/1";
}

bool has_extra_members(const PackageJson& extra) {
  const PackageJson::Object* members = extra.if_object();
  return members == nullptr || !members->empty();
}

}  // namespace

std::uint64_t worst_case_descriptor_length(const ImmutableResource& resource) {
  std::uint64_t length = kWorstCaseSkeleton.size();
  length = saturating_add(length, worst_case_data_length(resource));
  length = saturating_add(length, json_string_length(worst_case_encoding(resource)));
  return saturating_add(length, json_string_length(resource.type));
}

Result<PackageJson> register_immutable_resource(PackageInventory& inventory,
                                                ImmutableResource resource) {
  AuthoredIdentity identity = resource_identity(resource);
  // An identity already used by an image or slot cannot also name a resource.
  if (inventory.images.contains(identity) || inventory.slots.contains(identity))
    return fail(kIdentitiesOverlap);
  auto registered = inventory.resources.find(identity);
  if (registered != inventory.resources.end()) {
    // conflict_reason may replace the registered entry in place, which is why it takes the map
    // value by reference.
    if (std::optional<std::string_view> reason = conflict_reason(registered->second, resource)) {
      // For example "Conflicting immutable resource identity {hex} (quib.wgsl/1): shader bytes
      // differ".
      return fail("Conflicting immutable resource identity " + identity.hex() + " (" +
                  resource.type + "): " + std::string(*reason));
    }
    // Accepted repeats do not add to descriptor_bound.
    return reference_object(identity);
  }
  // Saturating sums hold the bound at the largest value instead of wrapping round.
  std::uint64_t bound = saturating_add(worst_case_descriptor_length(resource),
                                       std::uint64_t{1});
  inventory.descriptor_bound = saturating_add(inventory.descriptor_bound, bound);
  // Inserted only after the bound is computed, because the resource is moved in here.
  inventory.resources.emplace(identity, std::move(resource));
  return reference_object(identity);
}

Result<PackageJson> register_image_record(PackageInventory& inventory,
                                          const AuthoredIdentity& identity, PackageJson data) {
  if (inventory.resources.contains(identity) || inventory.slots.contains(identity))
    return fail(kIdentitiesOverlap);
  // try_emplace leaves data untouched when the key already exists, so it can still be compared
  // below.
  auto [registered, inserted] = inventory.images.try_emplace(identity, std::move(data));
  if (!inserted && !package_json_eq(registered->second, data))
    return fail("Conflicting immutable image identity");
  return reference_object(identity);
}

Result<bool> check_opaque_against_authored(
    const std::map<AuthoredIdentity, ImmutableResource>& resources,
    const PreservedResource& preserved) {
  auto authored = resources.find(preserved.identity);
  // No authored resource under the identity: the preserved one is not replaced.
  if (authored == resources.end()) return false;
  bool wrapped = is_wrapped_encoding(preserved.encoding);
  PackageJson data = preserved.data;
  // Wrapped encodings are compared without "decoded_bytes", since the authored data lacks it;
  // non-object data for a wrapped encoding fails.
  if (wrapped) {
    PackageJson::Object* members = data.if_object();
    if (members == nullptr) return fail("Invalid wrapped resource descriptor");
    members->erase("decoded_bytes");
  }
  const ImmutableResource& resource = authored->second;
  // Extra members must form an empty object, and any non-object extra counts as extra. A wrapped
  // preserved encoding skips the encoding comparison.
  bool matches = preserved.type == resource.type && package_json_eq(data, resource.data) &&
                 !has_extra_members(preserved.extra) &&
                 (wrapped || preserved.encoding == resource.encoding);
  if (!matches) return fail("Opaque resource conflicts with authored resource");
  return true;
}

}  // namespace quib
