/*
 * Drives import_jpeg in process on fixture bytes and checks the exact error text or the decoded
 * description it returns. Every run goes through import_from, which wraps an InputFile in a
 * BufferedReader and derives the import limits from the same PhotoDecoderArguments it passes, so
 * the two always agree. Tests start from kAmple and lower one field at a time: the codec memory
 * budget, the decoded-byte cap or the dimension limit, or they set the cancel flag. CountingFile
 * shows how far the import reads before it refuses, and the budget test rebuilds the order in
 * which the import charges its shares against the budget.
 */
#include "layer-photo/photo/jpeg/jpeg_io.h"

#include <gtest/gtest.h>

#include <string>

#include "layer-photo/photo/jpeg/jpeg_budget.h"
#include "tests/support/memory_file.h"
#include "layer-core/raster/resident_estimate.h"
#include "tests/layer-photo/photo/jpeg/jpeg_bytes.h"
#include "tests/support/run_reader.h"

namespace quib::jpeg_import_test {
namespace {

using test::Bytes;

// Limits large enough for every fixture here; the tests copy this and lower a single field.
constexpr PhotoDecoderArguments kAmple{.max_decoded_bytes = 1000000000, .codec_memory_budget = 3000000000,
                                       .max_dimension = 65536};

Bytes fixture(const std::string& name) { return test::read_file(test::fixture_path("jpeg/" + name)); }

// A memory file that counts the bytes read from it.
class CountingFile final : public InputFile {
 public:
  // The counter is held by reference, so it must outlive the file, which import_from moves into
  // the import, while the caller reads it afterwards.
  CountingFile(Bytes bytes, std::uint64_t& bytes_read) : file_(std::move(bytes)), bytes_read_(bytes_read) {}
  Result<std::size_t> read(std::span<std::uint8_t> dest) override {
    // TRY returns a failed read early, so only bytes actually delivered are counted.
    std::size_t n = TRY(file_.read(dest));
    bytes_read_ += n;
    return n;
  }
  // Seeks pass straight through and add nothing to the count.
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) override { return file_.seek(origin, offset); }

