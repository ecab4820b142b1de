/*
 * Installs a Little CMS error handler once per process that stores each message in a per-thread
 * string; each EngineCall clears that string, and failure_text reports the message logged since
 * then or else the given fallback.
 */
#include "layer-color/icc/icc_engine_call.h"

#include <lcms2.h>

#include <mutex>

namespace quib {
namespace {

thread_local std::string last_engine_description;

void record_engine_description(cmsContext, cmsUInt32Number, const char* text) {
  last_engine_description = text ? text : "";
}

}  // namespace

EngineCall::EngineCall() {
  static std::once_flag installed;
  std::call_once(installed, [] { cmsSetLogErrorHandler(record_engine_description); });
  last_engine_description.clear();
}

std::string EngineCall::failure_text(std::string_view fallback) const {
  std::string text(kIccEngineFailurePrefix);
  text += last_engine_description.empty() ? fallback : std::string_view(last_engine_description);
  return text;
}

}  // namespace quib
