// A libFuzzer target over one embedded ICC profile, put through what an import does with it:
// the profile is accepted or refused; an accepted one describes 8-bit samples of the layout its
// colour class gives, is matched to a working space (ProPhoto when none matches) and planned for
// conversion into that space. A run must end in a plan or in a refusal of one non-empty line
// without control characters; anything else stops the fuzzer, which keeps the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layer-photo/icc/icc_acceptance.h"
#include "layer-photo/icc/source_conversion_plan.h"
#include "layer-photo/photo/working_space_match.h"

namespace {

quib::ChannelLayout layout_of(quib::ColorClass found) {
  switch (found) {
    case quib::ColorClass::Rgb: return quib::ChannelLayout::Rgba;
    case quib::ColorClass::Gray: return quib::ChannelLayout::Gray;
    case quib::ColorClass::Cmyk: return quib::ChannelLayout::Cmyk;
  }
  return quib::ChannelLayout::Rgba;
}

quib::Status import_profile(const std::uint8_t* data, std::size_t size) {
  const quib::ContentRef content = quib::new_byte_content(std::vector<std::uint8_t>(data, data + size));
  const quib::ColorClass found = TRY(quib::accept_embedded_icc(content));
  quib::ColorDescription description;
  description.icc_profile = content;
  description.layout = layout_of(found);
  description.sample_format = quib::SampleFormat::U8;
  const quib::WorkingSpace space =
      TRY(quib::match_working_space(description)).value_or(quib::WorkingSpace::ProPhoto);
  TRY(quib::plan_source_conversion(description, space, false, quib::RenderingIntent::RelativeColorimetric));
  return {};
}

[[noreturn]] void stop(const std::string& fault) {
  std::fprintf(stderr, "profile fault: %s\n", fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quib::Status outcome = import_profile(data, size);
  if (outcome) return 0;
  const std::string& text = outcome.error();
  if (text.empty()) stop("the refusal has an empty text");
  for (char character : text)
    if (static_cast<unsigned char>(character) < ' ' || character == 0x7F) stop("the refusal text has a control character: " + text);
  return 0;
}
