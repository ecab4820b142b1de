/*
 * Estimates the memory a drawing holds. measure_drawing_memory gathers every resource the drawing
 * reaches into a ResourceInventory and charges a fixed-rate estimate of the authored artwork and
 * the edit maps. It then runs one Measurement pass per resource kind. Each pass removes duplicates
 * by pointer or id, so a shared buffer is charged once, and records the distinct rasters, image
 * contents and package backings it meets. memory_inventory_of turns that snapshot into the
 * MemoryInventory the document memory recounts. All arithmetic saturates, so huge counts stop at
 * the largest value instead of wrapping around.
 */
#include "layer-core/drawing_publication/memory_measurement.h"

#include <array>
#include <unordered_set>

#include "layer-core/base/checked_math.h"
#include "layer-core/drawing/resource_inventory.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_model/effect_parameter.h"
#include "layer-core/effect_parts/effect_auxiliary.h"
#include "layer-core/effect_parts/effect_constraint.h"
#include "layer-core/effect_parts/effect_page.h"
#include "layer-core/effect_parts/effect_pass.h"
#include "layer-core/json/package_json_writer.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

using Bytes = std::uint64_t;

// Every byte sum and product in this file goes through these helpers, so an overflowing estimate
// stays at the largest value instead of wrapping to a small one.
Bytes add(Bytes a, Bytes b) { return saturating_add(a, b); }
Bytes times(Bytes factor, Bytes count) { return saturating_mul(factor, count); }

// The text length of a list written as a JSON array with the element writer.
template <typename T, typename Write>
Bytes json_list_length(const SharedArray<T>& items, Write write) {
  // Counts the bytes the writer would emit, without building the text.
  JsonByteCounter counter;
  write_json_list(counter, items, write);
  return counter.count();
}

// Writes a point as a two-element JSON array of x and y.
PackageJson ruler_point(RulerPoint point) {
  return PackageJson::array({PackageJson::floating(point.x), PackageJson::floating(point.y)});
}

// The ruler's geometry object as its record writes it.
PackageJson ruler_geometry(const Ruler& ruler) {
  PackageJson geometry = PackageJson::object();
  // Radial rulers record only a center taken from first. Straight and parallel rulers record a
  // start from first and an end from second.
  if (ruler.kind == RulerKind::Radial) {
    geometry.insert("kind", PackageJson::text("radial"));
    geometry.insert("center", ruler_point(ruler.first));
    return geometry;
  }
  geometry.insert("kind", PackageJson::text(ruler.kind == RulerKind::Straight ? "straight" : "parallel"));
  geometry.insert("start", ruler_point(ruler.first));
  geometry.insert("end", ruler_point(ruler.second));
  return geometry;
}

// Charges four times the JSON text length of the effect's values; e.g. a value list that writes as
// 50 bytes costs 200.
Bytes effect_values_charge(const EffectObject& effect) {
  JsonByteCounter counter;
  write_json_list(counter, effect.values, [](JsonSink& sink, const EffectValue& value) {
    serialize_effect_value(sink, value);
  });
  return times(4, counter.count());
}

// Charges a fixed 136, plus the lengths of type and encoding, plus four times the JSON length of
// data and of extra; e.g. lengths 4 and 3 with JSON lengths 10 and 2 give 136 + 7 + 40 + 8 = 191.
Bytes resource_charge(const PreservedResource& resource) {
  Bytes charge = add(136, add(resource.type.size(), resource.encoding.size()));
  charge = add(charge, times(4, package_json_text_length(resource.data)));
  return add(charge, times(4, package_json_text_length(resource.extra)));
}

// Sums four times the JSON length of every record; records are not checked for duplicates.
Bytes preserved_records_charge(const PreservedContent& preserved) {
  Bytes charge = 0;
  for (const auto& [identity, record] : preserved.records)
    charge = add(charge, times(4, package_json_text_length(record)));
  return charge;
}

// Adds the charge of occupied slots only; empty slots cost nothing.
template <typename T, typename Charge>
Bytes live_objects_charge(const HandleTable<T>& table, Charge charge) {
  Bytes total = 0;
  for (const auto& slot : table.slots())
    if (slot.object) total = add(total, charge(*slot.object));
  return total;
}

// Counts occupied slots by charging 1 for each.
template <typename T>
Bytes live_count(const HandleTable<T>& table) {
  return live_objects_charge(table, [](const T&) { return Bytes{1}; });
}

// Counts what one drawing holds, each shared thing once.
class Measurement {
 public:
  // Holds a reference, so the snapshot must outlive the Measurement.
  explicit Measurement(MemorySnapshot& snapshot) : snapshot_(snapshot) {}

