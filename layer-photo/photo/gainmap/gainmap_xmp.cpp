/*
 * Reads hdrgm properties from an XMP packet and turns them into validated gain-map metadata.
 * read_xml_events drives GainMapPropertyReader, which tracks namespace scopes and records each
 * gain-map property, taken from either an attribute or an element's text. It refuses duplicates,
 * nesting that is too deep and unbalanced end tags. parse_gainmap_xmp then returns none when there
 * is no Version property, refuses any other version and an HDR base, and builds the metadata from
 * the properties.
 */
#include "layer-photo/photo/gainmap/gainmap_xmp.h"

#include <string>
#include <string_view>

#include "layer-photo/photo/gainmap/gainmap_xmp_values.h"
#include "layer-photo/photo/xmp/xml_event_reader.h"
#include "layer-photo/photo/xmp/xml_namespace_scopes.h"
#include "layer-photo/photo/xmp/xml_namespaces.h"
#include "layer-photo/photo/xmp/xmp_namespaces.h"
#include "layer-core/base/utf8.h"

namespace quib {
namespace {

using namespace std::string_view_literals;

// Open non-empty elements beyond this depth fail. Empty elements close at once and are never
// counted.
constexpr std::size_t kMaxDepth = 32;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_gain_map_namespace(std::string_view namespace_name) { return namespace_name == xmp_ns::kAdobeGainMap; }

// The property an element-form property collects text for, and the depth it started at.
struct Capture {
  std::string name;
  std::size_t depth = 0;
};

// Collects the hdrgm properties of a packet. Text is collected only inside an element-form
// property, one text node at a time (the reader splits a node at line breaks), each followed
// by a space. References in text and CDATA sections are refused anywhere.
class GainMapPropertyReader final : public XmlEventSink {
 public:
  Status start_element(std::string_view name, std::span<const XmlAttribute> attributes, bool empty,
                       std::span<const std::uint8_t>) override {
    // A new element ends any pending text, so the text before it gets its trailing space.
    end_text_node();
    // The scope opens before any name is resolved, so declarations on this element apply to its
    // own name and attributes.
    scopes_.open(collect_namespace_declarations(attributes));
    TRY(take_element(name, empty));
    for (const XmlAttribute& attribute : attributes) TRY(take_attribute(attribute));
    if (empty) {
      scopes_.close();
      return {};
    }
    // Checked only after the scope is open, so depth 33 is the first to fail.
    if (scopes_.depth() > kMaxDepth) return fail(kInvalidJpegGainMapMetadata);
    return {};
  }

  Status end_element(std::span<const std::uint8_t>) override {
    end_text_node();
    // An end tag with no open element fails.
    if (scopes_.depth() == 0) return fail(kInvalidJpegGainMapMetadata);
    scopes_.close();
    // The capture's depth is the depth before its element opened, so it ends only when that same
    // element closes.
    if (capture_ && capture_->depth == scopes_.depth()) capture_.reset();
    return {};
  }

  Status content(std::span<const std::uint8_t> raw) override {
    std::string_view text = as_text(raw);
    // Text starting with a reference or a CDATA section fails, wherever it occurs.
    if (text.starts_with("&"sv) || text.starts_with("<![CDATA["sv)) return fail(kInvalidJpegGainMapMetadata);
    // A comment ends the current text node and is not collected.
    if (text.starts_with("<!--"sv)) {
      end_text_node();
    } else if (capture_) {
      // Text outside a captured property is ignored.
      text_node_.append(text);
      in_text_node_ = true;
    }
    return {};
  }

  // Ends a text node, as a comment does.
  Status instruction() override {
    end_text_node();
    return {};
  }

  Result<GainMapProperties> finish() && {
    end_text_node();
    // Elements left open at the end of the packet fail.
    if (scopes_.depth() != 0) return fail(kInvalidJpegGainMapMetadata);
    return std::move(properties_);
  }

