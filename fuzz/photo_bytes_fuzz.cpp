// A libFuzzer target over one entry that takes photo bytes (QUIB_FUZZ_ENTRY, declared in
// QUIB_FUZZ_HEADER): the driver's import of the whole input, or one importer. The input is the
// photo and the limits are fixed, generous for real photos and small enough for the fuzzer's
// memory limit. A run must end in a refusal of one non-empty line or in a source that
// validates; anything else stops the fuzzer, which keeps the input.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include QUIB_FUZZ_HEADER
#include "layer-photo/photo/import_limits.h"
#include "layer-photo/photo/photo_importer.h"
#include "tests/support/memory_file.h"
#include "tests/support/import_outcome.h"

namespace {

// 24 MiB for the decoded photo, 64 MiB for the file and the decoders, sides up to 65536.
constexpr quib::PhotoDecoderArguments kArguments{
    .max_decoded_bytes = 64u << 20, .codec_memory_budget = 192u << 20, .max_dimension = 65536};

// An importer takes an import request; the driver's import takes the input and the arguments.
template <typename Entry>
quib::Result<quib::PhotoImport> run(Entry entry, quib::BufferedReader input, const quib::CancelFlag& cancel) {
  if constexpr (std::is_invocable_v<Entry, quib::ImportRequest>) {
    return entry({std::move(input), kArguments, quib::import_limits_from_arguments(kArguments), cancel});
  } else {
    return entry(std::move(input), kArguments, cancel);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::CancelFlag cancel;
  auto file = std::make_unique<quib::MemoryFile>(std::vector<std::uint8_t>(data, data + size));
  quib::Result<quib::PhotoImport> outcome = run(&QUIB_FUZZ_ENTRY, quib::BufferedReader(std::move(file)), cancel);
  if (auto fault = quib::test::import_outcome_fault(outcome)) {
    std::fprintf(stderr, "import outcome fault: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