  // This is the only place that raises the totals. It raises both by the same amount, so for a
  // snapshot built here total_bytes and live_bytes stay equal.
  void charge(Bytes bytes) {
    snapshot_.total_bytes = add(snapshot_.total_bytes, bytes);
    snapshot_.live_bytes = add(snapshot_.live_bytes, bytes);
  }

  // Removes duplicates by raster_id. The first NewRaster met for an id is kept with its linked
  // state; later entries with the same id are skipped and not charged.
  void planes(const ResourceInventory& inventory) {
    std::unordered_set<std::uint64_t> seen;
    for (const NewRaster* plane : inventory.planes) {
      if (!seen.insert(plane->raster->raster_id).second) continue;
      charge(plane_charge(*plane->raster));
      snapshot_.planes.push_back(*plane);
      snapshot_.live_planes.insert(plane->raster->raster_id);
    }
  }

  // Each distinct content pointer costs a flat 112, whatever kind of content it is.
  void placed_images(const ResourceInventory& inventory) {
    std::unordered_set<const RasterContent*> seen;
    for (const ContentRef* image : inventory.placed_images)
      if (seen.insert(image->content.get()).second) charge(112);
  }

  // Only photo-backed contents are recorded and charged. The photo check runs before the duplicate
  // check, so other content pointers never enter seen.
  void image_contents(const ResourceInventory& inventory) {
    std::unordered_set<const RasterContent*> seen;
    for (const ContentRef* image : inventory.placed_images) {
      const DecodedSource* source = image->content->photo();
      if (!source || !seen.insert(image->content.get()).second) continue;
      snapshot_.contents.push_back(image->content);
      // Charges 192 per tile, e.g. 10 tiles cost 1920. Tile pixels are not charged; their storage
      // is only recorded as live.
      charge(times(192, source->tiles.size()));
      for (const auto& [position, tile] : source->tiles) snapshot_.live_content_tiles.insert(tile->storage.get());
      // The ICC profile shares seen_byte_blocks_ with embedded proof profiles, so one buffer used
      // by both is counted once.
      if (source->description.icc_profile) count_bytes_once(*source->description.icc_profile);
    }
  }

  // Records are charged for each PreservedContent without removing duplicates. Resources are
  // de-duplicated by pointer and backings by their own pointer, so two resources sharing one
  // backing record it once.
  void preserved(const ResourceInventory& inventory) {
    std::unordered_set<const PreservedResource*> seen;
    std::unordered_set<const PackageBacking*> backings;
    for (const PreservedContent* content : inventory.preserved) {
      charge(preserved_records_charge(*content));
      for (const auto& [identity, resource] : content->resources) {
        if (!seen.insert(resource.get()).second) continue;
        charge(resource_charge(*resource));
        if (resource->backing && backings.insert(resource->backing.get()).second) {
          snapshot_.backings.push_back(resource->backing);
          snapshot_.live_backings.insert(resource->backing.get());
        }
      }
    }
  }

  // Tables without samples are skipped. Each distinct sample array costs sizeof(Lut3dSample) per
  // sample.
  void color_lookups(const ResourceInventory& inventory) {
    std::unordered_set<const void*> seen;
    for (const Lut3d* table : inventory.color_lookups)
      if (table->samples && seen.insert(table->samples.get()).second)
        charge(times(sizeof(Lut3dSample), table->samples->size()));
  }

  // A coverage shape charges 4 bytes per word of its shared sample array, and contours charge 8
  // per element of each distinct contour. Null arrays and null contours cost nothing.
  void selections(const ResourceInventory& inventory) {
    std::unordered_set<const void*> seen;
    for (const Selection* selection : inventory.selections) {
      if (const auto* coverage = std::get_if<CoverageShape>(&selection->shape)) {
        const CoverageWords& words = (*coverage)->samples();
        if (words && seen.insert(words.get()).second) charge(times(4, words->size()));
        continue;
      }
      // Any shape that is not coverage is read as contours; std::get throws if the variant holds
      // anything else.
      const Contours& contours = std::get<Contours>(selection->shape);
      if (!contours) continue;
      for (const Contour& contour : *contours)
        if (contour && seen.insert(contour.get()).second) charge(times(8, contour->size()));
    }
  }

  // Each distinct content costs 72, plus 4 per chunk and 4 per slot; e.g. 3 chunks and 5 slots
  // give 72 + 12 + 20 = 104. Objects without content are skipped.
  void vector_objects(const ResourceInventory& inventory) {
    std::unordered_set<const VectorContent*> seen;
    for (const VectorObject* object : inventory.vector_objects) {
      const VectorContent* content = object->content.get();
      if (!content || !seen.insert(content).second) continue;
      charge(add(72, add(times(4, content->chunks().size()), times(4, content->slots().size()))));
    }
  }

