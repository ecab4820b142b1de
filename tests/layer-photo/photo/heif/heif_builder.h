#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds ISOBMFF boxes and whole HEIF/AVIF files for tests: every box and property the
// container parser reads, and a file helper that places item payloads and fills in the
// `iloc` offsets.
namespace quib::test::heif {

using Bytes = std::vector<std::uint8_t>;

Bytes be16(std::uint16_t value);
Bytes be32(std::uint32_t value);
Bytes be64(std::uint64_t value);
Bytes text(std::string_view characters);
// `characters` and a NUL.
Bytes c_string(std::string_view characters);
Bytes join(std::initializer_list<Bytes> parts);
Bytes join(const std::vector<Bytes>& parts);

// A box with a 32-bit size.
Bytes box(std::string_view type, const Bytes& payload);
// A FullBox: its version and 24-bit flags, then the payload.
Bytes full_box(std::string_view type, std::uint8_t version, std::uint32_t flags,
               const Bytes& payload);
// A box whose size field is 1, followed by a 64-bit size.
Bytes large_box(std::string_view type, const Bytes& payload);
// A header with the size field given as is (0 = to the end), then the payload.
Bytes box_with_size(std::uint32_t size_field, std::string_view type, const Bytes& payload);

// --- Top level and the children of `meta`.

Bytes ftyp(std::string_view major_brand, const std::vector<std::string>& compatible_brands);
Bytes meta(const std::vector<Bytes>& children);
Bytes hdlr(std::string_view handler_type = "pict");
Bytes pitm(std::uint32_t item_id, std::uint8_t version = 0);
Bytes idat(const Bytes& data);

struct InfeSpec {
  std::uint32_t item_id = 1;
  std::string item_type = "av01";
  std::uint8_t version = 2;
  std::uint32_t flags = 0;
  std::uint16_t protection_index = 0;
  std::string name = "";
  // Written after the name's NUL when present, with its own NUL unless `content_type_nul` is off.
  std::optional<std::string> content_type = std::nullopt;
  bool content_type_nul = true;
  std::optional<std::string> content_encoding = std::nullopt;
};
Bytes infe(const InfeSpec& spec);
// `iinf` with its entries; the count is theirs unless given.
Bytes iinf(const std::vector<Bytes>& entries, std::uint8_t version = 0,
           std::optional<std::uint32_t> entry_count = std::nullopt);

struct ExtentSpec {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t index = 0;
};
struct LocationSpec {
  std::uint32_t item_id = 1;
  std::uint16_t construction_method = 0;
  std::uint16_t data_reference_index = 0;
  std::uint64_t base_offset = 0;
  std::vector<ExtentSpec> extents = {};
};
struct IlocForm {
  std::uint8_t version = 1;
  std::uint8_t offset_size = 4;
  std::uint8_t length_size = 4;
  std::uint8_t base_offset_size = 0;
  std::uint8_t index_size = 0;
};
Bytes iloc(const std::vector<LocationSpec>& locations, const IlocForm& form = {});

struct ReferenceSpec {
  std::string type = "dimg";
  std::uint32_t from_id = 1;
  std::vector<std::uint32_t> to_ids = {};
};
Bytes iref(const std::vector<ReferenceSpec>& references, std::uint8_t version = 0);

struct AssociationSpec {
  // As written in the file: 0 names no property, n names the n-th `ipco` child.
  std::uint16_t property_index = 1;
  bool essential = false;
};
struct IpmaEntrySpec {
  std::uint32_t item_id = 1;
  std::vector<AssociationSpec> associations = {};
};
Bytes ipco(const std::vector<Bytes>& properties);
Bytes ipma(const std::vector<IpmaEntrySpec>& entries, std::uint8_t version = 0,
           std::uint32_t flags = 0);
Bytes iprp(const std::vector<Bytes>& children);

// --- Properties.

// 0x81, the three other fixed bytes, then the configuration OBUs.
Bytes av1c(const Bytes& config_obus = {});
// An HEVC configuration record of `size` bytes whose first byte is 1.
Bytes hvcc(std::size_t size = 23);
Bytes colr_nclx(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix,
                std::uint8_t range_byte);
Bytes colr_profile(std::string_view colour_type, const Bytes& profile);
Bytes ispe(std::uint32_t width, std::uint32_t height);
Bytes pixi(const std::vector<std::uint8_t>& bits_per_channel);
Bytes pasp(std::uint32_t horizontal_spacing, std::uint32_t vertical_spacing);
struct ClapSpec {
  std::uint32_t width_n = 1, width_d = 1, height_n = 1, height_d = 1;
  std::int32_t horizontal_offset_n = 0;
  std::uint32_t horizontal_offset_d = 1;
  std::int32_t vertical_offset_n = 0;
  std::uint32_t vertical_offset_d = 1;
};
Bytes clap(const ClapSpec& spec);
Bytes irot(std::uint8_t value);
Bytes imir(std::uint8_t value);
Bytes auxc(std::string_view aux_type, const Bytes& subtype = {});
Bytes clli();
Bytes mdcv();

// --- Whole files.

struct PropertySpec {
  Bytes box;
  bool essential = false;
};

struct ItemSpec {
  std::uint32_t id = 1;
  std::string type = "av01";
  Bytes payload = {};
  // Stored in `idat` (construction method 1) instead of the file.
  bool in_item_data = false;
  bool hidden = false;
  std::optional<std::string> content_type = std::nullopt;
  std::vector<PropertySpec> properties = {};
  // Splits the payload into extents of these lengths (their sum is the payload's length).
  std::vector<std::uint64_t> extent_lengths = {};
  // Leaves the item out of `iloc`.
  bool without_location = false;
};

struct HeifFileSpec {
  std::string major_brand = "avif";
  std::vector<std::string> compatible_brands = {"mif1", "miaf"};
  std::optional<std::uint32_t> primary_item = 1;
  std::vector<ItemSpec> items = {};
  std::vector<ReferenceSpec> references = {};
  // Further children of `meta` and further top-level boxes after it.
  std::vector<Bytes> more_meta_children = {};
  std::vector<Bytes> more_top_level = {};
};

// ftyp, meta (hdlr, pitm, iinf, iloc, iref, iprp, idat and the extra children), the extra
// boxes, then an mdat holding the payloads of the items stored in the file.
Bytes heif_file(const HeifFileSpec& spec);

// Keeps a file alive until the tests end, as the importer keeps its file bytes while the
// container borrows them.
const Bytes& keep_alive(Bytes file);

// A minimal still AVIF of one `width` × `height` item with `payload` and these properties
// (`ispe` first, added here).
Bytes single_item_avif(std::uint32_t width, std::uint32_t height, const Bytes& payload = {1, 2, 3},
                       std::vector<PropertySpec> more_properties = {});

}  // namespace quib::test::heif
