/*
 * Builds HEIF byte strings for tests. Big-endian integer encoders feed box and full-box wrappers,
 * which feed one builder per meta child. `heif_file` turns a list of `ItemSpec`s into a whole
 * file: it lays each payload out in `mdat` or `idat`, shares identical property boxes, and
 * measures the meta box once so it can write the real offsets on a second build. `keep_alive`
 * gives built files a lifetime for views that parsers keep into them.
 */
#include "tests/layer-photo/photo/heif/heif_builder.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace quib::test::heif {
namespace {

void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

Bytes type_code_bytes(std::string_view type) {
  // A wrong-length type throws, so a mistyped test fails at once instead of producing shifted
  // bytes.
  if (type.size() != 4) throw std::invalid_argument("a box type has four characters");
  return text(type);
}

// The low `size` bytes of `value`, big-endian; odd sizes too, for refused field sizes.
Bytes sized(std::uint64_t value, std::uint8_t size) {
  Bytes out;
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

Bytes item_id(std::uint32_t id, bool long_ids) {
  // The short form keeps only the low 16 bits.
  return long_ids ? be32(id) : be16(static_cast<std::uint16_t>(id));
}

}  // namespace

Bytes be16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes be32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes be64(std::uint64_t value) {
  return join(
      {be32(static_cast<std::uint32_t>(value >> 32)), be32(static_cast<std::uint32_t>(value))});
}

Bytes text(std::string_view characters) { return Bytes(characters.begin(), characters.end()); }

Bytes c_string(std::string_view characters) { return join({text(characters), Bytes{0}}); }

Bytes join(std::initializer_list<Bytes> parts) { return join(std::vector<Bytes>(parts)); }

Bytes join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) append(out, part);
  return out;
}

Bytes box(std::string_view type, const Bytes& payload) {
  return box_with_size(static_cast<std::uint32_t>(payload.size() + 8), type, payload);
}

Bytes full_box(std::string_view type, std::uint8_t version, std::uint32_t flags,
               const Bytes& payload) {
  // Version sits in the top byte and flags in the low 24 bits: version 1 with flags 1 gives
  // 0x01000001.
  return box(type, join({be32(std::uint32_t{version} << 24 | (flags & 0xFFFFFF)), payload}));
}

Bytes large_box(std::string_view type, const Bytes& payload) {
  // A size field of 1 means a 64-bit size follows the type, and that size counts the 16-byte
  // header.
  return join({be32(1), type_code_bytes(type), be64(payload.size() + 16), payload});
}

// Lets a test write a size field that disagrees with the payload.
Bytes box_with_size(std::uint32_t size_field, std::string_view type, const Bytes& payload) {
  return join({be32(size_field), type_code_bytes(type), payload});
}

Bytes ftyp(std::string_view major_brand, const std::vector<std::string>& compatible_brands) {
  // The major brand is followed by a minor version of 0.
  Bytes payload = join({type_code_bytes(major_brand), be32(0)});
  for (const std::string& brand : compatible_brands) append(payload, type_code_bytes(brand));
  return box("ftyp", payload);
}

Bytes meta(const std::vector<Bytes>& children) { return full_box("meta", 0, 0, join(children)); }

Bytes hdlr(std::string_view handler_type) {
  // The payload after the version word is a zero word, the handler type, 12 zero bytes and an
  // empty NUL-terminated name: 21 bytes.
  return full_box("hdlr", 0, 0, join({be32(0), type_code_bytes(handler_type), Bytes(12, 0), c_string("")}));
}

Bytes pitm(std::uint32_t item_id_value, std::uint8_t version) {
  return full_box("pitm", version, 0, item_id(item_id_value, version == 1));
}

Bytes idat(const Bytes& data) { return box("idat", data); }

