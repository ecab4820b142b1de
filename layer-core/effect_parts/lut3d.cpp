/*
 * Reads and writes the JSON descriptor of a three-dimensional colour lookup table. Reading yields
 * a Lut3d that holds only the descriptor; samples, range mask and table bytes stay unresolved.
 */
#include "layer-core/effect_parts/lut3d.h"

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 4> kLut3dFields = {"size", "domain", "title", "digest"};
constexpr StructShape kLut3dShape{"struct Lut3d", kLut3dFields, 0b1111,
                                  UnknownFields::RefuseAfterFields, false};

// The domain must be exactly two triples and the digest exactly 32 values, each read as an 8-bit
// number.
constexpr std::array<MemberReader<Lut3dDescriptor>, 4> kDescriptorReaders = {
    read_member<&Lut3dDescriptor::size, read_json_u32>,
    read_member<&Lut3dDescriptor::domain, read_tuple_of<2, read_tuple_of<3, read_json_f32>>>,
    read_member<&Lut3dDescriptor::title, read_json_text>,
    read_member<&Lut3dDescriptor::digest, read_tuple_of<32, read_json_u8>>};

}  // namespace

JsonResult<std::shared_ptr<const Lut3d>> read_lut3d(EffectJsonReader& reader) {
  if (JSON_TRY(reader.peek()) != JsonToken::Object)
    return std::unexpected(reader.invalid_type(kLut3dShape.description));
  // Read directly first: when that succeeds, reading the whole object first gives the
  // same descriptor.
  Lut3dDescriptor descriptor;
  if (!reader.try_read([&]() -> JsonResult<void> {
        descriptor = JSON_TRY(read_record(reader, kLut3dShape, kDescriptorReaders));
        return {};
      })) {
    // When the direct read fails, the same value is skipped and read again from a buffered copy;
    // an error from that second read is what the caller receives.
    JsonSpan value = JSON_TRY(reader.skip_value());
    EffectJsonReader content = reader.buffered(value);
    descriptor = JSON_TRY(read_record(content, kLut3dShape, kDescriptorReaders));
  }
  // No samples, a zero range mask and no table bytes, as the header states for a freshly read
  // table.
  return std::make_shared<const Lut3d>(Lut3d{std::move(descriptor), nullptr, 0, std::nullopt});
}

void write_lut3d(JsonSink& sink, const Lut3d& table) {
  const Lut3dDescriptor& descriptor = table.descriptor;
  JsonObjectWriter object(sink);
  write_json_number(object.key("size"), descriptor.size);
  write_json_list(object.key("domain"), descriptor.domain,
                  [](JsonSink& out, const std::array<float, 3>& triple) {
                    write_json_numbers(out, triple);
                  });
  write_json_text(object.key("title"), descriptor.title.view());
  write_json_list(object.key("digest"), descriptor.digest, [](JsonSink& out, std::uint8_t byte) {
    // Widened so that each digest byte is written as a number from 0 to 255.
    write_json_number(out, std::uint32_t{byte});
  });
}

}  // namespace quib