  // Only embedded profiles cost bytes; any other alternative of a profile is free.
  void proof_profiles(const ResourceInventory& inventory) {
    for (const ProofProfile* profile : inventory.proof_profiles)
      if (const auto* embedded = std::get_if<ContentRef>(profile)) count_bytes_once(*embedded);
  }

  // Programs are de-duplicated by pointer; program_charge also de-duplicates shader texts across
  // all programs.
  void programs(const ResourceInventory& inventory) {
    std::unordered_set<const EffectProgram*> seen;
    for (const EffectProgram* program : inventory.programs)
      if (seen.insert(program).second) charge(program_charge(*program));
  }

  // Each of the three metadata blocks that is present is charged its byte length, with no check
  // for duplicates.
  void photo_metadata(const PhotoMetadata& metadata) {
    for (const std::optional<ContentRef>* block : {&metadata.exif, &metadata.xmp, &metadata.iptc})
      if (*block) charge(content_length(**block));
  }

 private:
  // Content without a byte vector counts as 0 bytes.
  static Bytes content_length(const ContentRef& content) {
    const std::vector<std::uint8_t>* bytes = content.content->bytes();
    return bytes ? bytes->size() : 0;
  }

  // 192 bytes per tile of the published revision; without one, 192 per MiB of the raster's
  // recorded size.
  static Bytes plane_charge(const Raster& raster) {
    auto published = published_revision(raster);
    if (published && *published) return times(192, (**published)->planes.size());
    return times(192, raster.size_figure >> 20);
  }

  void count_bytes_once(const ContentRef& content) {
    if (seen_byte_blocks_.insert(content.content.get()).second) charge(content_length(content));
  }

  // Charges each distinct source text once across all programs and lookups through
  // seen_shader_texts_. A shader that is neither inline nor linked adds nothing.
  Bytes shader_charge(const EffectShader& shader) {
    Bytes total = 0;
    auto text = [&](const ShaderSource& source) {
      if (seen_shader_texts_.insert(source.content.get()).second) total = add(total, content_length(source));
    };
    if (const auto* inline_shader = std::get_if<InlineShader>(&shader)) text(inline_shader->source);
    if (const auto* linked = std::get_if<LinkedShader>(&shader))
      for (const ShaderSource& source : linked->sources) text(source);
    return total;
  }

  // Charges a fixed 248, plus the id and entry lengths, four times the label text length, four
  // times each of the five serialized lengths, and the shader texts. Each lookup adds 96, plus its
  // entry, its dependency keys and its shaders.
  Bytes program_charge(const EffectProgram& program) {
    Bytes charge = add(248, add(program.id.view().size(), program.entry.view().size()));
    // Any label form other than Literal is measured as a message key.
    const auto label_form = program.label.form == ResourceLabel::Form::Literal ? ResourceLabelForm::Literal
                                                                               : ResourceLabelForm::MessageKey;
    charge = add(charge, times(4, resource_label_text_length(label_form, program.label.text.view())));
    const std::array<Bytes, 5> texts = {
        json_list_length(program.parameters, serialize_effect_parameter),
        json_list_length(program.pages, serialize_effect_page),
        json_list_length(program.constraints, serialize_effect_constraint),
        json_list_length(program.passes, serialize_effect_pass),
        auxiliary_length(program),
    };
    for (Bytes text : texts) charge = add(charge, times(4, text));
    charge = add(charge, shader_charge(program.wgsl));
    for (const EffectLookup& lookup : program.lookups) {
      charge = add(charge, add(96, lookup.entry.view().size()));
      for (const SharedText& key : lookup.dependencies) charge = add(charge, key.view().size());
      charge = add(charge, shader_charge(lookup.wgsl));
    }
    return charge;
  }

  static Bytes auxiliary_length(const EffectProgram& program) {
    if (!program.auxiliary) return 4;  // "null"
    JsonByteCounter counter;
    serialize_effect_auxiliary(counter, *program.auxiliary);
    return counter.count();
  }

  // These sets last across all passes, so duplicate checks span every pass that uses them.
  MemorySnapshot& snapshot_;
  // Profiles and proof profiles share one set, as do the shader texts of all programs.
  std::unordered_set<const RasterContent*> seen_byte_blocks_;
  std::unordered_set<const RasterContent*> seen_shader_texts_;
};

}  // namespace

