/*
 * Reads structs and internally tagged unions through caller-supplied field readers, which store
 * each value by field index. read_struct sends an object to read_members and a positional array to
 * read_elements. VariantFields holds a cursor already past a union's tag, so a variant's reader
 * reuses those same two routines. read_tagged_union first tries one pass with the tag first; when
 * that fails, it reads the value again from a buffer and finds the tag with a separate scan.
 */
#include "layer-core/effect_json/json_struct_reader.h"

#include <algorithm>
#include <bit>
#include <string>

namespace quib {
namespace {

std::string positional_description(const StructShape& shape) {
  std::size_t count = shape.fields.size();
  // For example, "struct T" with 3 fields gives "struct T with 3 elements"; with 1 field the noun
  // is singular.
  return std::string(shape.description) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

std::optional<std::size_t> field_index(const StructShape& shape, std::string_view key) {
  // The index is the field's declared position, which is also its bit in `required` and in
  // read_members' `seen`.
  auto found = std::ranges::find(shape.fields, key);
  if (found == shape.fields.end()) return std::nullopt;
  return static_cast<std::size_t>(found - shape.fields.begin());
}

// The tag member of a union's object among the struct's members.
struct TagMember {
  std::string_view key;
  // Whether it has been read already, so that another one is a duplicate; otherwise it
  // was read in a pass of its own and is skipped.
  bool read = false;
};

JsonResult<void> read_tag_member(EffectJsonReader& reader, const TagMember& tag) {
  // The tag's value is never a field, so it is only skipped.
  if (tag.read)
    return std::unexpected(reader.error("duplicate field `" + std::string(tag.key) + "`"));
  JSON_TRY(reader.skip_value());
  return {};
}

JsonResult<void> read_members(EffectJsonReader& reader, EffectJsonReader::ObjectCursor& cursor,
                              const StructShape& shape, FieldReader read_field,
                              const TagMember& tag) {
  // Bit i set means field i has been read, matching the layout of shape.required.
  std::uint32_t seen = 0;
  std::optional<std::string> leftover;
  while (std::optional<std::string_view> key = JSON_TRY(reader.next_key(cursor))) {
    // read_struct passes a default TagMember, whose empty key turns this check off.
    if (!tag.key.empty() && *key == tag.key) {
      JSON_TRY(read_tag_member(reader, tag));
      continue;
    }
    std::optional<std::size_t> index = field_index(shape, *key);
    if (!index) {
      if (shape.unknown == UnknownFields::Refuse)
        return std::unexpected(reader.error("unknown field `" + std::string(*key) +
                                            "`, expected " + expected_names(shape.fields)));
      // Only the first unknown key is kept, and it is reported after the loop, so a missing
      // required field is reported ahead of it.
      if (shape.unknown == UnknownFields::RefuseAfterFields && !leftover) leftover.emplace(*key);
      JSON_TRY(reader.skip_value());
      continue;
    }
    std::uint32_t bit = std::uint32_t{1} << *index;
    // The duplicate is refused before read_field runs, so the second value is never read.
    if (seen & bit)
      return std::unexpected(reader.error("duplicate field `" + std::string(*key) + "`"));
    seen |= bit;
    JSON_TRY(read_field(reader, *index));
  }
  // Example: required 0b101 and seen 0b001 give missing 0b100; countr_zero picks field 2, the
  // first missing field in declared order.
  if (std::uint32_t missing = shape.required & ~seen)
    return std::unexpected(reader.error(
        "missing field `" + std::string(shape.fields[std::countr_zero(missing)]) + "`"));
  if (leftover) return std::unexpected(reader.error("unknown field `" + *leftover + "`"));
  return {};
}

JsonResult<void> read_elements(EffectJsonReader& reader, EffectJsonReader::ArrayCursor& cursor,
                               const StructShape& shape, FieldReader read_field) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (!JSON_TRY(reader.next_element(cursor))) {
      // The shifts clear bits below i, leaving required fields at i or later. Example: required
      // 0b0110 with the array ending at i=1 gives invalid length 1. If it ends at i=3, nothing is
      // required, and the later fields keep the caller's values.
      if (std::uint32_t missing = shape.required >> i << i)
        return std::unexpected(
            reader.invalid_length(std::countr_zero(missing), positional_description(shape)));
      return {};
    }
    JSON_TRY(read_field(reader, i));
  }
  // Once every field is read, any further element is surplus.
  if (JSON_TRY(reader.next_element(cursor)))
    return std::unexpected(reader.surplus_elements(cursor, shape.fields.size()));
  return {};
}

}  // namespace