Bytes infe(const InfeSpec& spec) {
  // Only version 3 writes a 32-bit id. A content encoding is written only after a content type,
  // and `content_type_nul` false leaves the terminator out.
  Bytes payload = join({item_id(spec.item_id, spec.version == 3), be16(spec.protection_index),
                        type_code_bytes(spec.item_type), c_string(spec.name)});
  if (spec.content_type) {
    append(payload,
           spec.content_type_nul ? c_string(*spec.content_type) : text(*spec.content_type));
    if (spec.content_encoding) append(payload, c_string(*spec.content_encoding));
  }
  return full_box("infe", spec.version, spec.flags, payload);
}

Bytes iinf(const std::vector<Bytes>& entries, std::uint8_t version,
           std::optional<std::uint32_t> entry_count) {
  // `entry_count` lets a test declare a count that disagrees with the entries it writes.
  const auto count = entry_count.value_or(static_cast<std::uint32_t>(entries.size()));
  const Bytes count_field = version == 0 ? be16(static_cast<std::uint16_t>(count)) : be32(count);
  return full_box("iinf", version, 0, join({count_field, join(entries)}));
}

Bytes iloc(const std::vector<LocationSpec>& locations, const IlocForm& form) {
  const bool long_ids = form.version == 2;
  // The four field sizes are packed two per byte as nibbles, high nibble first.
  Bytes payload = {static_cast<std::uint8_t>(form.offset_size << 4 | form.length_size),
                   static_cast<std::uint8_t>(form.base_offset_size << 4 | form.index_size)};
  append(payload, long_ids ? be32(static_cast<std::uint32_t>(locations.size()))
                           : be16(static_cast<std::uint16_t>(locations.size())));
  for (const LocationSpec& location : locations) {
    append(payload, item_id(location.item_id, long_ids));
    // The construction method and each extent's index are written only from version 1 on; version
    // 2 also widens ids and the count to 32 bits.
    if (form.version >= 1) append(payload, be16(location.construction_method));
    append(payload, be16(location.data_reference_index));
    append(payload, sized(location.base_offset, form.base_offset_size));
    append(payload, be16(static_cast<std::uint16_t>(location.extents.size())));
    for (const ExtentSpec& extent : location.extents) {
      if (form.version >= 1) append(payload, sized(extent.index, form.index_size));
      append(payload, sized(extent.offset, form.offset_size));
      append(payload, sized(extent.length, form.length_size));
    }
  }
  return full_box("iloc", form.version, 0, payload);
}

Bytes iref(const std::vector<ReferenceSpec>& references, std::uint8_t version) {
  Bytes payload;
  for (const ReferenceSpec& reference : references) {
    // Each reference becomes a child box named by its type: the from-id, a 16-bit count, then the
    // to-ids.
    Bytes child = join({item_id(reference.from_id, version == 1),
                        be16(static_cast<std::uint16_t>(reference.to_ids.size()))});
    for (std::uint32_t to : reference.to_ids) append(child, item_id(to, version == 1));
    append(payload, box(reference.type, child));
  }
  return full_box("iref", version, 0, payload);
}

Bytes ipco(const std::vector<Bytes>& properties) { return box("ipco", join(properties)); }

Bytes ipma(const std::vector<IpmaEntrySpec>& entries, std::uint8_t version, std::uint32_t flags) {
  Bytes payload = be32(static_cast<std::uint32_t>(entries.size()));
  for (const IpmaEntrySpec& entry : entries) {
    append(payload, item_id(entry.item_id, version == 1));
    payload.push_back(static_cast<std::uint8_t>(entry.associations.size()));
    for (const AssociationSpec& association : entry.associations) {
      // Flags bit 0 selects 16-bit associations with the essential bit at 0x8000; otherwise one
      // byte with it at 0x80. Index 3, essential, becomes 0x8003 or 0x83.
      if (flags & 1) {
        append(payload, be16(static_cast<std::uint16_t>((association.essential ? 0x8000 : 0) |
                                                        association.property_index)));
      } else {
        payload.push_back(static_cast<std::uint8_t>((association.essential ? 0x80 : 0) |
                                                    association.property_index));
      }
    }
  }
  return full_box("ipma", version, flags, payload);
}

