/*
 * Filters an XMP packet by feeding XML events into a state machine with one ElementState per open
 * element, which decides whether a child's name is resolved, whether its bytes are copied and what
 * state the child takes. Above rdf:RDF nothing is written. Each rdf:Description inside it starts a
 * pending description whose start tag is rewritten with inherited declarations and the kept
 * attribute properties, and its child properties are kept or dropped whole. When a description
 * ends it joins the output only if it counted a kept property. The verdict-only form walks the
 * same states without copying any bytes.
 */
#include "layer-photo/photo/xmp/xmp_filter.h"

#include <set>
#include <string_view>

#include "layer-photo/photo/xmp/xml_event_reader.h"
#include "layer-photo/photo/xmp/xml_namespace_scopes.h"
#include "layer-photo/photo/xmp/xml_namespaces.h"
#include "layer-photo/photo/xmp/xmp_namespaces.h"
#include "layer-photo/photo/xmp/xmp_property_kept.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// Limits the number of open non-empty elements: with 64 already open, the next start tag fails.
// Empty-element tags are never pushed and do not count.
constexpr std::size_t kMaxOpenElements = 64;

// Outside is above rdf:RDF, InRdf is directly inside it, and Ignored is a non-Description child of
// rdf:RDF and everything below it. InDescription is an rdf:Description, and Kept and Dropped mark
// a description's property and everything below it.
enum class ElementState { Outside, InRdf, Ignored, InDescription, Kept, Dropped };

using Declaration = NamespaceDeclaration;
using Declarations = NamespaceDeclarations;

// Attribute values arrive with references replaced and are written back between double quotes, so
// all five predefined entities are escaped again.
void append_escaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_escaped(out, value);
  out += '"';
}

void append_raw(std::string& out, std::span<const std::uint8_t> raw) {
  out.append(reinterpret_cast<const char*>(raw.data()), raw.size());
}

bool is_rdf_element(std::string_view namespace_name, std::string_view local,
                    std::string_view wanted) {
  return namespace_name == xmp_ns::kRdf && local == wanted;
}

// Whether the filter writes the kept descriptions or only reads the packet for its verdict.
enum class FilterOutput : bool { VerdictOnly, Rewritten };

class XmpFilter final : public XmlEventSink {
 public:
  XmpFilter(bool strip_location, XmpFilterMode mode, FilterOutput output)
      : strip_location_(strip_location), mode_(mode), rewrites_(output == FilterOutput::Rewritten) {}

  Status start_element(std::string_view name, std::span<const XmlAttribute> attributes, bool empty,
                       std::span<const std::uint8_t> raw) override {
    // With no open element the parent counts as Outside.
    ElementState parent = top_state();
    // Inside ignored, kept and dropped elements every child takes its parent's state, and no
    // name there needs resolving.
    ElementState state = parent;
    bool resolving = parent == ElementState::Outside || parent == ElementState::InRdf ||
                     parent == ElementState::InDescription;
    // A scope is opened for every element, empty ones included, so each close in the empty branch
    // or in end_element pairs with it. Below Ignored, Kept and Dropped elements the scope is
    // empty.
    scopes_.open(resolving ? collect_namespace_declarations(attributes) : Declarations());
    // Everything inside a kept property is copied byte for byte, start tags included.
    if (parent == ElementState::Kept) write(raw);
    if (resolving) state = child_state(parent, name, attributes, empty, raw);
    // An empty element pushes no state and closes its scope at once. An empty rdf:Description
    // flushes its pending tag, which already ends in "/>".
    if (empty) {
      scopes_.close();
      if (state == ElementState::InDescription) flush_description();
      return {};
    }
    if (states_.size() >= kMaxOpenElements) return fail(kInvalidXmpMetadata);
    states_.push_back(state);
    return {};
  }

  Status end_element(std::span<const std::uint8_t> raw) override {
    require_invariant(!states_.empty(), "XML end tag without an open element");
    ElementState state = states_.back();
    states_.pop_back();
    scopes_.close();
    // Only descriptions and kept properties close in the output, matching the start tags that were
    // written.
    if (state == ElementState::InDescription || state == ElementState::Kept) write(raw);
    if (state == ElementState::InDescription) flush_description();
    return {};
  }

  Status content(std::span<const std::uint8_t> raw) override {
    if (top_state() == ElementState::Kept) write(raw);
    return {};
  }

  // Skipped, also inside kept properties.
  Status instruction() override { return {}; }

  std::optional<std::vector<std::uint8_t>> finish() {
    require_invariant(states_.empty(), "XML text ended with open elements");
    // Empty output gives no bytes, whether nothing was kept or, in verdict-only mode, nothing was
    // ever written.
    if (output_.empty()) return std::nullopt;
    return std::move(output_);
  }

 private:
  ElementState top_state() const {
    return states_.empty() ? ElementState::Outside : states_.back();
  }

  bool kept(std::string_view namespace_name, std::string_view local) const {
    return xmp_property_kept(namespace_name, local, strip_location_, mode_);
  }

