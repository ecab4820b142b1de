// A libFuzzer target over the HEVC decoder: the input is an Annex-B stream whose units are
// pushed in stream order, as the HEIF importer pushes them, until a picture comes out or the
// run fails. A failure must carry its message and a picture must hold width × height luma
// samples; anything else stops the fuzzer, which keeps the input.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>

#include "hevc_decoder/hevc_decoder.h"

namespace {

// 64 MiB for the decoder, a picture of about a million samples.
constexpr std::uint64_t kMemoryBudget = 64u << 20;

[[noreturn]] void stop(const char* fault) {
  std::fprintf(stderr, "HEVC push fault: %s\n", fault);
  std::abort();
}

void check_picture(const quib::hevc::OutputPicture& picture) {
  std::size_t luma = std::visit([](const auto& samples) { return samples.size(); }, picture.y);
  if (luma != std::size_t{picture.width} * picture.height) stop("luma plane of the wrong size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::hevc::HevcDecoder decoder(
      {.memory_budget = kMemoryBudget, .expected_size = std::nullopt, .require_still = true});
  for (const quib::hevc::NalUnit& nal : quib::hevc::split_annexb(std::span(data, size))) {
    auto pushed = decoder.push_nal(nal, {});
    if (!pushed) {
      if (pushed.error().message.empty()) stop("a failure without a message");
      return 0;
    }
    if (*pushed) {
      check_picture(**pushed);
      return 0;
    }
  }
  return 0;
}