Bytes iprp(const std::vector<Bytes>& children) { return box("iprp", join(children)); }

Bytes av1c(const Bytes& config_obus) {
  return box("av1C", join({Bytes{0x81, 0x00, 0x0C, 0x00}, config_obus}));
}

Bytes hvcc(std::size_t size) {
  Bytes payload(size, 0);
  // `size` must be at least 1, since the first byte is set.
  payload[0] = 1;
  return box("hvcC", payload);
}

Bytes colr_nclx(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix,
                std::uint8_t range_byte) {
  return box("colr", join({text("nclx"), be16(primaries), be16(transfer), be16(matrix),
                           Bytes{range_byte}}));
}

Bytes colr_profile(std::string_view colour_type, const Bytes& profile) {
  return box("colr", join({type_code_bytes(colour_type), profile}));
}

Bytes ispe(std::uint32_t width, std::uint32_t height) {
  return full_box("ispe", 0, 0, join({be32(width), be32(height)}));
}

Bytes pixi(const std::vector<std::uint8_t>& bits_per_channel) {
  Bytes payload{static_cast<std::uint8_t>(bits_per_channel.size())};
  payload.insert(payload.end(), bits_per_channel.begin(), bits_per_channel.end());
  return full_box("pixi", 0, 0, payload);
}

Bytes pasp(std::uint32_t horizontal_spacing, std::uint32_t vertical_spacing) {
  return box("pasp", join({be32(horizontal_spacing), be32(vertical_spacing)}));
}

Bytes clap(const ClapSpec& spec) {
  return box("clap",
             join({be32(spec.width_n), be32(spec.width_d), be32(spec.height_n), be32(spec.height_d),
                   be32(static_cast<std::uint32_t>(spec.horizontal_offset_n)),
                   be32(spec.horizontal_offset_d),
                   be32(static_cast<std::uint32_t>(spec.vertical_offset_n)),
                   be32(spec.vertical_offset_d)}));
}

Bytes irot(std::uint8_t value) { return box("irot", {value}); }

Bytes imir(std::uint8_t value) { return box("imir", {value}); }

Bytes auxc(std::string_view aux_type, const Bytes& subtype) {
  return full_box("auxC", 0, 0, join({c_string(aux_type), subtype}));
}

Bytes clli() { return box("clli", join({be16(1000), be16(400)})); }

Bytes mdcv() { return box("mdcv", Bytes(24, 0)); }

