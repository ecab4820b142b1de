/*
 * Writes a package manifest as compact JSON text with its members in a fixed key order. It also
 * checks written manifest text by parsing it back and validating it, lists references to live
 * outputs, and adds a preview representation to an output record. ObjectText writes the opening
 * brace when it is built and the closing brace when it is destroyed, so an object's text is
 * complete only after it leaves scope.
 */
#include "layer-core/package_layout/manifest.h"

#include <string>
#include <string_view>

#include "layer-core/json/package_json_reader.h"
#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_records/manifest_validation.h"
#include "layer-core/package_records/record_kind.h"

namespace quib {
namespace {

// Writes an object's members one after another; the caller keeps them in key order.
class ObjectText {
 public:
  // The caller's buffer must outlive this object. Any other write to it before destruction lands
  // inside the object's text.
  explicit ObjectText(std::vector<std::uint8_t>& out) : out_(out) { out_.push_back('{'); }
  ~ObjectText() { out_.push_back('}'); }

  // A PackageJson value is written as JSON; the string_view overload writes the text as a JSON
  // string.
  void member(std::string_view key, const PackageJson& value) {
    start(key);
    append_package_json(out_, value);
  }
  void member(std::string_view key, std::string_view text) {
    start(key);
    append_json_string(out_, text);
  }
  template <typename T, typename Value>
  void array(std::string_view key, std::span<const T> items, Value value_of) {
    start(key);
    out_.push_back('[');
    for (std::size_t index = 0; index < items.size(); ++index) {
      if (index > 0) out_.push_back(',');
      append_package_json(out_, value_of(items[index]));
    }
    out_.push_back(']');
  }

 private:
  void start(std::string_view key) {
    // A comma goes before every member except the first.
    if (!first_) out_.push_back(',');
    first_ = false;
    append_json_string(out_, key);
    out_.push_back(':');
  }

  std::vector<std::uint8_t>& out_;
  bool first_ = true;
};

// Adapters for array: objects and outputs are already JSON, and resources give their descriptor.
const PackageJson& itself(const PackageJson& value) { return value; }
const PackageJson& descriptor_of(const PackSegment& entry) { return entry.descriptor; }

}  // namespace

void serialize_manifest(const PackageManifest& manifest, std::vector<std::uint8_t>& out) {
  // The keys below are written in alphabetical order, and "metadata" is left out when absent. The
  // closing brace is added when text is destroyed at the end of the function.
  ObjectText text(out);
  text.member("default_output", manifest.default_output);
  text.member("document", manifest.document.hex());
  text.member("format", kManifestFormat);
  if (manifest.metadata) text.member("metadata", *manifest.metadata);
  text.array("objects", manifest.objects, itself);
  text.array("outputs", manifest.outputs, itself);
  text.array("resources", manifest.resources, descriptor_of);
  text.member("root", manifest.root);
  text.member("version", PackageJson::unsigned_integer(kManifestVersion));
}

Status check_written_manifest(std::span<const std::uint8_t> text) {
  // The size is checked before parsing; the parse gets the same limit, and the parsed manifest is
  // then validated.
  if (text.size() > kManifestTextLimit) return fail(kManifestExceedsPackageLimit);
  const PackageJson manifest = TRY(parse_package_metadata(text, kManifestTextLimit));
  return validate_manifest(manifest, kManifestLimits);
}

std::vector<PackageJson> live_output_references(const Artwork& artwork) {
  std::vector<PackageJson> references;
  // Only slots holding an object give a reference, in slot order.
  for (const auto& slot : artwork.outputs.slots())
    if (slot.object) references.push_back(reference_object(slot.identity));
  return references;
}

void set_preview_representation(PackageJson& output_record, std::uint32_t width, std::uint32_t height) {
  PackageJson::Object* record = output_record.if_object();
  // Nothing changes when the record is not an object or has no object "data". Otherwise
  // "representation" names preview.png in sRGB at the given width and height.
  if (!record) return;
  auto data = record->find("data");
  if (data == record->end() || !data->second.if_object()) return;
  data->second.insert("representation",
                      PackageJson::object({{"color", PackageJson::text("srgb")},
                                           {"member", PackageJson::text("preview.png")},
                                           {"size", PackageJson::array({PackageJson::unsigned_integer(width),
                                                                        PackageJson::unsigned_integer(height)})}}));
}

}  // namespace quib
