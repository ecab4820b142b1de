#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "layer-core/base/function_ref.h"
#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/shared_array.h"

namespace quib {

// What a struct does with a key that names none of its fields.
enum class UnknownFields : std::uint8_t {
  Skip,    // reads over the value
  Refuse,  // "unknown field `k`, expected <the field names>"
  // Reads over the value; once every field has been read, the first such key fails with
  // "unknown field `k`".
  RefuseAfterFields,
};

// The fields of a struct type or struct variant, in declared order.
struct StructShape {
  // "struct T" or "struct variant E::V"; the positional form adds " with K elements".
  std::string_view description;
  std::span<const std::string_view> fields;
  // Bit i set: field i has neither a default nor an absent state.
  std::uint32_t required = 0;
  UnknownFields unknown = UnknownFields::Skip;
  // Whether an array of the field values in order is accepted.
  bool positional = true;
};

// Reads the value of field `index` at the reader's position into the caller's struct.
using FieldReader = FunctionRef<JsonResult<void>(EffectJsonReader&, std::size_t)>;

// A struct as an object (keys in any order) or, when the shape allows it, as an array.
// A field given twice fails with "duplicate field `k`" before its value is read; a
// missing required field fails with "missing field `k`" (the first in declared order),
// in the positional form with "invalid length N, expected <description> with K elements"
// (N the field's position). Fields left out keep what the caller initialised them to.
JsonResult<void> read_struct(EffectJsonReader& reader, const StructShape& shape,
                             FieldReader read_field);

class VariantFields;

struct TaggedShape {
  std::string_view description;  // "internally tagged enum E"
  std::string_view tag;          // "kind" or "type"
  std::span<const std::string_view> variants;
};

// Reads the fields of the variant with the given index.
using VariantReader = FunctionRef<JsonResult<void>(VariantFields&, std::size_t)>;

// An internally tagged union: an object whose tag member (anywhere among the members)
// names the variant, or an array whose first element is the tag and whose further
// elements are the variant's fields. The whole value is buffered first; the tag is a
// string.
JsonResult<void> read_tagged_union(EffectJsonReader& reader, const TaggedShape& shape,
                                   VariantReader read_variant);

// The fields of an internally tagged union's variant, after its tag.
class VariantFields {
 public:
  // As read_struct, over the members other than the tag or the elements after the tag.
  JsonResult<void> read(const StructShape& shape, FieldReader read_field);
  // A variant without fields: other members are ignored, further elements refused.
  JsonResult<void> read_unit();

 private:
  friend JsonResult<void> read_tagged_union(EffectJsonReader&, const TaggedShape&, VariantReader);
  VariantFields(EffectJsonReader& reader, std::string_view tag) : reader_(reader), tag_(tag) {}