 private:
  Status insert(std::string_view local, std::string_view text) {
    // A local name seen twice fails, whether it appears as an attribute, an element or both; for
    // example, Gamma given both ways.
    if (!is_valid_utf8(as_bytes(local)) || properties_.contains(local)) return fail(kInvalidJpegGainMapMetadata);
    properties_.emplace(std::string(local), std::string(text));
    return {};
  }

  // Takes an element whose scope is open.
  Status take_element(std::string_view name, bool empty) {
    if (!is_gain_map_namespace(scopes_.resolve(name, true))) return {};
    // A gain-map element inside a property that is collecting text fails.
    if (capture_) return fail(kInvalidJpegGainMapMetadata);
    std::string_view local = split_qualified_name(name).local;
    // The property is inserted with empty text first, so end_text_node always finds it.
    TRY(insert(local, {}));
    if (!empty) capture_ = Capture{.name = std::string(local), .depth = scopes_.depth() - 1};
    return {};
  }

  Status take_attribute(const XmlAttribute& attribute) {
    if (is_namespace_declaration(attribute.name) || !is_gain_map_namespace(scopes_.resolve(attribute.name, false)))
      return {};
    return insert(split_qualified_name(attribute.name).local, attribute.value);
  }

  void end_text_node() {
    if (!in_text_node_) return;
    // Found because take_element inserted the capture's name before any text could arrive.
    std::string& text = properties_.find(capture_->name)->second;
    text += text_node_;
    // Example: "1 2" split by a line break into "1" and "2" becomes "1 2 " after both nodes end.
    text += ' ';
    text_node_.clear();
    in_text_node_ = false;
  }

  NamespaceScopes scopes_;
  GainMapProperties properties_;
  std::optional<Capture> capture_;
  std::string text_node_;
  bool in_text_node_ = false;
};

Result<GainMapMetadata> metadata_from_properties(const GainMapProperties& properties) {
  GainMapMetadata m;
  m.gain_map_min = TRY(parse_gainmap_channel_values(properties, "GainMapMin", 0.0f));
  m.gain_map_max = TRY(parse_gainmap_channel_values(properties, "GainMapMax", 1.0f));
  m.gamma = TRY(parse_gainmap_channel_values(properties, "Gamma", 1.0f));
  // The offsets fall back to 1/64 and the gamma to 1 when the call's fallback applies.
  m.base_offset = TRY(parse_gainmap_channel_values(properties, "OffsetSDR", 1.0f / 64));
  m.alternate_offset = TRY(parse_gainmap_channel_values(properties, "OffsetHDR", 1.0f / 64));
  m.base_hdr_headroom = TRY(parse_gainmap_single_value(properties, "HDRCapacityMin", 0.0f));
  m.alternate_hdr_headroom = TRY(parse_gainmap_single_value(properties, "HDRCapacityMax", 1.0f));
  // Always true for XMP metadata.
  m.use_base_color_space = true;
  return validate_gainmap_metadata(m);
}

}  // namespace

Result<std::optional<GainMapMetadata>> parse_gainmap_xmp(std::span<const std::uint8_t> packet) {
  GainMapPropertyReader reader;
  // A malformed packet gets the same error as invalid content.
  if (!read_xml_events(packet, reader)) return fail(kInvalidJpegGainMapMetadata);
  GainMapProperties properties = TRY(std::move(reader).finish());
  auto version = properties.find("Version"sv);
  // A packet without Version yields none rather than an error.
  if (version == properties.end()) return std::nullopt;
  // Compared exactly once trimmed, so 1 or 1.00 is refused.
  if (trim_white_space(version->second) != "1.0") return fail(kUnsupportedXmpGainMapVersion);
  // A packet that declares its base rendition HDR is refused.
  if (auto hdr_base = properties.find("BaseRenditionIsHDR"sv); hdr_base != properties.end() && xmp_bool(hdr_base->second))
    return fail(kHdrBaseJpegGainMap);
  return TRY(metadata_from_properties(properties));
}

}  // namespace quib
