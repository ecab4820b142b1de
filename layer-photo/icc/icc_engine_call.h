#pragma once

#include <string>
#include <string_view>

namespace quib {

// The prefix of every failure of the ICC colour engine that reaches the user.
inline constexpr std::string_view kIccEngineFailurePrefix = "ICC color transform failed: ";
// After the prefix: a profile too large for the engine, or a failure it did not describe.
inline constexpr char kInvalidIccProfile[] = "Invalid ICC profile";
// After the prefix: a curve of more entries than the engine takes.
inline constexpr char kCurveLutTooLarge[] = "Curve Lut is too large";

// Brackets one call into the ICC colour engine. The engine reports its failures through a
// logger that records the description on the calling thread (and never prints); creating
// an EngineCall forgets any earlier description so that a failure is told with its own.
class EngineCall {
 public:
  EngineCall();
  EngineCall(const EngineCall&) = delete;
  EngineCall& operator=(const EngineCall&) = delete;

  // "ICC color transform failed: " followed by the engine's first description since this
  // call began, or by `fallback` when the engine failed without describing it.
  std::string failure_text(std::string_view fallback) const;
};

}  // namespace quib