// Charges fixed rates per occupied slot of the simple tables, variable costs for stacks,
// occurrences, effects, guides and outputs, and the artwork's own preserved records and resources;
// e.g. 2 compositions and 1 selection add 72 + 56 to the base of 216. Unlike the preserved pass of
// Measurement, resources here are not checked for duplicates.
std::uint64_t artwork_size_estimate(const Artwork& artwork) {
  Bytes total = 216;
  total = add(total, times(36, live_count(artwork.compositions)));
  total = add(total, times(80, live_count(artwork.paint_sources)));
  total = add(total, times(40, live_count(artwork.coverage_sources)));
  total = add(total, times(56, live_count(artwork.selections)));
  total = add(total, live_objects_charge(artwork.stacks, [](const Stack& stack) {
    return times(4, stack.entries.size());
  }));
  total = add(total, live_objects_charge(artwork.occurrences, [](const Occurrence& occurrence) {
    return add(80, occurrence.name.view().size());
  }));
  total = add(total, live_objects_charge(artwork.effects, effect_values_charge));
  total = add(total, live_objects_charge(artwork.guides, [](const Guides& guides) {
    Bytes charge = 0;
    for (const Ruler& ruler : guides.rulers) charge = add(charge, times(4, package_json_text_length(ruler_geometry(ruler))));
    return charge;
  }));
  total = add(total, live_objects_charge(artwork.outputs, [](const Output& output) {
    // A null phase list counts as zero pairs, and each pair costs 16.
    const Bytes pairs = output.context.effect_phases ? output.context.effect_phases->size() : 0;
    return add(112, add(output.name.view().size(), times(16, pairs)));
  }));
  // artwork.preserved is dereferenced without a check, so it must be set.
  total = add(total, preserved_records_charge(*artwork.preserved));
  for (const auto& [identity, resource] : artwork.preserved->resources) total = add(total, resource_charge(*resource));
  return total;
}

// Scenes go into the inventory first, then the artwork's resources, then the editing selection
// when there is one.
MemorySnapshot measure_drawing_memory(const Drawing& drawing) {
  ResourceInventory inventory;
  inventory.scenes.push_back(drawing.scene.get());
  collect_artwork_resources(inventory, drawing.artwork);
  if (drawing.editing.selection) inventory.selections.push_back(&*drawing.editing.selection);

  MemorySnapshot snapshot;
  Measurement measurement(snapshot);
  // The authored estimate and the edit maps are charged once before the passes: 64 per entry of
  // the first edit map and 128 per entry of the second.
  measurement.charge(add(artwork_size_estimate(drawing.artwork),
                         add(times(64, drawing.editing.first_edit_map.size()),
                             times(128, drawing.editing.second_edit_map.size()))));
  measurement.planes(inventory);
  measurement.placed_images(inventory);
  measurement.image_contents(inventory);
  measurement.preserved(inventory);
  measurement.color_lookups(inventory);
  measurement.selections(inventory);
  measurement.vector_objects(inventory);
  measurement.proof_profiles(inventory);
  measurement.programs(inventory);
  // photo_metadata is dereferenced without a check, so the artwork must carry it.
  measurement.photo_metadata(*drawing.artwork.photo_metadata);
  // Copies the weak reference to the document memory; the snapshot does not keep that memory
  // alive.
  snapshot.memory = drawing.memory.memory;
  return snapshot;
}

// Lists each recorded raster, content tile and backing, and marks it when its key is in the
// matching live set. Measurement puts every recorded item in its live set, so for its snapshots
// every entry is marked.
MemoryInventory memory_inventory_of(const MemorySnapshot& snapshot) {
  MemoryInventory inventory;
  for (const NewRaster& plane : snapshot.planes) {
    inventory.rasters.push_back(InventoryRaster{plane.raster, plane.linked_state});
    if (snapshot.live_planes.contains(plane.raster->raster_id)) inventory.marked_rasters.insert(plane.raster->raster_id);
  }
  for (const auto& content : snapshot.contents)
    for (const auto& [position, tile] : content->photo()->tiles) {
      inventory.tiles.push_back(tile);
      if (snapshot.live_content_tiles.contains(tile->storage.get())) inventory.marked_tiles.insert(tile->tile_id);
    }
  for (const auto& backing : snapshot.backings) {
    inventory.retained.push_back(RetainedBuffer{backing, backing->retained_identity()});
    if (snapshot.live_backings.contains(backing.get()))
      inventory.marked_retained.insert(backing->retained_identity());
  }
  inventory.object_bytes = snapshot.total_bytes;
  inventory.marked_object_bytes = snapshot.live_bytes;
  return inventory;
}

}  // namespace quib
