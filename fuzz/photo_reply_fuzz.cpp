// A libFuzzer target over the reader's whole road: the photo bytes are imported, placed as a
// drawing, saved and streamed as a package into a counting sink. A run must end in a package
// (status byte and archive) or in a refusal of one non-empty line; anything else stops the
// fuzzer, which keeps the input.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "layer-core/io/buffered_writer.h"
#include "tests/support/memory_file.h"
#include "quib_photo_reader/driver/import_from_input.h"
#include "quib_photo_reader/driver/package_reply.h"
#include "quib_photo_reader/driver/photo_capture.h"

namespace {

// The same limits as the import targets: generous for real photos, small enough for the
// fuzzer's memory limit.
constexpr quib::PhotoDecoderArguments kArguments{
    .max_decoded_bytes = 64u << 20, .codec_memory_budget = 192u << 20, .max_dimension = 65536};

// Takes every byte and keeps only the count and the first two, the status byte and the start
// of the archive.
class CountingSink final : public quib::OutputFile {
 public:
  explicit CountingSink(std::vector<std::uint8_t>& head, std::size_t& count) : head_(head), count_(count) {}

  quib::Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t byte : bytes) {
      if (head_.size() == 2) break;
      head_.push_back(byte);
    }
    count_ += bytes.size();
    return bytes.size();
  }

 private:
  std::vector<std::uint8_t>& head_;
  std::size_t& count_;
};

quib::Status reply(const std::uint8_t* data, std::size_t size, quib::BufferedWriter& output) {
  quib::CancelFlag cancel;
  auto file = std::make_unique<quib::MemoryFile>(std::vector<std::uint8_t>(data, data + size));
  quib::PhotoImport imported = TRY(quib::import_from_input(quib::BufferedReader(std::move(file)), kArguments, cancel));
  auto status = static_cast<std::uint8_t>(imported.more_images * 2 + imported.more_frames);
  quib::Capture capture = TRY(quib::place_and_capture(std::move(imported)));
  TRY(quib::write_package_reply(capture, status, output, cancel));
  return output.flush();
}

[[noreturn]] void stop(const std::string& fault) {
  std::fprintf(stderr, "reply fault: %s\n", fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> head;
  std::size_t count = 0;
  quib::Status outcome = [&] {
    quib::BufferedWriter output(std::make_unique<CountingSink>(head, count));
    return reply(data, size, output);
  }();
  if (!outcome) {
    const std::string& text = outcome.error();
    if (text.empty()) stop("the refusal has an empty text");
    if (text.find('\n') != std::string::npos) stop("the refusal text has a line feed: " + text);
    return 0;
  }
  if (head.size() < 2 || head[0] > 3 || head[1] != 'P') stop("the reply is not a status byte and an archive");
  return 0;
}