namespace {

// The `ipco` children (identical boxes shared) and each item's associations.
struct PropertyTables {
  // `store` holds the distinct property boxes in first-use order; `entries` holds one association
  // list per item that has properties.
  std::vector<Bytes> store;
  std::vector<IpmaEntrySpec> entries;
};

PropertyTables property_tables(const std::vector<ItemSpec>& items) {
  PropertyTables tables;
  for (const ItemSpec& item : items) {
    if (item.properties.empty()) continue;
    IpmaEntrySpec entry{item.id, {}};
    for (const PropertySpec& property : item.properties) {
      // Boxes are matched byte for byte, so two items with the same `ispe` share one store slot.
      auto found = std::find(tables.store.begin(), tables.store.end(), property.box);
      if (found == tables.store.end())
        found = tables.store.insert(tables.store.end(), property.box);
      entry.associations.push_back(
          {static_cast<std::uint16_t>(found - tables.store.begin() + 1), property.essential});
    }
    tables.entries.push_back(entry);
  }
  return tables;
}

// Without explicit lengths, one extent covers the payload. Otherwise the extents run back to back:
// start 100 with lengths {3, 5} gives (100, 3) and (103, 5).
std::vector<ExtentSpec> extents_of(const ItemSpec& item, std::uint64_t start) {
  std::vector<std::uint64_t> lengths = item.extent_lengths;
  if (lengths.empty()) lengths.push_back(item.payload.size());
  std::vector<ExtentSpec> extents;
  for (std::uint64_t length : lengths) {
    extents.push_back({start, length, 0});
    start += length;
  }
  return extents;
}

// An item without payload is located only when its extent lengths are given: one extent of
// length 0 reaches to the end of the file, which is empty after the last item's payload.
bool has_location(const ItemSpec& item) {
  return !item.without_location && (!item.payload.empty() || !item.extent_lengths.empty());
}

// The meta box with the file items' payloads placed from `mdat_data` on.
Bytes meta_box(const HeifFileSpec& spec, std::uint64_t mdat_data) {
  std::vector<Bytes> infos;
  std::vector<LocationSpec> locations;
  Bytes item_data;
  for (const ItemSpec& item : spec.items) {
    infos.push_back(infe({.item_id = item.id,
                          .item_type = item.type,
                          .flags = item.hidden ? 1u : 0u,
                          .content_type = item.content_type}));
    if (!has_location(item)) continue;
    if (item.in_item_data) {
      locations.push_back({item.id, 1, 0, 0, extents_of(item, item_data.size())});
      append(item_data, item.payload);
    } else {
      locations.push_back({item.id, 0, 0, 0, extents_of(item, mdat_data)});
      mdat_data += item.payload.size();
    }
  }
  const PropertyTables properties = property_tables(spec.items);
  // Above 127 properties a one-byte association's 7 bits cannot hold the index, so the 16-bit form
  // is used.
  const bool long_associations = properties.store.size() > 127;
  std::vector<Bytes> children = {hdlr()};
  if (spec.primary_item) children.push_back(pitm(*spec.primary_item));
  children.push_back(iinf(infos));
  children.push_back(iloc(locations));
  if (!spec.references.empty()) children.push_back(iref(spec.references));
  children.push_back(
      iprp({ipco(properties.store), ipma(properties.entries, 0, long_associations ? 1 : 0)}));
  // `idat` is added only when some item's payload was placed in it.
  if (!item_data.empty()) children.push_back(idat(item_data));
  for (const Bytes& child : spec.more_meta_children) children.push_back(child);
  return meta(children);
}

}  // namespace

Bytes heif_file(const HeifFileSpec& spec) {
  const Bytes file_type = ftyp(spec.major_brand, spec.compatible_brands);
  const Bytes more = join(spec.more_top_level);
  // The meta box's size does not depend on the offsets it holds.
  const std::uint64_t meta_size = meta_box(spec, 0).size();
  // The first payload starts after `ftyp`, `meta`, the extra top-level boxes and the 8-byte `mdat`
  // header: with a 16-byte `ftyp`, a 300-byte `meta` and no extras, that is 324.
  const std::uint64_t mdat_data = file_type.size() + meta_size + more.size() + 8;
  Bytes mdat_payload;
  // Must skip and order items exactly as `meta_box` does, or the offsets it wrote would point at
  // the wrong bytes.
  for (const ItemSpec& item : spec.items)
    if (has_location(item) && !item.in_item_data) append(mdat_payload, item.payload);
  return join({file_type, meta_box(spec, mdat_data), more, box("mdat", mdat_payload)});
}

const Bytes& keep_alive(Bytes file) {
  // A deque keeps earlier elements in place when it grows, so each returned reference stays valid
  // for the rest of the run.
  static std::deque<Bytes> files;
  return files.emplace_back(std::move(file));
}

Bytes single_item_avif(std::uint32_t width, std::uint32_t height, const Bytes& payload,
                       std::vector<PropertySpec> more_properties) {
  // The `ispe` is not marked essential; the caller's properties follow it.
  std::vector<PropertySpec> properties = {{ispe(width, height), false}};
  properties.insert(properties.end(), more_properties.begin(), more_properties.end());
  return heif_file({.items = {{.id = 1, .payload = payload, .properties = properties}}});
}

}  // namespace quib::test::heif
