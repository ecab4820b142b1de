#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"

namespace quib {

// Where a record is written: into a document package, or in the private context, the
// only one in which a record may carry a private effect program.
enum class RecordContext : std::uint8_t { Package = 0, Private = 1 };

// One row of the fixed registry of record kinds.
struct RecordKind {
  // "quib." + kind + "/" + version, compared byte for byte.
  std::string_view name;
  std::span<const RecordContext> contexts;
  std::span<const std::string_view> fields;
  // The listed fields that may be absent; the reference walk does not descend into them.
  std::span<const std::string_view> optional;
  // Low byte: the row's index; high byte: 1 for a resource kind, 0 for an object kind.
  std::uint16_t code;

  std::uint8_t index() const { return static_cast<std::uint8_t>(code & 0xFF); }
  bool is_resource() const { return (code >> 8) == 1; }
};

// The nineteen registered kinds: twelve object kinds, then seven resource kinds.
std::span<const RecordKind> record_kinds();

// The row whose name equals `name` exactly, or null.
const RecordKind* find_record_kind(std::string_view name);

// Whether `record` may be written in `context`: its "type" must be registered for the
// context, and an effect record must carry either a built-in descriptor or (only in the
// private context) a private program, with keyed values.
Status check_record_context(const PackageJson& record, RecordContext context);

// "Custom effects require private context" outside the private context.
Status check_custom_effect_context(RecordContext context);

// The reference object {"ref": identity text}.
PackageJson reference_object(const AuthoredIdentity& identity);

}  // namespace quib
