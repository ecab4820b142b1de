/*
 * Feeds a text to an expat parser inside a synthetic wrapper element, so that text with several
 * top-level elements or bare text can be parsed. Each start tag, end tag and piece of content goes
 * to an XmlEventSink together with that event's raw bytes in the original text. A leading byte
 * order mark and XML declaration are fed before the wrapper, since they must open the document.
 * The first sink failure stops the parser and becomes the reported error.
 */
#include "layer-color/photo/xmp/xml_event_reader.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quib {
namespace {

// The text is parsed inside an element of this name, so that text and several elements may
// stand at its top level. Any element of the text that closes it makes the text malformed.
constexpr std::string_view kWrapperOpen = "<quib-xml-text>";
constexpr std::string_view kWrapperClose = "</quib-xml-text>";
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// The length of a leading byte order mark and XML declaration, which must precede the
// wrapper; 0 when the text has neither.
std::size_t prolog_length(std::string_view text) {
  // Example: "<?xml version='1.0'?><a/>" gives 21, the length of the declaration.
  // "<?xml-stylesheet" is not a declaration, because whitespace must follow "<?xml".
  std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::string_view rest = text.substr(start);
  if (rest.size() < 6 || !rest.starts_with("<?xml") ||
      std::string_view(" \t\r\n").find(rest[5]) == std::string_view::npos)
    return start;
  std::size_t end = rest.find("?>");
  return end == std::string_view::npos ? start : start + end + 2;
}

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

class ExpatReader {
 public:
  ExpatReader(std::span<const std::uint8_t> text, XmlEventSink& sink)
      : text_(text), sink_(sink), prolog_(prolog_length(as_chars(text))),
        parser_(XML_ParserCreate("UTF-8")) {}

  Status run() {
    if (!parser_) return fail("XML reader could not be created");
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &ExpatReader::on_start, &ExpatReader::on_end);
    XML_SetCharacterDataHandler(parser_.get(), &ExpatReader::on_text);
    XML_SetCommentHandler(parser_.get(), &ExpatReader::on_comment);
    XML_SetCdataSectionHandler(parser_.get(), &ExpatReader::on_cdata, &ExpatReader::on_cdata);
    std::string_view chars = as_chars(text_);
    std::array<std::string_view, 4> pieces{chars.substr(0, prolog_), kWrapperOpen,
                                           chars.substr(prolog_), kWrapperClose};
    // The pieces go in order, and only the last call tells expat the document is complete. An
    // empty prolog is still fed as an empty call.
    for (std::size_t i = 0; i < pieces.size(); ++i) TRY(feed(pieces[i], i + 1 == pieces.size()));
    return {};
  }

 private:
  static std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  Status feed(std::string_view piece, bool final) {
    do {
      // XML_Parse takes an int length, so a longer piece goes in chunks of at most 1 GiB.
      std::string_view chunk = piece.substr(0, kMaxChunk);
      piece.remove_prefix(chunk.size());
      bool last = final && piece.empty();
      if (XML_Parse(parser_.get(), chunk.data(), static_cast<int>(chunk.size()), last) !=
          XML_STATUS_OK)
        return failure();
    } while (!piece.empty());
    return {};
  }

  std::unexpected<std::string> failure() {
    // The sink's own message replaces the parse error that stopping the parser produces.
    if (sink_error_) return fail(std::move(*sink_error_));
    return fail(XML_ErrorString(XML_GetErrorCode(parser_.get())));
  }

  // The bytes of the current event in the text (the wrapper's own bytes lie outside it).
  std::span<const std::uint8_t> raw() const {
    auto index = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_.get()));
    auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(parser_.get()));
    // Stream positions after the prolog include the wrapper's 15 bytes: with a 21-byte prolog, an
    // event at stream index 36 lies at index 21 of the text.
    if (index >= prolog_) index -= kWrapperOpen.size();
    return text_.subspan(static_cast<std::size_t>(index), count);
  }

  void deliver(Status status) {
    if (status) return;
    sink_error_ = std::move(status).error();
    // Not resumable: parsing ends with the first sink failure.
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  static void on_start(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<ExpatReader*>(user_data);
    // Depth 0 is the wrapper element, which the sink never sees.
    if (self.sink_error_ || self.depth_++ == 0) return;
    // The attribute list is reused across start tags and cleared for each one.
    std::vector<XmlAttribute>& list = self.attributes_;
    list.clear();
    for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
      list.push_back({attribute[0], attribute[1]});
    std::span<const std::uint8_t> raw = self.raw();
    // An empty element's raw bytes end with "/>", as in "<a/>".
    bool empty = raw.size() >= 2 && raw[raw.size() - 2] == '/';
    // expat still reports an end for an empty element. The flag makes on_end drop it, since the
    // sink already got empty set.
    self.skip_end_ = empty;
    self.deliver(self.sink_.start_element(name, list, empty, raw));
  }

  static void on_end(void* user_data, const XML_Char*) {
    auto& self = *static_cast<ExpatReader*>(user_data);
    // Depth falling back to 0 is the wrapper closing.
    if (self.sink_error_ || --self.depth_ == 0) return;
    if (std::exchange(self.skip_end_, false)) return;
    self.deliver(self.sink_.end_element(self.raw()));
  }

  static void on_text(void* user_data, const XML_Char*, int) { on_content(user_data); }
  static void on_comment(void* user_data, const XML_Char*) { on_content(user_data); }
  static void on_cdata(void* user_data) { on_content(user_data); }
  static void on_content(void* user_data) {
    auto& self = *static_cast<ExpatReader*>(user_data);
    if (!self.sink_error_) self.deliver(self.sink_.content(self.raw()));
  }

  std::span<const std::uint8_t> text_;
  XmlEventSink& sink_;
  std::size_t prolog_;
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
  std::optional<std::string> sink_error_;
  std::vector<XmlAttribute> attributes_;
  std::size_t depth_ = 0;
  bool skip_end_ = false;
};

}  // namespace

Status read_xml_events(std::span<const std::uint8_t> text, XmlEventSink& sink) {
  return ExpatReader(text, sink).run();
}

}  // namespace quib