JsonResult<void> read_struct(EffectJsonReader& reader, const StructShape& shape,
                             FieldReader read_field) {
  // Peeking does not consume, so the token can choose the form before anything is entered.
  JsonToken token = JSON_TRY(reader.peek());
  if (token == JsonToken::Object) {
    EffectJsonReader::ObjectCursor cursor = JSON_TRY(reader.enter_object());
    return read_members(reader, cursor, shape, read_field, TagMember{});
  }
  if (token == JsonToken::Array && shape.positional) {
    EffectJsonReader::ArrayCursor cursor = JSON_TRY(reader.enter_array());
    return read_elements(reader, cursor, shape, read_field);
  }
  // An array whose shape is not positional also ends here.
  return std::unexpected(reader.invalid_type(shape.description));
}

JsonResult<void> VariantFields::read(const StructShape& shape, FieldReader read_field) {
  // tag_read_ decides whether a further tag member among the fields is a duplicate or is simply
  // skipped.
  if (members_) return read_members(reader_, *members_, shape, read_field, {tag_, tag_read_});
  return read_elements(reader_, elements_, shape, read_field);
}

JsonResult<void> VariantFields::read_unit() {
  if (members_) {
    // Other members are skipped, but a tag member still goes through the duplicate check.
    while (std::optional<std::string_view> key = JSON_TRY(reader_.next_key(*members_))) {
      if (*key == tag_)
        JSON_TRY(read_tag_member(reader_, {tag_, tag_read_}));
      else
        JSON_TRY(reader_.skip_value());
    }
    return {};
  }
  // After the tag nothing may follow, so any element is surplus against 0 expected.
  if (JSON_TRY(reader_.next_element(elements_)))
    return std::unexpected(reader_.surplus_elements(elements_, 0));
  return {};
}

namespace {

constexpr char kVariantIdentifier[] = "variant identifier";

// The variant named by the object's single tag member.
JsonResult<std::size_t> find_tag(EffectJsonReader& reader, const TaggedShape& shape) {
  // This runs on its own buffered reader, so reading every member here leaves the content reader
  // at the start.
  EffectJsonReader::ObjectCursor cursor = JSON_TRY(reader.enter_object());
  std::optional<std::size_t> variant;
  while (std::optional<std::string_view> key = JSON_TRY(reader.next_key(cursor))) {
    if (*key != shape.tag) {
      JSON_TRY(reader.skip_value());
      continue;
    }
    if (variant)
      return std::unexpected(reader.error("duplicate field `" + std::string(shape.tag) + "`"));
    variant = JSON_TRY(reader.read_variant(shape.variants, kVariantIdentifier, {}));
  }
  if (!variant)
    return std::unexpected(reader.error("missing field `" + std::string(shape.tag) + "`"));
  return *variant;
}

}  // namespace

JsonResult<void> read_tagged_union(EffectJsonReader& reader, const TaggedShape& shape,
                                   VariantReader read_variant) {
  JsonToken token = JSON_TRY(reader.peek());
  // Anything but an object or an array fails before either pass is tried.
  if (token != JsonToken::Object && token != JsonToken::Array)
    return std::unexpected(reader.invalid_type(shape.description));
  // The common case is read in one pass: an array, or an object whose first member is the
  // tag. A failure there says nothing: the union is read again as buffered content.
  auto read_tag_first = [&]() -> JsonResult<void> {
    VariantFields fields(reader, shape.tag);
    // In this pass the tag is consumed first, so any later tag member is a duplicate.
    fields.tag_read_ = true;
    if (token == JsonToken::Object) {
      fields.members_ = JSON_TRY(reader.enter_object());
      // An empty object or a different first key both fail, sending the read to the buffered path.
      if (JSON_TRY(reader.next_key(*fields.members_)) != shape.tag)
        return std::unexpected(reader.error("the tag is not the first member"));
    } else {
      fields.elements_ = JSON_TRY(reader.enter_array());
      if (!JSON_TRY(reader.next_element(fields.elements_)))
        return std::unexpected(reader.error("no tag"));
    }
    return read_variant(fields, JSON_TRY(reader.read_variant(shape.variants, kVariantIdentifier, {})));
  };
  if (reader.try_read(read_tag_first)) return {};
  JsonSpan value = JSON_TRY(reader.skip_value());
  EffectJsonReader content = reader.buffered(value);
  VariantFields fields(content, shape.tag);
  // The placeholder 0 is replaced in both branches.
  std::size_t variant = 0;
  if (token == JsonToken::Object) {
    EffectJsonReader scan = reader.buffered(value);
    // The scan finds the tag anywhere among the members. tag_read_ stays false, so `content` skips
    // the tag when it reaches it.
    variant = JSON_TRY(find_tag(scan, shape));
    fields.members_ = JSON_TRY(content.enter_object());
  } else {
    fields.elements_ = JSON_TRY(content.enter_array());
    // In the array form the first element is the tag, so an empty array lacks it.
    if (!JSON_TRY(content.next_element(fields.elements_)))
      return std::unexpected(content.error("missing field `" + std::string(shape.tag) + "`"));
    variant = JSON_TRY(content.read_variant(shape.variants, kVariantIdentifier, {}));
  }
  return read_variant(fields, variant);
}

}  // namespace quib
