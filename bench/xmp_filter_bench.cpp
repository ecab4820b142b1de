// The XMP filter on packets of growing shape, each judged for its verdict alone (what the import
// asks) and filtered into the rewritten descriptions: namespaces declared on rdf:RDF times
// descriptions, and namespaces times property elements, property attributes or elements nested
// in one kept property of a single description. Arguments: declarations, then the count of the
// repeated part.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "layer-photo/photo/xmp/xmp_filter.h"

namespace quib {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string declarations(std::int64_t count) {
  std::string all;
  for (std::int64_t i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    all += " xmlns:n" + number + "=\"urn:quib:" + number + '"';
  }
  return all;
}

Bytes packet(std::int64_t rdf_declarations, const std::string& body) {
  std::string text = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                     "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
                     " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
                     declarations(rdf_declarations) + ">" + body + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  return {text.begin(), text.end()};
}

std::string description(const std::string& attributes, const std::string& properties) {
  return "<rdf:Description rdf:about=\"\"" + attributes + ">" + properties + "</rdf:Description>";
}

// Descriptions of one kept property each.
Bytes descriptions(std::int64_t rdf_declarations, std::int64_t count) {
  std::string body;
  for (std::int64_t i = 0; i < count; ++i) body += description("", "<dc:format>image/png</dc:format>");
  return packet(rdf_declarations, body);
}

// One description of kept property elements, each in the namespace of one of the declared
// prefixes in turn.
Bytes property_elements(std::int64_t rdf_declarations, std::int64_t count) {
  std::string properties;
  for (std::int64_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i % rdf_declarations);
    properties += "<n" + name + ":p>" + std::to_string(i) + "</n" + name + ":p>";
  }
  return packet(rdf_declarations, description("", properties));
}

// One description of kept property attributes, each in the namespace of one of the declared
// prefixes in turn.
Bytes property_attributes(std::int64_t rdf_declarations, std::int64_t count) {
  std::string attributes;
  for (std::int64_t i = 0; i < count; ++i)
    attributes += " n" + std::to_string(i % rdf_declarations) + ":p" + std::to_string(i) + "=\"1\"";
  return packet(rdf_declarations, description(attributes, ""));
}

// One description whose one kept property holds the elements.
Bytes nested_elements(std::int64_t rdf_declarations, std::int64_t count) {
  std::string elements;
  for (std::int64_t i = 0; i < count; ++i) elements += "<a>1</a>";
  return packet(rdf_declarations, description("", "<dc:subject>" + elements + "</dc:subject>"));
}

using PacketMaker = Bytes (*)(std::int64_t, std::int64_t);

void BM_XmpVerdict(benchmark::State& state, PacketMaker make) {
  const Bytes packet = make(state.range(0), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(check_xmp_packet(packet, false, XmpFilterMode::Import).has_value());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
  state.counters["packet_bytes"] = static_cast<double>(packet.size());
}

void BM_XmpFiltered(benchmark::State& state, PacketMaker make) {
  const Bytes packet = make(state.range(0), state.range(1));
  std::size_t output = 0;
  for (auto _ : state) output = filter_xmp_packet(packet, false, XmpFilterMode::Import).value().value().size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
  state.counters["packet_bytes"] = static_cast<double>(packet.size());
  state.counters["output_bytes"] = static_cast<double>(output);
}

void descriptions_shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"declarations", "descriptions"});
  for (auto [declarations, count] :
       {std::pair{10, 10}, {200, 2000}, {2000, 400}, {4000, 400}, {8000, 400}, {200, 20000}})
    b->Args({declarations, count});
  b->Unit(benchmark::kMillisecond);
}

void one_description_shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"declarations", "elements"});
  for (auto [declarations, count] : {std::pair{10, 100}, {200, 2000}, {2000, 20000}, {30000, 100000}})
    b->Args({declarations, count});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_XmpVerdict, descriptions, descriptions)->Apply(descriptions_shapes);
BENCHMARK_CAPTURE(BM_XmpFiltered, descriptions, descriptions)->Apply(descriptions_shapes);
BENCHMARK_CAPTURE(BM_XmpVerdict, property_elements, property_elements)->Apply(one_description_shapes);
BENCHMARK_CAPTURE(BM_XmpFiltered, property_elements, property_elements)->Apply(one_description_shapes);
BENCHMARK_CAPTURE(BM_XmpVerdict, property_attributes, property_attributes)->Apply(one_description_shapes);
BENCHMARK_CAPTURE(BM_XmpFiltered, property_attributes, property_attributes)->Apply(one_description_shapes);
BENCHMARK_CAPTURE(BM_XmpVerdict, nested_elements, nested_elements)->Apply(one_description_shapes);
BENCHMARK_CAPTURE(BM_XmpFiltered, nested_elements, nested_elements)->Apply(one_description_shapes);

}  // namespace
}  // namespace quib
