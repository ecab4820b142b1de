#include "layer-photo/icc/icc_engine_call.h"

#include <lcms2.h>

#include <mutex>

namespace quib {
namespace {

thread_local std::string engine_description;

// The first description names the cause; the engine's later ones tell how the failure spread.
// Descriptions quote the profile's own four-byte signatures, which may be any bytes; a byte
// other than printable ASCII becomes '?', so that the text stays one line of text.
void record_engine_description(cmsContext, cmsUInt32Number, const char* text) {
  if (!engine_description.empty() || text == nullptr) return;
  for (const char* character = text; *character != 0; ++character)
    engine_description += *character >= ' ' && *character <= '~' ? *character : '?';
}

}  // namespace

EngineCall::EngineCall() {
  static std::once_flag installed;
  std::call_once(installed, [] { cmsSetLogErrorHandler(record_engine_description); });
  engine_description.clear();
}

std::string EngineCall::failure_text(std::string_view fallback) const {
  std::string text(kIccEngineFailurePrefix);
  text += engine_description.empty() ? fallback : std::string_view(engine_description);
  return text;
}

}  // namespace quib
