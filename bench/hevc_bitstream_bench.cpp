/*
 * Times the bitstream layer of the HEVC decoder: splitting Annex B streams into units, reading
 * unsigned Exp-Golomb codes, and parsing parameter sets and slice headers from a short captured
 * stream. The first two benchmarks build synthetic data before their loops. The third splits its
 * fixed bytes once and parses them anew in each iteration.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "hevc_decoder/bitstream/bit_reader.h"
#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/slice/slice_header.h"

namespace {

using namespace quib::hevc;

// A stream of `units` slice units of `unit_bytes` pseudo-random bytes each. With
// `escaped`, every unit holds emulation_prevention_three_bytes (about one per 700 bytes,
// as in coded slice data); without, the payloads never hold 00 00.
std::vector<std::uint8_t> synthetic_stream(std::size_t units, std::size_t unit_bytes, bool escaped) {
  std::vector<std::uint8_t> stream;
  std::uint32_t state = 12345;
  for (std::size_t u = 0; u < units; ++u) {
    stream.insert(stream.end(), {0, 0, 0, 1, 0x26, 0x01});
    for (std::size_t i = 0; i < unit_bytes; ++i) {
      // A linear congruential generator; only its top byte is used.
      state = state * 1664525 + 1013904223;
      auto byte = static_cast<std::uint8_t>(state >> 24);
      // Positions 699, 1399 and so on become 00 00 03, which makes 23 escapes in a 16384-byte
      // unit.
      if (escaped && i % 700 == 699) {
        stream.insert(stream.end(), {0, 0, 3});
      } else {
        // Zero bytes are bumped to 1 so that no 00 00 arises by chance.
        stream.push_back(byte == 0 ? 1 : byte);
      }
    }
  }
  return stream;
}

void BM_SplitAnnexB(benchmark::State& state) {
  // 64 units of 16384 payload bytes, escaped when the argument is nonzero.
  auto stream = synthetic_stream(64, 16384, state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(split_annexb(stream));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_SplitAnnexB)->Arg(0)->Arg(1)->ArgNames({"escaped"});

void BM_ReadUe(benchmark::State& state) {
  // Codes 0 to 62 over and over: 1 to 11 bits each.
  std::vector<std::uint8_t> bytes;
  std::uint64_t bits = 0;
  unsigned count = 0;
  for (int round = 0; round < 64; ++round) {
    for (std::uint32_t value = 0; value < 63; ++value) {
      // The ue code of v is length - 1 zeros followed by v + 1 in length bits. For v = 3, code 4
      // is 100, so the bits are 00100.
      std::uint32_t code = value + 1;
      // Bit length of code: 1 for value 0 and 6 for value 62, giving 11 bits.
      unsigned length = 32 - static_cast<unsigned>(__builtin_clz(code));
      for (unsigned i = 0; i < 2 * length - 1; ++i) {
        unsigned bit = i < length - 1 ? 0 : (code >> (2 * length - 2 - i)) & 1;
        bits = bits << 1 | bit;
        // Bits fill each byte from the most significant end. One round of 63 codes takes 579 bits,
        // so 64 rounds give 37056 bits: exactly 4632 bytes with none left over.
        if (++count == 8) {
          bytes.push_back(static_cast<std::uint8_t>(bits));
          bits = 0;
          count = 0;
        }
      }
    }
  }
  const std::size_t codes = 64 * 63;
  for (auto _ : state) {
    // A fresh reader each iteration restarts from the first code.
    BitReader reader(bytes);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < codes; ++i) sum += *reader.read_ue();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(codes));
}
BENCHMARK(BM_ReadUe);

// The parameter sets of an x265 stream of 130 × 66 samples in 16 × 16 CTBs with
// wavefronts (tests/fixtures/hevc/wpp_ctu16.hevc) and the start of its slice.
const std::vector<std::uint8_t> kX265Units = {
    0, 0, 0, 1, 0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x03, 0x70, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x03, 0x00, 0x1e, 0x95, 0x98, 0x09, 0, 0, 0, 1, 0x42, 0x01, 0x01, 0x03, 0x70, 0x00, 0x00, 0x03,
    0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x1e, 0xa0, 0x11, 0x20, 0x49, 0xc9, 0x26, 0x59, 0x59,
    0xaa, 0xf2, 0xb8, 0x04, 0x00, 0x00, 0x0f, 0xa0, 0x00, 0x00, 0x0f, 0xa0, 0x20, 0, 0, 0, 1, 0x44, 0x01, 0xc1,
    0x73, 0xd1, 0x89, 0, 0, 0, 1, 0x28, 0x01, 0xaf, 0x13, 0x28, 0x99, 0xe4, 0x0a, 0x17, 0x15, 0x80, 0xf5, 0x83,
    0x47, 0x66, 0x4e, 0x67, 0xd2, 0xf9, 0xff, 0x80, 0x00, 0xbb, 0xc3, 0xdc, 0xbf, 0xa8, 0x7f, 0x31, 0x15, 0x99,
    0xc3, 0xa7, 0x95, 0x2c, 0x6f, 0xf1, 0xf0, 0x00, 0x41, 0x8f, 0x4f, 0x52, 0xb5, 0x00, 0x3f, 0xe3, 0xff};

// The parameter sets and slice headers of an x265 stream, as one picture needs them.
void BM_ParseParameterSetsAndHeaders(benchmark::State& state) {
  auto units = split_annexb(kX265Units);
  for (auto _ : state) {
    std::optional<Sps> sps;
    std::optional<Pps> pps;
    for (const auto& unit : units) {
      // The SPS and PPS seen so far are what later slice headers are parsed against, so slices are
      // read in stream order after both.
      if (unit.unit_type == NalUnitType::SpsNut) sps = *parse_sps(unit.payload());
      if (unit.unit_type == NalUnitType::PpsNut) pps = *parse_pps(unit.payload());
      // In HEVC, unit types below 32 are the slice (VCL) units.
      if (unit.nal_unit_type < 32)
        benchmark::DoNotOptimize(parse_slice_header(unit.payload(), unit.unit_type, unit.nal_unit_type, *sps, *pps));
    }
  }
}
BENCHMARK(BM_ParseParameterSetsAndHeaders);

}  // namespace
