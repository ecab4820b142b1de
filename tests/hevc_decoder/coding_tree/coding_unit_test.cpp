/*
 * Checks the intra mode derivations and the CABAC parsing of part_mode and intra_chroma_pred_mode
 * against worked cases. The derivation tests call candidate_list, luma_intra_mode and
 * chroma_intra_mode directly. The bin test writes bins with the test encoder and decodes them
 * again. Both sides start from one context initialisation, so the final context sets must also
 * match.
 */
#include "hevc_decoder/coding_tree/intra_mode.h"

#include <gtest/gtest.h>

#include "hevc_decoder/coding_tree/coding_unit.h"
#include "tests/hevc_decoder/support/cabac_encoder.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::coding_unit_test {
namespace {

using Candidates = std::array<unsigned, 3>;

// The expected lists follow three rules. Equal neighbours below 2 give planar, DC and vertical. An
// equal angular mode m gives m, 2 + (m + 29) % 32 and 2 + (m − 1) % 32, so 10 gives 9 and 11, and
// 34 gives 33 and 3. Differing neighbours are kept as they are, and the third entry is the first
// of planar, DC and vertical that neither neighbour uses.
TEST(CodingUnitSyntax, CandidateListsOfTwoNeighbours) {
  struct Case {
    unsigned left, above;
    Candidates list;
  };
  const Case cases[] = {
      {1, 1, {0, 1, 26}},     // both DC (picture edge, CTB row above): planar, DC, vertical
      {0, 0, {0, 1, 26}},     //
      {10, 10, {10, 9, 11}},  // the mode and its two angular neighbours
      {2, 2, {2, 33, 3}},     // wrapping below mode 2
      {34, 34, {34, 33, 3}},  // and above mode 34
      {0, 1, {0, 1, 26}},     //
      {10, 26, {10, 26, 0}},  // neither planar: planar third
      {0, 26, {0, 26, 1}},    // planar but no DC: DC third
      {1, 26, {1, 26, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(candidate_list(c.left, c.above), c.list) << c.left << "," << c.above;
}

// With the flag false, the remaining mode rises by one for each candidate, in ascending order,
// that it reaches. For {0, 1, 26} and 24 this goes 25, 26, 27. {34, 33, 3} sorts to {3, 33, 34},
// so 0 stays 0 and 3 becomes 4. With the flag true, the candidate at the index is taken and the
// last argument is ignored.
TEST(CodingUnitSyntax, RemainingModeStepsOverSortedCandidates) {
  const Candidates dc_list = {0, 1, 26};
  EXPECT_EQ(luma_intra_mode(dc_list, false, 0, 0), 2u);
  EXPECT_EQ(luma_intra_mode(dc_list, false, 0, 24), 27u);
  EXPECT_EQ(luma_intra_mode(dc_list, false, 0, 31), 34u);
  EXPECT_EQ(luma_intra_mode({34, 33, 3}, false, 0, 0), 0u);
  EXPECT_EQ(luma_intra_mode({34, 33, 3}, false, 0, 3), 4u);
  EXPECT_EQ(luma_intra_mode({10, 9, 11}, true, 2, 31), 11u);
}

// Syntax 4 copies the luma mode. Syntax 0 to 3 pick 0, 26, 10 and 1, and the result becomes 34
// when that pick equals the luma mode.
TEST(CodingUnitSyntax, ChromaModeFromItsSyntaxAndTheLumaMode) {
  struct Case {
    unsigned syntax, luma, chroma;
  };
  for (Case c : {Case{4, 17, 17}, Case{0, 5, 0}, Case{1, 26, 34}, Case{0, 0, 34}, Case{2, 10, 34}, Case{3, 1, 34},
                 Case{1, 5, 26}, Case{2, 3, 10}, Case{3, 20, 1}}) {
    EXPECT_EQ(chroma_intra_mode(c.syntax, c.luma), c.chroma) << c.syntax << "," << c.luma;
  }
}

// The bins of part_mode and intra_chroma_pred_mode, written with the test encoder.
TEST(CodingUnitSyntax, PartModeAndChromaModeBins) {
  struct Bin {
    int context;  // −1 for bypass
    unsigned value;
  };
  struct Case {
    std::vector<Bin> bins;
    bool amp;
    unsigned log2_cb_size;
    bool inter;
    PartMode expected;
  };
  const unsigned min_cb = 3;
  const Case cases[] = {
      {{{0, 1}}, false, 3, false, kPart2Nx2N},
      {{{0, 0}}, false, 3, false, kPartNxN},
      {{{0, 0}, {1, 1}}, false, 3, true, kPart2NxN},
      {{{0, 0}, {1, 0}}, false, 3, true, kPartNx2N},
      {{{0, 0}, {1, 0}, {2, 1}}, false, 4, true, kPartNx2N},  // minimum size above 8: a third bin
      {{{0, 0}, {1, 0}, {2, 0}}, false, 4, true, kPartNxN},
      {{{0, 0}, {1, 1}}, false, 5, true, kPart2NxN},
      {{{0, 0}, {1, 0}}, false, 5, true, kPartNx2N},
      {{{0, 0}, {1, 1}, {3, 1}}, true, 5, true, kPart2NxN},
      {{{0, 0}, {1, 1}, {3, 0}, {-1, 0}}, true, 5, true, kPart2NxnU},
      {{{0, 0}, {1, 1}, {3, 0}, {-1, 1}}, true, 5, true, kPart2NxnD},
      {{{0, 0}, {1, 0}, {3, 1}}, true, 5, true, kPartNx2N},
      {{{0, 0}, {1, 0}, {3, 0}, {-1, 0}}, true, 5, true, kPartnLx2N},
      {{{0, 0}, {1, 0}, {3, 0}, {-1, 1}}, true, 5, true, kPartnRx2N},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "expected " << int(c.expected) << " log2 " << c.log2_cb_size);
    // Only the log2 4 cases sit at a minimum size above 8 × 8, where an inter unit reads a third
    // bin to choose between Nx2N and NxN. The others use a minimum of 8 × 8.
    const unsigned min = c.log2_cb_size == 4 ? 4 : min_cb;
    test::BitWriter writer;
    test::CabacEncoder encoder(writer);
    ContextSet encoding = init_contexts(26, 1, false);
    for (Bin bin : c.bins) {
      if (bin.context < 0) {
        encoder.encode_bypass(bin.value);
      } else {
        encoder.encode_decision(encoding[ctx::kPartMode + bin.context], bin.value);
      }
    }
    // intra_chroma_pred_mode 4 (one bin 0) and 2 (1, then bypass 10).
    encoder.encode_decision(encoding[ctx::kIntraChromaPredMode], 0);
    encoder.encode_decision(encoding[ctx::kIntraChromaPredMode], 1);
    encoder.encode_bypass_bits(2, 2);
    encoder.encode_terminate(1);
    auto cabac = start_cabac(writer.bytes(), 0).value();
    ContextSet decoding = init_contexts(26, 1, false);
    EXPECT_EQ(decode_part_mode(cabac, decoding, c.amp, min, c.log2_cb_size, c.inter), c.expected);
    EXPECT_EQ(decode_intra_chroma_pred_mode(cabac, decoding), 4u);
    EXPECT_EQ(decode_intra_chroma_pred_mode(cabac, decoding), 2u);
    EXPECT_EQ(cabac.decode_terminate(), 1u) << "every bin read";
    // Equal sets show that the decoder adapted the same contexts with the same bins, in the same
    // order, as the encoder.
    EXPECT_EQ(decoding, encoding);
  }
}

}  // namespace
}  // namespace quib::hevc::coding_unit_test
