// Written pictures with deblocking and SAO, the cases x265 never writes: tiles with and
// without filtering across them and SAO merges beside tile and slice boundaries, slices
// starting mid-row with their own filter settings, PCM left alone by the loop filters. The
// expected samples are worked out here from the coded PCM values (band and edge offsets),
// or from the same picture decoded with one setting throughout (deblocking).

#include <gtest/gtest.h>

#include <functional>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/push_nal.h"
#include "tests/hevc_decoder/support/picture_writer.h"

namespace quib::hevc::filtered_written_pictures_test {
namespace {

using test::WrittenCtu;
using test::WrittenSao;
using test::WrittenSaoComponent;
using test::WrittenSegment;
using Kind = WrittenCtu::Kind;
using Merge = WrittenSao::Merge;

OutputPicture decode(const std::vector<std::uint8_t>& stream) {
  DecoderState decoder;
  decoder.config.memory_budget = std::uint64_t(1) << 30;
  for (const NalUnit& unit : split_annexb(stream)) {
    auto pushed = push_nal(decoder, unit, {});
    EXPECT_TRUE(pushed.has_value()) << hevc_error_text(pushed.error());
    if (!pushed) return {};
    if (*pushed) return std::move(**pushed);
  }
  ADD_FAILURE() << "no picture";
  return {};
}

const std::vector<std::uint8_t>& samples(const PixelData& plane) { return std::get<std::vector<std::uint8_t>>(plane); }

WrittenCtu pcm(std::uint32_t y, std::uint32_t cb, std::uint32_t cr, WrittenSao sao = {}) {
  return {Kind::Pcm, y, cb, cr, sao};
}

test::SpsFields sps_with_sao(std::uint32_t width, std::uint32_t height) {
  test::SpsFields sps = test::written_picture_sps(width, height, 8, 8, 8);
  sps.sample_adaptive_offset_enabled = true;
  return sps;
}

// A band offset: `value` + the offset of its band when the band is one of the four.
int band_offset(int value, const WrittenSaoComponent& sao) {
  const int band = (value >> 3) - static_cast<int>(sao.band_position);
  return std::clamp(value + (band >= 0 && band < 4 ? sao.offsets[band] : 0), 0, 255);
}

WrittenSaoComponent band(unsigned position, std::array<int, 4> offsets) { return {1, offsets, position, 0}; }

// 64 × 64 in 2 × 2 tiles of 2 × 2 CTBs, three slices: CTB 0; CTBs 1, 4, 5 (luma SAO only);
// the other three tiles. Each CTB is a flat PCM unit with band offsets of its own or merged
// from the left or above, where the syntax allows a merge (same slice and tile).
TEST(FilteredWrittenPictures, BandOffsetsMergeWithinSlicesAndTiles) {
  std::vector<WrittenCtu> ctus;
  for (std::uint32_t rs = 0; rs < 16; ++rs) {
    const std::uint32_t luma = 40 + 11 * rs, cb = 100 + rs, cr = 200 - 3 * rs;
    WrittenSao sao;
    sao.components = {band(luma >> 3, {int(rs % 5) + 1, 2, -3, 4}), band(cb >> 3, {-int(rs % 3) - 1, 1, 1, 1}),
                      band(cr >> 3, {int(rs % 4), 0, 0, 0})};
    ctus.push_back(pcm(luma, cb, cr, sao));
  }
  for (std::uint32_t rs : {5u, 3u, 7u, 9u, 15u}) ctus[rs].sao.merge = Merge::Left;
  for (std::uint32_t rs : {6u, 12u, 14u}) ctus[rs].sao.merge = Merge::Up;
  test::PpsFields pps = test::written_picture_pps();
  pps.tiles = test::TileFields{1, 1, true, {}, {}, true};
  const std::vector<WrittenSegment> segments = {
      {.address = 0, .sao_luma = true, .sao_chroma = true},
      {.address = 1, .sao_luma = true, .sao_chroma = false},
      {.address = 2, .sao_luma = true, .sao_chroma = true}};
  const OutputPicture picture = decode(test::write_picture(sps_with_sao(64, 64), pps, ctus, segments));
  ASSERT_EQ(picture.width, 64u);
  // The CTB whose parameters each CTB ends with, following its merges.
  const auto source = [&](std::uint32_t rs) {
    while (ctus[rs].sao.merge != Merge::None) rs -= ctus[rs].sao.merge == Merge::Left ? 1 : 4;
    return rs;
  };
  for (std::uint32_t rs = 0; rs < 16; ++rs) {
    SCOPED_TRACE(::testing::Message() << "CTB " << rs);
    const auto& params = ctus[source(rs)].sao.components;
    const bool chroma_sao = rs != 1 && rs != 4 && rs != 5;
    const std::uint32_t x0 = rs % 4 * 16, y0 = rs / 4 * 16;
    EXPECT_EQ(samples(picture.y)[(y0 + 5) * 64 + x0 + 9], band_offset(int(ctus[rs].pcm_y), params[0]));
    const std::size_t c = (y0 / 2 + 3) * 32 + x0 / 2 + 4;
    EXPECT_EQ(samples(picture.cb)[c], chroma_sao ? band_offset(int(ctus[rs].pcm_cb), params[1]) : int(ctus[rs].pcm_cb));
    EXPECT_EQ(samples(picture.cr)[c], chroma_sao ? band_offset(int(ctus[rs].pcm_cr), params[2]) : int(ctus[rs].pcm_cr));
  }
}

// One row of four flat PCM CTBs, 100 and 140 in turn, in two tiles of two columns, with
// horizontal edge offsets 1, 2, −3, −4. Samples beside a CTB boundary are local extremes;
// beside the tile boundary they change only when filtering may cross tiles, and never at the
// picture's edge.
TEST(FilteredWrittenPictures, EdgeOffsetsAtTileBoundariesFollowTheTileFlag) {
  const int values[] = {100, 140, 100, 140};
  for (const bool across_tiles : {false, true}) {
    SCOPED_TRACE(across_tiles ? "across tiles" : "not across tiles");
    std::vector<WrittenCtu> ctus;
    for (int value : values) {
      WrittenSao sao;
      sao.components[0] = {2, {1, 2, 3, 4}, 0, 0};
      ctus.push_back(pcm(std::uint32_t(value), 128, 128, sao));
    }
    test::PpsFields pps = test::written_picture_pps();
    pps.tiles = test::TileFields{1, 0, true, {}, {}, across_tiles};
    const OutputPicture picture =
        decode(test::write_picture(sps_with_sao(64, 16), pps, ctus, {{.address = 0, .sao_luma = true}}));
    ASSERT_EQ(picture.width, 64u);
    const int offset_of_edge_index[] = {0, 1, 2, -3, -4};
    for (int x = 0; x < 64; ++x) {
      const int value = values[x / 16];
      int expected = value;
      const bool tile_edge = (x == 31 || x == 32) && !across_tiles;
      if (x > 0 && x < 63 && !tile_edge) {
        const auto sign = [](int d) { return (d > 0) - (d < 0); };
        const int raw = 2 + sign(value - values[(x - 1) / 16]) + sign(value - values[(x + 1) / 16]);
        expected = value + offset_of_edge_index[raw <= 2 ? (raw == 2 ? 0 : raw + 1) : raw];
      }
      EXPECT_EQ(samples(picture.y)[7 * 64 + x], expected) << "x " << x;
    }
  }
}

// 64 × 48, flat PCM CTBs whose value changes only from one CTB column to the next (a luma
// step small enough to filter at QP 26), so that vertical edges act. Slice A holds CTBs 0 to
// 5, slice B starts mid-row at CTB 6. Each vertical edge takes the settings of the slice
// holding its right-hand CTB; B's own edge with A is left alone when B does not filter across
// slices. Rows beside horizontal CTB edges are not compared: where the two slices filter a
// vertical edge differently, the horizontal edge below meets a step.
TEST(FilteredWrittenPictures, MidRowSlicesTakeTheirOwnDeblockingSettings) {
  std::vector<WrittenCtu> ctus;
  for (std::uint32_t rs = 0; rs < 12; ++rs) ctus.push_back(pcm(rs % 2 == 0 ? 60 : 72, rs % 2 == 0 ? 100 : 150, 128));
  test::PpsFields pps = test::written_picture_pps();
  pps.deblocking_control = test::DeblockingControlFields{true, false, 0, 0};
  pps.loop_filter_across_slices_enabled = true;
  const auto sps = test::written_picture_sps(64, 48, 8, 8, 8);
  using Override = std::optional<test::DeblockingOverride>;
  const auto whole = [&](Override settings) {
    return decode(test::write_picture(sps, pps, ctus, {{.address = 0, .deblocking_override = settings}}));
  };
  const Override plain, off = test::DeblockingOverride{true, 0, 0}, weak = test::DeblockingOverride{false, -6, -6},
                        strong = test::DeblockingOverride{false, 6, 6};
  struct Case {
    std::string name;
    Override a, b;
    bool b_across_slices;
  };
  const std::vector<Case> cases = {
      {"A filters, B does not", plain, off, true},
      {"A weak, B strong", weak, strong, true},
      {"B not across slices", strong, plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputPicture mixed = decode(test::write_picture(
        sps, pps, ctus,
        {{.address = 0, .deblocking_override = c.a},
         {.address = 6, .deblocking_override = c.b, .loop_filter_across_slices = c.b_across_slices}}));
    const OutputPicture in_a = whole(c.a), in_b = whole(c.b), unfiltered = whole(off);
    ASSERT_EQ(mixed.width, 64u);
    EXPECT_NE(samples(in_a.y), samples(in_b.y)) << "the two settings filter apart";
    for (const auto plane : {&OutputPicture::y, &OutputPicture::cb}) {
      const std::uint32_t scale = plane == &OutputPicture::y ? 1 : 2, width = 64 / scale;
      for (std::uint32_t y = 0; y < 48 / scale; ++y) {
        if ((y * scale) % 16 < 4 || (y * scale) % 16 >= 12) continue;
        for (std::uint32_t x = 0; x < width; ++x) {
          // The edge nearest the sample and the CTB on its right.
          const std::uint32_t edge = (x * scale + 8) / 16, row = y * scale / 16, owner = row * 4 + edge;
          const OutputPicture* expected = owner < 6 ? &in_a : &in_b;
          if (edge == 0 || edge == 4) expected = &unfiltered;
          if (owner == 6 && !c.b_across_slices) expected = &unfiltered;
          const std::size_t at = y * width + x;
          ASSERT_EQ(samples(mixed.*plane)[at], samples(expected->*plane)[at]) << "x " << x << " y " << y;
        }
      }
    }
  }
}

// PCM units in CTB column 1 of a 64 × 32 picture of DC units, deblocked and band-offset:
// with pcm_loop_filter_disabled_flag their samples stay exactly as coded while the DC units
// beside them are filtered as they are without the flag.
TEST(FilteredWrittenPictures, PcmWithTheLoopFilterDisabledKeepsItsSamples) {
  std::vector<WrittenCtu> ctus(8, WrittenCtu{Kind::Dc});
  ctus[1] = pcm(30, 90, 160);
  ctus[5] = pcm(230, 20, 60);
  for (WrittenCtu& ctu : ctus)
    for (unsigned band_position : {3u}) ctu.sao.components = {band(band_position, {5, 5, 5, 5}), {}, {}};
  ctus[1].sao.components[0] = band(30 >> 3, {7, 7, 7, 7});
  ctus[5].sao.components[0] = band(230 >> 3, {-7, -7, -7, -7});
  test::PpsFields pps = test::written_picture_pps();
  pps.deblocking_control = test::DeblockingControlFields{false, false, 0, 0};
  const auto picture = [&](bool leave_pcm_alone) {
    test::SpsFields sps = sps_with_sao(64, 32);
    sps.pcm->loop_filter_disabled = leave_pcm_alone;
    return decode(test::write_picture(sps, pps, ctus, {{.address = 0, .sao_luma = true}}));
  };
  const OutputPicture kept = picture(true), filtered = picture(false);
  ASSERT_EQ(kept.width, 64u);
  bool pcm_changed_without_flag = false;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const std::size_t at = y * 64 + x;
      if (x / 16 == 1) {
        ASSERT_EQ(samples(kept.y)[at], y < 16 ? 30 : 230) << "x " << x << " y " << y;
        pcm_changed_without_flag |= samples(filtered.y)[at] != samples(kept.y)[at];
      } else {
        ASSERT_EQ(samples(kept.y)[at], samples(filtered.y)[at]) << "x " << x << " y " << y;
      }
    }
  }
  EXPECT_TRUE(pcm_changed_without_flag);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 8; x < 16; ++x) {
      EXPECT_EQ(samples(kept.cb)[y * 32 + x], y < 8 ? 90 : 20);
      EXPECT_EQ(samples(kept.cr)[y * 32 + x], y < 8 ? 160 : 60);
    }
  }
}

}  // namespace
}  // namespace quib::hevc::filtered_written_pictures_test
