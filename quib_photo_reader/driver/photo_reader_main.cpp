#include "quib_photo_reader/driver/photo_reader_main.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "layer-core/io/buffered_writer.h"
#include "layer-core/io/owned_file.h"
#include "layer-core/platform/process_exit.h"
#include "layer-core/platform/signals.h"
#include "quib_photo_reader/driver/arguments.h"
#include "quib_photo_reader/driver/error_reply.h"
#include "quib_photo_reader/driver/import_from_input.h"
#include "quib_photo_reader/driver/package_reply.h"
#include "quib_photo_reader/driver/photo_capture.h"

namespace quib {
namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// Everything from taking the standard handles to the final flush; returns only on failure.
// The output writer lives in the caller, so that on failure it is released last, after the
// input.
Status run(const PhotoDecoderArguments& arguments, std::optional<BufferedWriter>& output) {
  auto input_file = std::make_unique<OwnedFile>(kStandardInput);
  output.emplace(std::make_unique<OwnedFile>(kStandardOutput));
  CancelFlag cancel;
  PhotoImport imported = TRY(import_from_input(BufferedReader(std::move(input_file)), arguments, cancel));
  TRY(check_cancelled(cancel));
  std::uint8_t status = static_cast<std::uint8_t>(imported.more_images * 2 + imported.more_frames);
  Capture capture = TRY(place_and_capture(std::move(imported)));
  TRY(write_package_reply(capture, status, *output, cancel));
  TRY(output->flush());
  // The reply is complete. Ending here leaves the photo's memory to the kernel in one go
  // instead of freeing it tile by tile first.
  exit_process(0);
}

}  // namespace

void photo_reader_main(int argc, char** argv) {
  // A closed reader of our output must give the error reply, not a signal death.
  ignore_broken_pipe();
  std::vector<std::string_view> texts(argv + (argc > 0 ? 1 : 0), argv + argc);
  Result<PhotoDecoderArguments> arguments = parse_arguments(texts);
  if (!arguments) reply_error(arguments.error());

  std::optional<BufferedWriter> output;
  Status failure = run(*arguments, output);
  output.reset();
  reply_error(failure.error());
}

}  // namespace quib
