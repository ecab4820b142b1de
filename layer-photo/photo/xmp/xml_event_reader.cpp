#include "layer-photo/photo/xmp/xml_event_reader.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layer-photo/photo/xmp/xml_processing_instructions.h"

namespace quib {
namespace {

// The text is parsed inside an element of this name, so that text and several elements may
// stand at its top level. Any element of the text that closes it makes the text malformed.
constexpr std::string_view kWrapperOpen = "<quib-xml-text>";
constexpr std::string_view kWrapperClose = "</quib-xml-text>";
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
// Pieces of the parser's input shorter than this are gathered before it is given them: each
// call costs it a move of its context, so a text of many small instructions would be slow.
constexpr std::size_t kGatheredBytes = 65536;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kUnclosedCdata[] = "unclosed CDATA section";

// What the parser is given in place of a processing instruction of the text: an instruction of
// the same length with a name it accepts anywhere and no contents, since it takes an XML
// declaration only at the very start, refuses names that differ from "xml" only in case and
// checks the contents as text. An instruction must still begin with a name.
constexpr std::string_view kNeutralOpen = "<?q";
constexpr std::string_view kNeutralClose = "?>";
constexpr std::string_view kNameless = " \t\r\n?";

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

class ExpatReader {
 public:
  ExpatReader(std::span<const std::uint8_t> text, XmlEventSink& sink)
      : text_(text), sink_(sink), prolog_(as_chars(text).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0),
        parser_(XML_ParserCreate("UTF-8")) {}

  Status run() {
    if (!parser_) return fail("XML reader could not be created");
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &ExpatReader::on_start, &ExpatReader::on_end);
    XML_SetCharacterDataHandler(parser_.get(), &ExpatReader::on_text);
    XML_SetCommentHandler(parser_.get(), &ExpatReader::on_comment);
    XML_SetCdataSectionHandler(parser_.get(), &ExpatReader::on_cdata, &ExpatReader::on_cdata);
    XML_SetProcessingInstructionHandler(parser_.get(), &ExpatReader::on_instruction);
    std::string_view chars = as_chars(text_);
    TRY(give(chars.substr(0, prolog_)));
    TRY(give(kWrapperOpen));
    std::size_t at = prolog_;
    while (std::optional<ProcessingInstruction> instruction = next_processing_instruction(chars, at)) {
      TRY(give(chars.substr(at, instruction->begin - at)));
      TRY(give_instruction(chars.substr(instruction->begin, instruction->end - instruction->begin)));
      at = instruction->end;
    }
    TRY(give(chars.substr(at)));
    TRY(give(kWrapperClose));
    return feed(gathered_, true);
  }

 private:
  static std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  // Adds a piece to the gathered input; once that reaches kGatheredBytes the parser is given it.
  // A long piece goes to the parser as it stands.
  Status give(std::string_view piece) {
    if (gathered_.size() + piece.size() >= kGatheredBytes) {
      TRY(feed(gathered_));
      gathered_.clear();
      if (piece.size() >= kGatheredBytes) return feed(piece);
    }
    gathered_.append(piece);
    return {};
  }

  // Gives the replacement of a processing instruction in one piece: the parser would read an
  // instruction given in parts again from its start with every part. One without a name (white
  // space or "?" right after its "<?") is given as it stands, to be refused.
  Status give_instruction(std::string_view instruction) {
    if (kNameless.find(instruction[2]) != std::string_view::npos) return give(instruction);
    std::string neutral(instruction.size(), ' ');
    neutral.replace(0, kNeutralOpen.size(), kNeutralOpen);
    neutral.replace(neutral.size() - kNeutralClose.size(), kNeutralClose.size(), kNeutralClose);
    return give(neutral);
  }

  Status feed(std::string_view piece, bool final = false) {
    do {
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
    if (sink_error_) return fail(std::move(*sink_error_));
    return fail(XML_ErrorString(XML_GetErrorCode(parser_.get())));
  }

  // The bytes of the current event in the text (the wrapper's own bytes lie outside it). Only
  // the characters of a CDATA section that the text leaves open reach past its end, into the
  // wrapper's closing tag: the text is malformed then.
  Result<std::span<const std::uint8_t>> raw() const {
    auto index = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_.get()));
    auto count = static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser_.get()));
    if (index >= prolog_) index -= kWrapperOpen.size();
    if (index > text_.size() || count > text_.size() - index) return fail(kUnclosedCdata);
    return text_.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  }

  void deliver(Status status) {
    if (status) return;
    sink_error_ = std::move(status).error();
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  static void on_start(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<ExpatReader*>(user_data);
    if (self.sink_error_ || self.depth_++ == 0) return;
    std::vector<XmlAttribute>& list = self.attributes_;
    list.clear();
    for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
      list.push_back({attribute[0], attribute[1]});
    self.deliver([&]() -> Status {
      std::span<const std::uint8_t> raw = TRY(self.raw());
      bool empty = raw.size() >= 2 && raw[raw.size() - 2] == '/';
      self.skip_end_ = empty;
      return self.sink_.start_element(name, list, empty, raw);
    }());
  }

  static void on_end(void* user_data, const XML_Char*) {
    auto& self = *static_cast<ExpatReader*>(user_data);
    if (self.sink_error_ || --self.depth_ == 0) return;
    if (std::exchange(self.skip_end_, false)) return;
    self.deliver([&]() -> Status { return self.sink_.end_element(TRY(self.raw())); }());
  }

  static void on_text(void* user_data, const XML_Char*, int) { on_content(user_data); }
  static void on_comment(void* user_data, const XML_Char*) { on_content(user_data); }
  static void on_cdata(void* user_data) { on_content(user_data); }
  static void on_content(void* user_data) {
    auto& self = *static_cast<ExpatReader*>(user_data);
    if (!self.sink_error_) self.deliver([&]() -> Status { return self.sink_.content(TRY(self.raw())); }());
  }

  static void on_instruction(void* user_data, const XML_Char*, const XML_Char*) {
    auto& self = *static_cast<ExpatReader*>(user_data);
    if (!self.sink_error_) self.deliver(self.sink_.instruction());
  }

  std::span<const std::uint8_t> text_;
  XmlEventSink& sink_;
  std::size_t prolog_;
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
  std::optional<std::string> sink_error_;
  std::vector<XmlAttribute> attributes_;
  std::string gathered_;
  std::size_t depth_ = 0;
  bool skip_end_ = false;
};

}  // namespace

Status read_xml_events(std::span<const std::uint8_t> text, XmlEventSink& sink) {
  return ExpatReader(text, sink).run();
}

}  // namespace quib
