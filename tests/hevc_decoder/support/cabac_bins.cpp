/*
 * Turns a list of bins into CABAC-coded bits for decoder tests. Contexts are initialised for the
 * slice type at QP 30, and each bin goes through one CabacEncoder, either as bypass or against the
 * context slot it names. A final terminate bin of 1 flushes the encoder and byte-aligns the
 * output.
 */
#include "tests/hevc_decoder/support/cabac_bins.h"

#include "tests/hevc_decoder/support/cabac_encoder.h"

namespace quib::hevc::test {

EncodedBins encode_bins(const std::vector<Bin>& bins, std::uint8_t slice_type) {
  EncodedBins encoded;
  encoded.contexts = init_contexts(30, slice_type, false);
  CabacEncoder encoder(encoded.writer);
  for (const Bin& bin : bins) {
    if (bin.context == kBypass) {
      encoder.encode_bypass(bin.value);
    } else {
      // The context byte is updated in place, so encoded.contexts ends holding the states reached
      // after the last bin.
      encoder.encode_decision(encoded.contexts[static_cast<std::size_t>(bin.context)], bin.value);
    }
  }
  encoder.encode_terminate(1);
  return encoded;
}

std::vector<Bin> concat(std::initializer_list<std::vector<Bin>> parts) {
  std::vector<Bin> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace quib::hevc::test