  // Adds source bytes to the pending description, when descriptions are written.
  void write(std::span<const std::uint8_t> raw) {
    if (rewrites_) append_raw(pending_, raw);
  }

  // The state of an element inside an Outside, InRdf or InDescription parent; starts the
  // pending description or writes a kept property's tag on the way.
  ElementState child_state(ElementState parent, std::string_view name,
                           std::span<const XmlAttribute> attributes, bool empty,
                           std::span<const std::uint8_t> raw) {
    // Element names take the default namespace, unlike attribute names in begin_description.
    std::string_view namespace_name = scopes_.resolve(name, true);
    std::string_view local = split_qualified_name(name).local;
    switch (parent) {
      case ElementState::Outside:
        // rdf:RDF is looked for at any depth among Outside elements. An x:xmpmeta wrapper stays
        // Outside, and its rdf:RDF child becomes InRdf.
        return is_rdf_element(namespace_name, local, "RDF") ? ElementState::InRdf
                                                            : ElementState::Outside;
      case ElementState::InRdf:
        if (!is_rdf_element(namespace_name, local, "Description")) return ElementState::Ignored;
        if (rewrites_) begin_description(name, attributes, empty);
        return ElementState::InDescription;
      default:
        // Here the parent is InDescription. A kept property counts toward pending_count_ even when
        // nothing is written, and empty elements count too.
        if (!kept(namespace_name, local)) return ElementState::Dropped;
        ++pending_count_;
        write(raw);
        return ElementState::Kept;
    }
  }

  // Starts the pending description with its rewritten start tag: the ancestors' declarations
  // it does not make itself, innermost first, then its own attributes without the dropped
  // property attributes.
  void begin_description(std::string_view name, std::span<const XmlAttribute> attributes, bool empty) {
    pending_.assign(1, '<');
    pending_.append(name);
    pending_count_ = 0;
    // The description's own scope is the innermost, opened just before child_state. Its
    // declarations are written among its attributes below, so their names are marked as taken
    // first.
    std::size_t own = scopes_.depth() - 1;
    std::set<std::string_view> taken;
    for (const Declaration& own_declaration : scopes_.declarations(own)) taken.insert(own_declaration.name);
    // Ancestors are walked innermost first and a name already taken is skipped, so each prefix
    // carries the value in force at the description. For example, xmlns:dc declared on x:xmpmeta
    // and again on rdf:RDF is written once, with rdf:RDF's value.
    for (std::size_t level = own; level-- > 0;) {
      for (const Declaration& declaration : scopes_.declarations(level))
        if (taken.insert(declaration.name).second) append_attribute(pending_, declaration.name, declaration.value);
    }
    for (const XmlAttribute& attribute : attributes) {
      if (!is_namespace_declaration(attribute.name)) {
        std::string_view namespace_name = scopes_.resolve(attribute.name, false);
        // Attributes in the xml or rdf namespace, such as rdf:about, are copied without counting
        // as properties. Unprefixed attributes resolve to an empty namespace and are judged by
        // xmp_property_kept with it.
        bool structural = namespace_name == xmp_ns::kXml || namespace_name == xmp_ns::kRdf;
        if (!structural) {
          if (!kept(namespace_name, split_qualified_name(attribute.name).local)) continue;
          ++pending_count_;
        }
      }
      append_attribute(pending_, attribute.name, attribute.value);
    }
    pending_ += empty ? "/>" : ">";
  }

  void flush_description() {
    // A description with only declarations and structural attributes is dropped whole.
    if (pending_count_ > 0) output_.insert(output_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    pending_count_ = 0;
  }

  bool strip_location_;
  XmpFilterMode mode_;
  bool rewrites_;
  std::vector<ElementState> states_;
  NamespaceScopes scopes_;
  std::string pending_;
  std::size_t pending_count_ = 0;
  std::vector<std::uint8_t> output_;
};

// Reads the packet through the filter; the XML reader's own message is not passed on.
Result<std::optional<std::vector<std::uint8_t>>> read_through(XmpFilter& filter,
                                                              std::span<const std::uint8_t> packet) {
  // Reader errors and handler errors, such as the depth limit, all become the one message.
  if (!read_xml_events(packet, filter)) return fail(kInvalidXmpMetadata);
  return filter.finish();
}

}  // namespace

Result<std::optional<std::vector<std::uint8_t>>> filter_xmp_packet(
    std::span<const std::uint8_t> packet, bool strip_location, XmpFilterMode mode) {
  XmpFilter filter(strip_location, mode, FilterOutput::Rewritten);
  return read_through(filter, packet);
}

Status check_xmp_packet(std::span<const std::uint8_t> packet, bool strip_location, XmpFilterMode mode) {
  XmpFilter filter(strip_location, mode, FilterOutput::VerdictOnly);
  // The result holds no bytes in verdict-only mode, and only its error is passed on.
  TRY(read_through(filter, packet));
  return {};
}

}  // namespace quib
