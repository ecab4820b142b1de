#include "hevc_decoder/cabac/cabac_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "hevc_decoder/cabac/context_set.h"
#include "tests/hevc_decoder/support/cabac_encoder.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::cabac_decoder_test {
namespace {

using test::BitWriter;
using test::CabacEncoder;

enum class BinKind { Decision, Bypass, Terminate };

struct Bin {
  BinKind kind;
  unsigned value;
  unsigned context = 0;
};

// Segments of random bins, each ending in a terminate bin of 1. Decisions favour their
// context's current most probable symbol with probability `mps_bias`, so that states
// climb and LPS runs still happen.
std::vector<std::vector<Bin>> random_segments(std::uint32_t seed, int segments, int bins, double mps_bias) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::vector<Bin>> result(segments);
  for (auto& segment : result) {
    for (int i = 0; i < bins; ++i) {
      double kind = unit(random);
      if (kind < 0.6) {
        segment.push_back({BinKind::Decision, unit(random) < mps_bias ? 2u : 3u, unsigned(random() % 6)});
      } else if (kind < 0.97) {
        segment.push_back({BinKind::Bypass, unsigned(random() & 1)});
      } else {
        segment.push_back({BinKind::Terminate, 0});
      }
    }
    segment.push_back({BinKind::Terminate, 1});
  }
  return result;
}

// Encodes the segments one after another; a decision's value 2 means "the context's
// MPS", 3 "its LPS". Returns the bytes, the resolved bins and each segment's first byte.
struct EncodedSegments {
  std::vector<std::uint8_t> bytes;
  std::vector<std::vector<unsigned>> bins;
  std::vector<std::size_t> starts;
};

EncodedSegments encode(const std::vector<std::vector<Bin>>& segments, const ContextSet& initial) {
  BitWriter writer;
  CabacEncoder encoder(writer);
  EncodedSegments encoded;
  for (const auto& segment : segments) {
    ContextSet contexts = initial;
    encoded.starts.push_back(writer.bit_count() / 8);
    encoded.bins.emplace_back();
    for (const Bin& bin : segment) {
      unsigned value = bin.value;
      if (bin.kind == BinKind::Decision) {
        std::uint8_t& state = contexts[bin.context];
        value = bin.value == 2 ? (state & 1) : (state & 1) ^ 1;
        encoder.encode_decision(state, value);
      } else if (bin.kind == BinKind::Bypass) {
        encoder.encode_bypass(value);
      } else {
        encoder.encode_terminate(value);
      }
      encoded.bins.back().push_back(value);
    }
  }
  encoded.bytes = writer.bytes();
  return encoded;
}

TEST(CabacDecoder, RoundTripsBinsOfEveryKindAcrossRefillsRestartsAndTerminations) {
  struct Case {
    std::uint32_t seed;
    int segments;
    int bins;
    double mps_bias;
  };
  const ContextSet initial = init_contexts(30, 2, false);
  for (Case c : {Case{1, 1, 20, 0.5}, Case{2, 3, 3000, 0.9}, Case{3, 5, 800, 0.99}, Case{4, 2, 5000, 0.2},
                 Case{5, 8, 1, 0.5}}) {
    SCOPED_TRACE(c.seed);
    auto segments = random_segments(c.seed, c.segments, c.bins, c.mps_bias);
    auto encoded = encode(segments, initial);
    auto decoder = start_cabac(encoded.bytes, 0);
    ASSERT_TRUE(decoder.has_value());
    for (std::size_t s = 0; s < segments.size(); ++s) {
      if (s > 0) {
        ASSERT_TRUE(reinit_cabac(*decoder, encoded.starts[s]).has_value());
      }
      ContextSet contexts = initial;
      for (std::size_t i = 0; i < segments[s].size(); ++i) {
        const Bin& bin = segments[s][i];
        unsigned expected = encoded.bins[s][i];
        if (bin.kind == BinKind::Decision) {
          ASSERT_EQ(decoder->decode_decision(contexts[bin.context]), expected) << "bin " << i;
        } else if (bin.kind == BinKind::Bypass) {
          ASSERT_EQ(decoder->decode_bypass(), expected) << "bin " << i;
        } else {
          std::uint32_t range_before = decoder->range;
          ASSERT_EQ(decoder->decode_terminate(), expected) << "bin " << i;
          if (expected == 1) {
            EXPECT_EQ(decoder->range, range_before - 2) << "no renormalisation after a 1";
          }
        }
      }
      // Where the next segment (or PCM samples) starts: the first byte after the flush.
      std::size_t end = s + 1 < segments.size() ? encoded.starts[s + 1] : encoded.bytes.size();
      EXPECT_EQ(decoder->consumed_byte_end(), end);
    }
  }
}

