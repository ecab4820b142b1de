/*
 * Builds the JSON text of one effect package once, then times three things over it: parsing the
 * bytes, checking each parsed definition's program against its defaults and building an instance
 * from its preview, and serializing every parameter into a byte counter. The text is generated in
 * memory, not read from disk. Each filter gets a fixed set of fields, plus passes, a lookup, pages
 * or a preview chosen by its index. The two later benchmarks parse once before their loops, so
 * only the checking or the measuring is timed.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "layer-core/effect_catalogs/effect_package.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/effect_model/program_validation.h"

// Reading, checking and measuring an effect package the size of the built-in filter
// package: 57 definitions, 299 parameters of every kind the filters use, passes, a
// lookup, pages, constraints and previews, laid out as the built-in packages are.
namespace {

// Appends the pieces in order into one string, so a parameter's key can be spliced into its label
// message.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string parameter_text(int filter, int index) {
  std::string key = joined({"p", std::to_string(index)});
  std::string head = joined({R"({"key":")", key, R"(","label":{"message":"resources-parameter-)", key, R"("})"});
  // The kind rotates with filter + index, so each filter's p0 has kind filter % 5. Filter 10
  // starts with a pixel-sized number, filter 11 with a plain number and filter 12 with a choice.
  // The conditions on passes and on preview in definition_text rely on this.
  switch ((filter + index) % 5) {
    case 0:
      return joined({head, R"(,"dimension":"composition_pixels","mapping":{"type":"power","exponent":0.5},)"
                           R"("kind":{"kind":"number","min":0,"max":200,"step":0.1,"decimals":1,"unit":"px"},)"
                           R"("default":{"kind":"number","value":8}})"});
    case 1:
      return joined({head, R"(,"soft_bounds":[0,1],"kind":{"kind":"number","min":-65504,"max":65504,)"
                           R"("step":0.001,"decimals":3,"unit":""},"default":{"kind":"number","value":0.25}})"});
    case 2:
      // A choice whose options mix labelled objects with one bare string value.
      return joined({head, R"(,"kind":{"kind":"choice","options":[)"
                           R"({"value":"soft","label":{"message":"resources-choice-soft"}},)"
                           R"({"value":"hard","label":{"message":"resources-choice-hard"}},"linear"]},)"
                           R"("default":{"kind":"choice","value":1}})"});
    case 3:
      return joined({head, R"(,"opaque":true,"kind":{"kind":"color"},)"
                           R"("default":{"kind":"color","value":{"space":"Srgb","rgba":[1,0.72,0.45,1]}}})"});
    default:
      return joined({head, R"(,"kind":{"kind":"curve"},)"
                           R"("default":{"kind":"curve","value":[[0,0],[0.25,0.15],[0.75,0.85],[1,1]]}})"});
  }
}

std::string definition_text(int filter, int parameters) {
  std::string id = joined({"filter_", std::to_string(filter)});
  // The shader stub defines a function named after the id, and entry names that same function.
  std::string text = "{\n  \"program\": {\n    \"abi\": 5,\n    \"id\": \"" + id +
                     "\",\n    \"label\": {\"message\":\"resources-filter-" + std::to_string(filter) +
                     "\"},\n    \"kind\": \"adjustment\",\n    \"alpha\": \"filter\",\n"
                     "    \"wgsl\": \"fn quib_" + id + "() {}\",\n    \"entry\": \"quib_" + id + "\",\n";
  if (filter % 5 == 0)  // its first parameter is a pixel size
    text += R"(    "passes": [{"entry":"quib_blur_h","sampling":{"kind":"parameter","key":"p0","scale":3,"padding":0}}],)"
            "\n";
  if (filter == 7)
    text += R"(    "lookups": [{"wgsl":"fn quib_prepare_gaussian() {}","entry":"quib_prepare_gaussian",)"
            R"("dependencies":["p0"],"values":129,"workgroup_size":[256,1,1],"workgroups":[1,1,1]}],)"
            "\n";
  // Filters 0, 9, 18 and so on up to 54 get a page, seven in all.
  if (filter % 9 == 0)
    text += R"(    "pages": [{"id":"rgb","label":{"message":"resources-page-rgb"}}],)"
            "\n";
  text += "    \"parameters\": [\n";
  // A comma follows every parameter but the last, so the array stays valid JSON.
  for (int i = 0; i < parameters; ++i)
    text += "      " + parameter_text(filter, i) + (i + 1 < parameters ? ",\n" : "\n");
  text += "    ]\n  },\n  \"category\": \"tone\",\n  \"icon\": \"" + id + "\"";
  if (filter % 5 <= 1)  // its first parameter is a number
    text += ",\n  \"preview\": {\"p0\": {\"kind\":\"number\",\"value\":4}}";
  return text + "\n}";
}

const std::string& package_text() {
  // Built on the first call and kept for the program's life, so the spans from package_bytes stay
  // valid across iterations and benchmarks.
  static const std::string text = [] {
    std::string package = "{\n\"categories\": [{\"id\":\"tone\",\"label\":{\"message\":\"resources-category-tone\"}}],\n"
                          "\"filters\": [\n";
    for (int filter = 0, parameters = 0; filter < 57; ++filter) {
      // 14 filters with 6 parameters and 43 with 5 give 84 + 215.
      int count = filter < 14 ? 6 : 5;  // 299 in all
      parameters += count;
      package += definition_text(filter, count) + (filter + 1 < 57 ? ",\n" : "\n");
    }
    return package + "],\n\"format\": 2\n}\n";
  }();
  return text;
}

// Views the cached text as bytes without copying it.
std::span<const std::uint8_t> package_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(package_text().data()), package_text().size()};
}

void BM_ParseFilterSizedPackage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quib::parse_effect_package(package_bytes()));
  // Throughput is reported in bytes of JSON text: the iteration count times the package length.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(package_text().size()));
}
BENCHMARK(BM_ParseFilterSizedPackage)->Unit(benchmark::kMicrosecond);

// What loading does with each definition once it is read: the program with its defaults,
// then its preview as an instance.
void BM_CheckFilterSizedPackage(benchmark::State& state) {
  // Parsed once outside the timed loop, so only validation and instancing are measured.
  quib::EffectPackage package = quib::parse_effect_package(package_bytes()).value();
  for (auto _ : state) {
    for (const quib::EffectDefinition& definition : package.filters) {
      const quib::EffectProgram& program = *definition.program;
      benchmark::DoNotOptimize(quib::validate_effect_program(
          program, quib::default_effect_values(program.parameters.items())));
      // Definitions without a preview are instanced with an empty value map.
      benchmark::DoNotOptimize(quib::effect_with_values(
          definition.program, definition.preview.value_or(quib::EffectValueMap())));
    }
  }
}
BENCHMARK(BM_CheckFilterSizedPackage)->Unit(benchmark::kMicrosecond);

// The memory measure of the document model: the byte length of every parameter's text.
void BM_MeasureParameters(benchmark::State& state) {
  quib::EffectPackage package = quib::parse_effect_package(package_bytes()).value();
  for (auto _ : state) {
    // A fresh counter per iteration, so the count covers one pass over all 299 parameters.
    quib::JsonByteCounter counter;
    for (const quib::EffectDefinition& definition : package.filters)
      for (const quib::EffectParameter& parameter : definition.program->parameters)
        quib::serialize_effect_parameter(counter, parameter);
    benchmark::DoNotOptimize(counter.count());
  }
}
BENCHMARK(BM_MeasureParameters)->Unit(benchmark::kMicrosecond);

}  // namespace
