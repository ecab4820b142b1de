// Slice data that breaks the rules: missing entry points and saved context states, PCM
// samples cut short, truncated slices and cancellation. Every case ends in an error
// text or a picture, never in a stop of the process.

#include <gtest/gtest.h>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/push_nal.h"
#include "tests/hevc_decoder/support/fixture_streams.h"
#include "tests/hevc_decoder/support/picture_writer.h"

namespace quib::hevc::malformed_slice_data_test {
namespace {

using test::WrittenCtu;
using test::WrittenSegment;

std::string push_all(DecoderState& decoder, const std::vector<NalUnit>& units, CancelPredicate cancel = {}) {
  std::string result = "nothing yet";
  for (const NalUnit& unit : units) {
    auto pushed = push_nal(decoder, unit, cancel);
    if (!pushed) return hevc_error_text(pushed.error());
    result = pushed->has_value() ? "picture" : "nothing yet";
  }
  return result;
}

DecoderState fresh_decoder() {
  DecoderState decoder;
  decoder.config.memory_budget = std::uint64_t(1) << 30;
  return decoder;
}

std::string decode(const std::vector<std::uint8_t>& stream, CancelPredicate cancel = {}) {
  DecoderState decoder = fresh_decoder();
  return push_all(decoder, split_annexb(stream), cancel);
}

std::vector<WrittenCtu> dc_picture(std::size_t ctbs) { return std::vector<WrittenCtu>(ctbs, WrittenCtu{}); }

TEST(MalformedSliceData, MissingEntryPointsAndSavedStates) {
  const auto sps = test::written_picture_sps(64, 64, 8, 8, 8);  // 4 × 4 CTBs
  test::PpsFields tiles = test::written_picture_pps();
  tiles.tiles = test::TileFields{1, 0, true, {}, {}, true};  // two tile columns
  tiles.dependent_slice_segments_enabled = true;
  EXPECT_EQ(decode(test::write_picture(sps, tiles, dc_picture(16), {{0, false, 0}})),
            "invalid syntax: slice missing entry_point_offset for substream");

  // A segment that fails leaves no saved state for the dependent segment after it: the
  // first segment runs from tile 0 into tile 1 (raster 2) without its entry point.
  const auto failing_stream = test::write_picture(sps, tiles, dc_picture(16), {{0, false, 0}, {3, true}});
  const auto failing = split_annexb(failing_stream);  // the units borrow from the stream
  DecoderState decoder = fresh_decoder();
  EXPECT_EQ(push_all(decoder, {failing.begin(), failing.begin() + 4}),
            "invalid syntax: slice missing entry_point_offset for substream");
  EXPECT_EQ(push_all(decoder, {failing[4]}), "invalid syntax: dependent slice segment without a saved CABAC state");

  // With wavefronts: the first segment decodes rows 0 and 1, then misses row 2's entry
  // point; a dependent segment at row 2 would synchronise with CTB 5, whose state the
  // failed segment never saved.
  test::PpsFields wavefronts = test::written_picture_pps();
  wavefronts.entropy_coding_sync_enabled = true;
  wavefronts.dependent_slice_segments_enabled = true;
  const auto first_stream = test::write_picture(sps, wavefronts, dc_picture(16), {{0, false, 1}, {10, true}});
  const auto second_stream = test::write_picture(sps, wavefronts, dc_picture(16), {{0, false}, {8, true}});
  const auto first = split_annexb(first_stream);
  const auto second = split_annexb(second_stream);
  decoder = fresh_decoder();
  EXPECT_EQ(push_all(decoder, {first.begin(), first.begin() + 4}),
            "invalid syntax: slice missing entry_point_offset for substream");
  EXPECT_EQ(push_all(decoder, {second[4]}),
            "invalid syntax: dependent WPP slice at row start without a saved WPP context state");
}

TEST(MalformedSliceData, LastCtuOfThePictureEndsItWhateverTheEndFlag) {
  const auto sps = test::written_picture_sps(32, 32, 8, 8, 8);  // 2 × 2 CTBs
  EXPECT_EQ(decode(test::write_picture(sps, test::written_picture_pps(), dc_picture(4), {{0, false, SIZE_MAX, false}})),
            "picture");
}

TEST(MalformedSliceData, PcmSamplesCutShort) {
  // One row of four CTBs, the last a PCM unit: its 384 sample bytes and the two bytes of
  // the final terminate bin end the stream.
  auto sps = test::written_picture_sps(64, 16, 8, 8, 8);
  std::vector<WrittenCtu> ctus = dc_picture(4);
  ctus[3] = WrittenCtu{WrittenCtu::Kind::Pcm, 77, 88, 99};
  auto stream = test::write_picture(sps, test::written_picture_pps(), ctus, {{0, false}});
  EXPECT_EQ(decode(stream), "picture");
  auto cut = [&](std::size_t bytes) { return std::vector<std::uint8_t>(stream.begin(), stream.end() - bytes); };
  EXPECT_EQ(decode(cut(1)), "invalid syntax: CABAC reinit needs at least 2 bytes") << "one byte after the samples";
  EXPECT_EQ(decode(cut(3)), "unexpected end of bitstream") << "the last sample byte missing";
  EXPECT_EQ(decode(cut(200)), "unexpected end of bitstream");
}

TEST(MalformedSliceData, TruncatedSlicesEndInAnErrorOrAPicture) {
  std::vector<std::vector<std::uint8_t>> streams;
  for (const auto& f : test::read_fixture_manifest()) {
    if (f.name == "intra_qp12" || f.name == "intra_wpp" || f.name == "intra_lossless") streams.push_back(test::read_fixture_stream(f));
  }
  test::PpsFields tiles = test::written_picture_pps();
  tiles.tiles = test::TileFields{1, 1, true, {}, {}, true};
  std::vector<WrittenCtu> ctus = dc_picture(16);
  ctus[5] = WrittenCtu{WrittenCtu::Kind::Pcm, 0, 0, 0};
  streams.push_back(test::write_picture(test::written_picture_sps(64, 64, 8, 8, 8), tiles, ctus, {{0, false}}));
  ASSERT_EQ(streams.size(), 4u);
  for (const auto& stream : streams) {
    auto units = split_annexb(stream);
    for (std::size_t u = 0; u < units.size(); ++u) {
      if (units[u].nal_unit_type >= 32) continue;
      auto payload = units[u].payload();
      // Every cut of the slice data, in steps that keep the test quick under sanitizers.
      for (std::size_t length = 0; length < payload.size(); length += 5) {
        NalUnit cut = units[u];
        cut.own_payload(std::vector<std::uint8_t>(payload.begin(), payload.begin() + length));
        cut.emulation_prevention_positions.clear();
        std::vector<NalUnit> truncated(units.begin(), units.begin() + u);
        truncated.push_back(cut);
        DecoderState decoder = fresh_decoder();
        std::string result = push_all(decoder, truncated);
        EXPECT_NE(result, "") << length;
      }
    }
  }
}

TEST(MalformedSliceData, CancellationBeforeEveryCtuAndAtCompletion) {
  auto stream = test::write_picture(test::written_picture_sps(32, 32, 8, 8, 8), test::written_picture_pps(),
                                    dc_picture(4), {{0, false}});
  // Four parameter-set and slice units poll once each, the four CTUs once each, the
  // completion before deblocking, after it and after SAO: cancelling at any of the
  // eleven polls gives the error.
  for (int allowed = 0; allowed <= 11; ++allowed) {
    int polls = 0;
    CancelPredicate cancel{&polls, nullptr};
    struct Counter {
      int* polls;
      int allowed;
    } counter{&polls, allowed};
    cancel.context = &counter;
    cancel.is_cancelled = [](const void* context) {
      auto* c = static_cast<const Counter*>(context);
      return ++*c->polls > c->allowed;
    };
    EXPECT_EQ(decode(stream, cancel), allowed == 11 ? "picture" : "invalid syntax: HEVC decode cancelled") << allowed;
  }
}

}  // namespace
}  // namespace quib::hevc::malformed_slice_data_test