TEST(CabacDecoder, BypassRunsReadAsNumbersMostSignificantFirst) {
  BitWriter writer;
  CabacEncoder encoder(writer);
  const std::uint32_t values[] = {0, 1, 0x5A5A5, 0xFFFFFFFF, 0x80000001, 3};
  const unsigned counts[] = {1, 1, 20, 32, 32, 2};
  for (int i = 0; i < 6; ++i) encoder.encode_bypass_bits(values[i], counts[i]);
  encoder.encode_terminate(1);
  auto decoder = start_cabac(writer.bytes(), 0).value();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(decoder.decode_bypass_bits(counts[i]), values[i]);
  EXPECT_EQ(decoder.decode_terminate(), 1u);
}

TEST(CabacDecoder, ReadsPastTheEndAsZeroBytes) {
  // Two bytes of data and the same two bytes followed by explicit zeros decode alike.
  const std::vector<std::uint8_t> short_data = {0x9C, 0x3B};
  std::vector<std::uint8_t> padded = short_data;
  padded.resize(64, 0);
  auto a = start_cabac(short_data, 0).value();
  auto b = start_cabac(padded, 0).value();
  ContextSet contexts_a = init_contexts(22, 2, false);
  ContextSet contexts_b = contexts_a;
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(a.decode_decision(contexts_a[i % 9]), b.decode_decision(contexts_b[i % 9]));
    ASSERT_EQ(a.decode_bypass(), b.decode_bypass());
    ASSERT_EQ(a.decode_terminate(), b.decode_terminate());
  }
}

TEST(CabacDecoder, StartAndRestartNeedTwoBytes) {
  const std::vector<std::uint8_t> data = {1, 2, 3};
  EXPECT_TRUE(start_cabac(data, 1).has_value());
  EXPECT_EQ(test::outcome(start_cabac(data, 2)), "invalid syntax: CABAC init needs at least 2 bytes");
  EXPECT_EQ(test::outcome(start_cabac(data, 7)), "invalid syntax: CABAC init needs at least 2 bytes");
  auto decoder = start_cabac(data, 0).value();
  EXPECT_TRUE(reinit_cabac(decoder, 1).has_value());
  EXPECT_EQ(test::outcome(reinit_cabac(decoder, 2)), "invalid syntax: CABAC reinit needs at least 2 bytes");
  EXPECT_EQ(test::outcome(reinit_cabac(decoder, std::size_t(-1))), "invalid syntax: CABAC reinit needs at least 2 bytes");
}

TEST(CabacDecoder, ContextStatesFollowInitValueAndClippedSliceQp) {
  // (slot, SliceQpY, slice_type, cabac_init_flag, state): states worked out by hand from
  // m = (v >> 4) × 5 − 45, n = ((v & 15) << 3) − 16, preCtxState = Clip3(1, 126,
  // ((m × Clip3(0, 51, qp)) >> 4) + n).
  struct Case {
    std::size_t slot;
    std::int32_t qp;
    std::uint8_t slice_type;
    bool cabac_init_flag;
    std::uint8_t state;
  };
  const Case cases[] = {
      // 154: m 0, n 64 → preCtxState 64 at every QP: MPS 1, pStateIdx 0.
      {ctx::kCuTransquantBypassFlag, 0, 2, false, 1},
      {ctx::kCuTransquantBypassFlag, 51, 0, true, 1},
      // I slice, 200: m 15, n 48; (15 × 26) >> 4 = 24 → 72: MPS 1, pStateIdx 8.
      {ctx::kSaoTypeIdx, 26, 2, false, 17},
      // QP −12 clipped to 0 → 48: MPS 0, pStateIdx 15; QP 80 clipped to 51 → 47 + 48 = 95.
      {ctx::kSaoTypeIdx, -12, 2, false, 30},
      {ctx::kSaoTypeIdx, 80, 2, false, 63},
      // P with cabac_init_flag takes initType 2, 160: m 5, n −16 → −8, clipped to 1:
      // MPS 0, pStateIdx 62.
      {ctx::kSaoTypeIdx, 26, 1, true, 124},
      // B without the flag takes initType 2, 183: m 10, n 40 → 18 + 40 = 58: pStateIdx 5.
      {ctx::kPrevIntraLumaPredFlag, 30, 0, false, 10},
      // P without the flag takes initType 1, 154.
      {ctx::kPrevIntraLumaPredFlag, 30, 1, false, 1},
      // I slice, 63: m −30, n 104; (−30 × 37) >> 4 = −70 (arithmetic) → 34: pStateIdx 29.
      {ctx::kIntraChromaPredMode, 37, 2, false, 58},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " qp " << c.qp);
    EXPECT_EQ(init_contexts(c.qp, c.slice_type, c.cabac_init_flag)[c.slot], c.state);
  }
}

}  // namespace
}  // namespace quib::hevc::cabac_decoder_test