 private:
  MemoryFile file_;
  std::uint64_t& bytes_read_;
};

Result<PhotoImport> import_from(std::unique_ptr<InputFile> file, const PhotoDecoderArguments& arguments,
                                const CancelFlag& cancel = CancelFlag()) {
  return import_jpeg({.input = BufferedReader(std::move(file)),
                      .arguments = arguments,
                      .limits = import_limits_from_arguments(arguments),
                      .cancel = cancel});
}

Result<PhotoImport> import_bytes(const Bytes& file, const PhotoDecoderArguments& arguments = kAmple,
                                 const CancelFlag& cancel = CancelFlag()) {
  return import_from(std::make_unique<MemoryFile>(file), arguments, cancel);
}

PhotoDecoderArguments with_budget(std::uint64_t codec_memory_budget) {
  PhotoDecoderArguments arguments = kAmple;
  arguments.codec_memory_budget = codec_memory_budget;
  return arguments;
}

// Builds the text the decoding stage reports when its share does not fit.
std::string over_budget_decoding(std::uint64_t taken, std::uint64_t left) {
  return jpeg_budget_error("decoding needs " + std::to_string(taken) + " bytes, " + std::to_string(left) + " are left");
}

TEST(ImportJpeg, ReadsAtMostTheCodecMemoryBudget) {
  Bytes file = fixture("gray.jpg");
  // A budget one byte below the file size and one equal to it; both end in kJpegOverCodecBudget.
  for (std::uint64_t budget : {file.size() - 1, file.size()}) {
    std::uint64_t bytes_read = 0;
    Result<PhotoImport> imported = import_from(std::make_unique<CountingFile>(file, bytes_read), with_budget(budget));
    EXPECT_EQ(imported.error(), kJpegOverCodecBudget);
    // With a budget below the file size the import refuses before reading anything; at exactly the
    // file size it reads the whole file and then fails on a later share.
    EXPECT_EQ(bytes_read, budget == file.size() ? file.size() : 0u);
  }
}

TEST(ImportJpeg, TakesEachShareOfTheBudgetBeforeItsMemory) {
  // 37 × 29 gray; a JFIF segment of 14 bytes and one of 986 make 1,000 bytes of segments.
  Bytes file = fixture("gray.jpg");
  Bytes padding = test::jpeg_segment(0xE9, Bytes(986, 0x5A));
  // Inserting right after the two-byte SOI grows the file by the padding segment without touching
  // the image data.
  file.insert(file.begin() + 2, padding.begin(), padding.end());
  // The first share grows with the file size; one byte below it is refused before anything else is
  // charged.
  std::uint64_t need = file.size() + 3000 + 2097152;
  std::uint64_t band = 37 * 256;
  // The decoder's output for the 37 × 29 image: 1,073 bytes.
  std::uint64_t taken = 37 * 29;
  Result<PhotoImport> ample = import_bytes(file);
  ASSERT_TRUE(ample.has_value()) << ample.error();
  // The tile bytes are measured from a successful import rather than computed.
  std::uint64_t stored = sum_resident_tile_bytes(ample->decoded_source);
  struct Case {
    std::string name;
    std::uint64_t budget;
    std::string text;
  };
  // Each budget is one byte below the running sum of the shares up to one stage, so the error text
  // shows which stage charges next; for the decoder's output, 1,072 bytes are left against the
  // 1,073 needed.
  std::vector<Case> cases = {
      {"below the need", need - 1, kJpegOverCodecBudget},
      {"below one band", need + band - 1, kJpegOverCodecBudget},
      {"below the decoder's output", need + band + taken - 1, over_budget_decoding(taken, taken - 1)},
      {"below the stored tiles", need + band + taken + stored - 1, "Decoded source exceeds the memory budget"},
      {"exactly enough", need + band + taken + stored, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<PhotoImport> imported = import_bytes(file, with_budget(c.budget));
    if (c.text.empty()) {
      EXPECT_TRUE(imported.has_value()) << imported.error();
    } else {
      EXPECT_EQ(imported.error(), c.text);
    }
  }
  PhotoDecoderArguments capped = kAmple;
  // The decoded-byte cap is checked apart from the budget but gives the same text as too little
  // budget for the stored tiles.
  capped.max_decoded_bytes = stored - 1;
  EXPECT_EQ(import_bytes(file, capped).error(), "Decoded source exceeds the memory budget");
}

TEST(ImportJpeg, ChecksTheSidesAgainstTheDimensionArgument) {
  PhotoDecoderArguments narrow = kAmple;
  // The limit is inclusive: the 37-pixel side fails at 36 and passes at 37.
  narrow.max_dimension = 36;
  EXPECT_EQ(import_bytes(fixture("gray.jpg"), narrow).error(), "This image exceeds the dimension limit");
  narrow.max_dimension = 37;
  EXPECT_TRUE(import_bytes(fixture("gray.jpg"), narrow).has_value());
}

TEST(ImportJpeg, PollsTheCancelFlagOnlyOnTheGainMapRoute) {
  CancelFlag cancel;
  cancel.set();
  // The flag is set before either import; the plain JPEG still imports, while the gain-map file is
  // stopped.
  EXPECT_TRUE(import_bytes(fixture("ycc420.jpg"), kAmple, cancel).has_value());
  EXPECT_EQ(import_bytes(fixture("gainmap_xmp_rgb.jpg"), kAmple, cancel).error(), "Image operation cancelled");
}

TEST(ImportJpeg, BoundsTheGainMapOutputByTheCodecBudget) {
  Bytes file = fixture("gainmap_xmp_rgb.jpg");
  // 96 bytes for each of the 32 × 24 base pixels, four times the file and 8 MiB, against a
  // third of the codec memory budget.
  std::uint64_t output = 96 * 32 * 24 + 4 * file.size() + 8388608;
  // The gain-map route gets a third of the budget, so the boundary lies exactly at three times the
  // output: one byte less fails, and the exact amount imports.
  EXPECT_EQ(import_bytes(file, with_budget(3 * output - 1)).error(),
            "HDR gain-map output exceeds the available memory budget. Choose a smaller export size.");
  EXPECT_TRUE(import_bytes(file, with_budget(3 * output)).has_value());
}

TEST(ImportJpeg, GivesTheGainMapRouteHalfFloatsInLinearSrgb) {
  Result<PhotoImport> imported = import_bytes(fixture("gainmap_xmp_rgb.jpg"));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  // The gain-map route always yields RGBA half floats in the sRGB working space, with no ICC
  // profile and no assumed profile.
  const ColorDescription& description = imported->decoded_source.description;
  EXPECT_EQ(description.layout, ChannelLayout::Rgba);
  EXPECT_EQ(description.sample_format, SampleFormat::F16);
  EXPECT_EQ(description.working_space, WorkingSpace::Srgb);
  EXPECT_FALSE(description.icc_profile.has_value());
  EXPECT_FALSE(description.profile_assumed);
}

}  // namespace
}  // namespace quib::jpeg_import_test
