#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "layer-core/base/result.h"

namespace quib {

// An attribute as the reader reports it: its qualified name as written and its value with
// references replaced.
struct XmlAttribute {
  std::string_view name;
  std::string_view value;
};

// Receives the events of one XML text in document order. Raw spans are the event's bytes as
// they stand in the text. A handler's error stops the reading and is returned.
class XmlEventSink {
 public:
  virtual ~XmlEventSink() = default;
  // A start tag, or an empty-element tag when empty is set (no end event follows it).
  virtual Status start_element(std::string_view name, std::span<const XmlAttribute> attributes,
                               bool empty, std::span<const std::uint8_t> raw) = 0;
  virtual Status end_element(std::span<const std::uint8_t> raw) = 0;
  // Text, a character or entity reference, a CDATA section's delimiters and text, a comment.
  virtual Status content(std::span<const std::uint8_t> raw) = 0;
  // A processing instruction or XML declaration: only where it stands, between the events
  // around it; its bytes are not given.
  virtual Status instruction() = 0;
};

// Reads UTF-8 XML that may start with a byte order mark and may hold text and several elements
// at the top level. Names are not resolved against namespaces (the sink does that).
// Processing instructions, XML declarations among them, may stand wherever markup may: before
// the first element as well as between and inside elements. Each must begin with a name; what
// follows it is not looked at. A document type declaration, an undefined entity or any other
// well-formedness error fails with the reader's message.
Status read_xml_events(std::span<const std::uint8_t> text, XmlEventSink& sink);

}  // namespace quib
