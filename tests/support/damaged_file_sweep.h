#pragma once

// Damaged-file sweep for importer tests.
//
// Feeds copies of a good fixture, cut short or with one bit flipped, through the reader's own
// entry (`import_from_input` over a `MemoryFile`, in this process, so the sanitizers watch every
// run) and checks that each run ends as it must:
//   - a cut copy is refused with a text of one non-empty line (no line feed);
//   - a flipped copy is refused the same way, or imports into a source that validates;
//   - no run crashes, trips a sanitizer or hangs: a run that takes longer than
//     `run_time_limit` stops the test process with the damage named on standard error.
// A failing copy is named in the test's output ("copy cut to 37 of 148 bytes", "copy with bit 3
// of byte 20 flipped"), so it can be remade by hand.
//
// The damage is deterministic and bounded: `cuts` lengths and `flips` bit positions, half of
// each among the first 64 bytes (where the headers are) and half spread over the whole file,
// so a fixture of any size costs about cuts + flips imports.
//
// Use it with each importer's small fixtures:
//
//   TEST(GifImport, RefusesDamagedFilesCleanly) {
//     for (const char* name : {"gif/one_frame.gif", "gif/interlaced.gif"}) {
//       SCOPED_TRACE(name);
//       test::sweep_damaged_files(test::read_file(test::fixture_path(name)));
//     }
//   }

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "layer-photo/photo/photo_decoder_arguments.h"

namespace quib::test {

struct DamageSweep {
  // The reader's three arguments for every run.
  PhotoDecoderArguments arguments{.max_decoded_bytes = 100'000'000,
                                  .codec_memory_budget = 300'000'000,
                                  .max_dimension = 65536};
  std::size_t cuts = 48;
  std::size_t flips = 64;
  // Cuts to this length or longer may import cleanly, for an importer that stops reading before
  // the end of the file (the first frame of an animation). By default every cut must be refused.
  std::size_t importable_from = std::numeric_limits<std::size_t>::max();
  std::chrono::seconds run_time_limit{30};
};

void sweep_damaged_files(const std::vector<std::uint8_t>& fixture, const DamageSweep& sweep = {});

// Bytes `begin` to `end` (exclusive) of a fixture.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// `flips` fixed-seed bit flips aimed at the given ranges of the fixture (the structures a
// format's parser trusts least), taken from each range in turn; each copy is checked as the
// sweep checks a flipped copy.
void sweep_bit_flips_within(const std::vector<std::uint8_t>& fixture, const std::vector<ByteRange>& ranges,
                            std::size_t flips, const DamageSweep& sweep = {});

}  // namespace quib::test