  EffectJsonReader& reader_;
  std::string_view tag_;
  // Whether the tag was read in the same pass, so that another tag member is a duplicate.
  bool tag_read_ = false;
  std::optional<EffectJsonReader::ObjectCursor> members_;
  EffectJsonReader::ArrayCursor elements_;
};

// An internally tagged union read into one value by the reader of its variants.
template <typename T>
JsonResult<T> read_tagged_value(EffectJsonReader& reader, const TaggedShape& shape,
                                JsonResult<T> (*read_variant)(VariantFields&, std::size_t)) {
  T value{};
  JSON_TRY(read_tagged_union(reader, shape,
                             [&](VariantFields& fields, std::size_t variant) -> JsonResult<void> {
                               value = JSON_TRY(read_variant(fields, variant));
                               return {};
                             }));
  return value;
}

// Reads a record whose fields each go into one member.
template <typename Record>
using MemberReader = JsonResult<void> (*)(EffectJsonReader&, Record&);

template <typename Member>
struct MemberClass;
template <typename Class, typename Type>
struct MemberClass<Type Class::*> {
  using type = Class;
};

// Reads one field with `Read` into the record's member.
template <auto Member, auto Read>
JsonResult<void> read_member(EffectJsonReader& reader,
                             typename MemberClass<decltype(Member)>::type& record) {
  record.*Member = JSON_TRY(Read(reader));
  return {};
}

// A record by its shape, field i read by readers[i]; fields left out keep their values
// in `record`.
template <typename Record, std::size_t N>
JsonResult<Record> read_record(EffectJsonReader& reader, const StructShape& shape,
                               const std::array<MemberReader<Record>, N>& readers,
                               Record record = {}) {
  JSON_TRY(read_struct(reader, shape, [&](EffectJsonReader& r, std::size_t field) {
    return readers[field](r, record);
  }));
  return record;
}

// The same for the fields of a tagged union's struct variant.
template <typename Record, std::size_t N>
JsonResult<Record> read_variant_record(VariantFields& fields, const StructShape& shape,
                                       const std::array<MemberReader<Record>, N>& readers) {
  Record record{};
  JSON_TRY(fields.read(shape, [&](EffectJsonReader& r, std::size_t field) {
    return readers[field](r, record);
  }));
  return record;
}

// The value readers as functions, for the tables.
inline JsonResult<SharedText> read_json_text(EffectJsonReader& reader) { return reader.read_text(); }
inline JsonResult<float> read_json_f32(EffectJsonReader& reader) { return reader.read_f32(); }
inline JsonResult<double> read_json_f64(EffectJsonReader& reader) { return reader.read_f64(); }
inline JsonResult<std::uint32_t> read_json_u32(EffectJsonReader& reader) { return reader.read_u32(); }
inline JsonResult<std::uint8_t> read_json_u8(EffectJsonReader& reader) { return reader.read_u8(); }
inline JsonResult<bool> read_json_bool(EffectJsonReader& reader) { return reader.read_bool(); }

template <auto Read>
using ReadValue = typename std::invoke_result_t<decltype(Read), EffectJsonReader&>::value_type;

// Null, or what `Read` reads.
template <auto Read>
JsonResult<std::optional<ReadValue<Read>>> read_nullable(EffectJsonReader& reader) {
  if (JSON_TRY(reader.skip_null())) return std::nullopt;
  return JSON_TRY(Read(reader));
}

// A unit-only enumeration by its names, in declared order.
struct EnumShape {
  std::string_view description;  // "enum E"
  std::span<const std::string_view> names;
};

template <typename Enum, const EnumShape& Shape>
JsonResult<Enum> read_enum(EffectJsonReader& reader) {
  return static_cast<Enum>(
      JSON_TRY(reader.read_variant(Shape.names, Shape.description, {.object = true, .index = true})));
}

// A JSON array read element by element into a growable list ("a sequence" otherwise).
template <typename T, typename ReadElement>
JsonResult<std::vector<T>> read_list(EffectJsonReader& reader, ReadElement read_element);

template <auto Read>
JsonResult<std::vector<ReadValue<Read>>> read_list_of(EffectJsonReader& reader) {
  return read_list<ReadValue<Read>>(reader, Read);
}

// The list moved into a shared array.
template <auto Read>
JsonResult<SharedArray<ReadValue<Read>>> read_shared_list_of(EffectJsonReader& reader) {
  return SharedArray<ReadValue<Read>>(JSON_TRY(read_list_of<Read>(reader)));
}

// A JSON array read element by element into a growable list ("a sequence" otherwise).
template <typename T, typename ReadElement>
JsonResult<std::vector<T>> read_list(EffectJsonReader& reader, ReadElement read_element) {
  if (JSON_TRY(reader.peek()) != JsonToken::Array)
    return std::unexpected(reader.invalid_type("a sequence"));
  std::vector<T> items;
  EffectJsonReader::ArrayCursor cursor = JSON_TRY(reader.enter_array());
  while (JSON_TRY(reader.next_element(cursor))) items.push_back(JSON_TRY(read_element(reader)));
  return items;
}

// A fixed-size tuple: exactly N elements ("invalid length n, expected an array of length N").
template <typename T, std::size_t N, typename ReadElement>
JsonResult<std::array<T, N>> read_tuple(EffectJsonReader& reader, ReadElement read_element);

template <std::size_t N, auto Read>
JsonResult<std::array<ReadValue<Read>, N>> read_tuple_of(EffectJsonReader& reader) {
  return read_tuple<ReadValue<Read>, N>(reader, Read);
}

template <typename T, std::size_t N, typename ReadElement>
JsonResult<std::array<T, N>> read_tuple(EffectJsonReader& reader, ReadElement read_element) {
  const std::string expected = "an array of length " + std::to_string(N);
  if (JSON_TRY(reader.peek()) != JsonToken::Array)
    return std::unexpected(reader.invalid_type(expected));
  std::array<T, N> items{};
  EffectJsonReader::ArrayCursor cursor = JSON_TRY(reader.enter_array());
  for (std::size_t i = 0; i < N; ++i) {
    if (!JSON_TRY(reader.next_element(cursor)))
      return std::unexpected(reader.invalid_length(i, expected));
    items[i] = JSON_TRY(read_element(reader));
  }
  if (JSON_TRY(reader.next_element(cursor)))
    return std::unexpected(reader.surplus_elements(cursor, N));
  return items;
}

}  // namespace quib
