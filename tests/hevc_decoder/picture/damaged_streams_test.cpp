// The fixture streams damaged the ways files arrive damaged: cut after a unit, cut inside a
// slice, bits flipped. Each run ends in an error text or a whole picture, never in a crash,
// a leak (the sanitizers) or a hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <variant>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/push_nal.h"
#include "tests/hevc_decoder/support/fixture_streams.h"

namespace quib::hevc::damaged_streams_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t plane_size(const PixelData& plane) {
  return std::visit([](const auto& samples) { return samples.size(); }, plane);
}

// "picture", "nothing yet" or "error"; a failure must carry its text and a picture its
// planes' sizes. The budget keeps damaged sizes modest; the 1920 × 1080 fixtures need more.
std::string outcome(std::span<const std::uint8_t> stream, std::uint64_t memory_budget = std::uint64_t{64} << 20) {
  DecoderState decoder;
  decoder.config.memory_budget = memory_budget;
  for (const NalUnit& unit : split_annexb(stream)) {
    auto pushed = push_nal(decoder, unit, {});
    if (!pushed) {
      EXPECT_FALSE(pushed.error().message.empty());
      return "error";
    }
    if (!*pushed) continue;
    const OutputPicture& picture = **pushed;
    const std::size_t luma = std::size_t{picture.width} * picture.height;
    EXPECT_EQ(plane_size(picture.y), luma);
    EXPECT_EQ(plane_size(picture.cb), luma / 4);
    EXPECT_EQ(plane_size(picture.cr), luma / 4);
    return "picture";
  }
  return "nothing yet";
}

// Where each unit of an Annex-B stream starts, at its header.
std::vector<std::size_t> unit_starts(const Bytes& stream) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) starts.push_back(i + 3);
  }
  return starts;
}

bool is_slice_unit(const Bytes& stream, std::size_t start) { return ((stream[start] >> 1) & 0x3F) < 32; }

std::vector<test::FixtureStream> four_two_zero_fixtures() {
  std::vector<test::FixtureStream> fixtures;
  for (const auto& fixture : test::read_fixture_manifest())
    if (fixture.chroma_format_idc == 1) fixtures.push_back(fixture);
  return fixtures;
}

// A stream cut after any unit before the one that completes its first picture holds no
// picture yet and no fault. (Later cuts decode what the hash tests decode.)
TEST(DamagedStreams, EveryFixtureCutAfterEachUnitBeforeItsPicture) {
  for (const auto& fixture : four_two_zero_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const Bytes stream = test::read_fixture_stream(fixture);
    const std::vector<std::size_t> starts = unit_starts(stream);
    for (std::size_t next = 1; next < starts.size(); ++next) {
      const std::span<const std::uint8_t> cut(stream.data(), starts[next] - 3);
      const std::string result = outcome(cut, std::uint64_t{256} << 20);
      if (result == "picture") break;
      EXPECT_EQ(result, "nothing yet") << "cut before unit " << next;
    }
  }
}

// Small streams cut at every byte of their slice segments.
TEST(DamagedStreams, SmallFixturesCutAtEverySliceByte) {
  const std::vector<std::string> names = {"filters_qp51_chroma_12", "filters_main12_sao", "filtered_cu_lossless",
                                          "slices2_ctu16"};
  for (const auto& fixture : four_two_zero_fixtures()) {
    if (std::ranges::find(names, fixture.name) == names.end()) continue;
    SCOPED_TRACE(fixture.name);
    const Bytes stream = test::read_fixture_stream(fixture);
    const std::vector<std::size_t> starts = unit_starts(stream);
    for (std::size_t u = 0; u < starts.size(); ++u) {
      if (!is_slice_unit(stream, starts[u])) continue;
      const std::size_t end = u + 1 < starts.size() ? starts[u + 1] : stream.size();
      for (std::size_t length = starts[u]; length < end; ++length) {
        const std::string result = outcome(std::span(stream.data(), length));
        EXPECT_NE(result, "") << length;
      }
    }
  }
}

// Seeded flips of one to eight bits anywhere after the first start code, 24 per stream of up
// to 1,000 bytes.
TEST(DamagedStreams, SeededBitFlipsEndInAnErrorOrAPicture) {
  std::mt19937 random(20261216);
  std::size_t streams = 0;
  for (const auto& fixture : four_two_zero_fixtures()) {
    const Bytes stream = test::read_fixture_stream(fixture);
    if (stream.size() > 1000) continue;
    ++streams;
    SCOPED_TRACE(fixture.name);
    for (int trial = 0; trial < 24; ++trial) {
      Bytes damaged = stream;
      const unsigned flips = 1 + random() % 8;
      for (unsigned flip = 0; flip < flips; ++flip) damaged[4 + random() % (damaged.size() - 4)] ^= 1u << (random() % 8);
      const std::string result = outcome(damaged);
      EXPECT_NE(result, "") << "trial " << trial;
    }
  }
  EXPECT_GE(streams, 30u);
}

}  // namespace
}  // namespace quib::hevc::damaged_streams_test
