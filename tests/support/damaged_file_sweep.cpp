/*
 * Runs damaged copies of a fixture through import_from_input in this process and records a test
 * failure for each copy whose outcome breaks the sweep's rules. Cut lengths and bit flips are
 * chosen deterministically from the fixture's size. SweepRun imports each copy and brackets every
 * import with RunWatchdog's begin and end; the watchdog's thread aborts the process if one import
 * outlasts the limit. sweep_damaged_files covers cuts and then flips, while sweep_bit_flips_within
 * aims its flips only at the given ranges.
 */
#include "tests/support/damaged_file_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/memory_file.h"
#include "quib_photo_reader/driver/import_from_input.h"
#include "tests/support/import_outcome.h"

namespace quib::test {
namespace {

// Where the headers of every format are.
constexpr std::size_t kHeadBytes = 64;

// Stops the process when one run outlives its limit: a hang would otherwise show only as the
// test's time-out, without the damage that caused it.
class RunWatchdog {
 public:
  // thread_ is the last member, so it starts only after limit_, the mutex, the condition variable
  // and the other fields exist. As a jthread it is also destroyed first, requesting stop and
  // joining before the mutex goes away.
  explicit RunWatchdog(std::chrono::seconds limit)
      : limit_(limit), thread_([this](std::stop_token stop) { watch(stop); }) {}

  void begin(std::string damage) {
    std::lock_guard lock(mutex_);
    running_ = std::move(damage);
    // The generation count lets the watcher tell a new run from the one it is timing: an end
    // followed by a begin, even with the same damage text, changes it and restarts the timer.
    ++generation_;
    changed_.notify_one();
  }

  void end() {
    std::lock_guard lock(mutex_);
    running_.reset();
    ++generation_;
    changed_.notify_one();
  }

 private:
  // Sleeps while no run is active. Once one is, it waits up to limit_ for the generation to
  // change, and if it has not changed, it prints the damage and aborts. A stop request ends either
  // wait, and the check after a timed-out wait keeps a stop from being reported as a hang.
  void watch(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (!running_) {
        changed_.wait(lock, stop, [&] { return running_.has_value(); });
        continue;
      }
      const std::uint64_t generation = generation_;
      if (!changed_.wait_for(lock, stop, limit_, [&] { return generation_ != generation; })) {
        if (stop.stop_requested()) return;
        std::fprintf(stderr, "damaged-file sweep: the import of a copy %s did not end within %llds\n",
                     running_->c_str(), static_cast<long long>(limit_.count()));
        std::abort();
      }
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<std::string> running_;
  std::uint64_t generation_ = 0;
  std::jthread thread_;
};

// `count` positions in [begin, end): every one when they fit, else evenly spaced from begin.
std::vector<std::size_t> spread(std::size_t count, std::size_t begin, std::size_t end) {
  std::vector<std::size_t> positions;
  // An empty or reversed range gives no positions. For example, count 4 in [0, 10) gives 0, 2, 5
  // and 7, while count 20 in [0, 5) gives every position from 0 to 4.
  const std::size_t span = end > begin ? end - begin : 0;
  const std::size_t taken = std::min(count, span);
  for (std::size_t i = 0; i < taken; ++i) positions.push_back(begin + i * span / taken);
  return positions;
}

std::vector<std::size_t> cut_lengths(std::size_t size, std::size_t cuts) {
  // Half of the cuts fall within the first 64 bytes and the rest over the whole file. size - 1 is
  // always added so that the copy one byte short is tried. Sorting and removing duplicates drops
  // lengths that both spreads chose: for size 10 and 48 cuts, the result is only 0 through 9.
  std::vector<std::size_t> lengths = spread(cuts / 2, 0, std::min(size, kHeadBytes));
  std::vector<std::size_t> rest = spread(cuts - cuts / 2, 0, size);
  lengths.insert(lengths.end(), rest.begin(), rest.end());
  if (size > 0) lengths.push_back(size - 1);
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  return lengths;
}

struct BitFlip {
  std::size_t byte;
  unsigned bit;
};

// A fixed-seed generator, so every run of the sweep damages the same bits.
std::uint64_t split_mix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15u);
  z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9u;
  z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBu;
  return z ^ (z >> 31);
}

std::vector<BitFlip> bit_flips(std::size_t size, std::size_t flips) {
  std::vector<BitFlip> chosen;
  if (size == 0) return chosen;
  // The state is seeded with the fixture's size, so the same fixture gets the same flips on every
  // run. The first half of the flips land in the first 64 bytes. The top three bits of a draw pick
  // the bit (0 to 7), and the remainder modulo the range picks the byte.
  std::uint64_t state = size;
  for (std::size_t i = 0; i < flips; ++i) {
    const std::size_t range = i < flips / 2 ? std::min(size, kHeadBytes) : size;
    const std::uint64_t draw = split_mix(state);
    chosen.push_back({static_cast<std::size_t>(draw % range), static_cast<unsigned>(draw >> 61)});
  }
  return chosen;
}

class SweepRun {
 public:
  explicit SweepRun(const DamageSweep& sweep) : sweep_(sweep), watchdog_(sweep.run_time_limit) {}

  // The copy is moved into the MemoryFile, and the watchdog brackets only the import itself. A
  // fault from import_outcome_fault is reported first; otherwise a successful import is a failure
  // only when the copy may not import.
  void expect_handled(std::vector<std::uint8_t> bytes, const std::string& damage, bool may_import) {
    watchdog_.begin(damage);
    CancelFlag cancel;
    Result<PhotoImport> outcome =
        import_from_input(BufferedReader(std::make_unique<MemoryFile>(std::move(bytes))), sweep_.arguments, cancel);
    watchdog_.end();
    if (std::optional<std::string> fault = import_outcome_fault(outcome)) {
      ADD_FAILURE() << "copy " << damage << ": " << *fault;
    } else if (outcome && !may_import) {
      ADD_FAILURE() << "copy " << damage << ": imported although it is cut short";
    }
  }

  void expect_flips_handled(const std::vector<std::uint8_t>& fixture, const std::vector<BitFlip>& flips) {
    for (const BitFlip& flip : flips) {
      // Each flip starts from a fresh copy of the fixture, so exactly one bit differs per run, and
      // flipped copies are always allowed to import.
      std::vector<std::uint8_t> flipped = fixture;
      flipped[flip.byte] ^= static_cast<std::uint8_t>(1u << flip.bit);
      expect_handled(std::move(flipped),
                     "with bit " + std::to_string(flip.bit) + " of byte " + std::to_string(flip.byte) + " flipped", true);
    }
  }

 private:
  const DamageSweep& sweep_;
  RunWatchdog watchdog_;
};

}  // namespace

void sweep_damaged_files(const std::vector<std::uint8_t>& fixture, const DamageSweep& sweep) {
  SweepRun run(sweep);
  const std::string of_size = " of " + std::to_string(fixture.size()) + " bytes";
  for (std::size_t length : cut_lengths(fixture.size(), sweep.cuts)) {
    std::vector<std::uint8_t> cut(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(length));
    // may_import is true only from importable_from onward; with the default maximum, every cut
    // must be refused.
    run.expect_handled(std::move(cut), "cut to " + std::to_string(length) + of_size, length >= sweep.importable_from);
  }
  run.expect_flips_handled(fixture, bit_flips(fixture.size(), sweep.flips));
}

void sweep_bit_flips_within(const std::vector<std::uint8_t>& fixture, const std::vector<ByteRange>& ranges,
                            std::size_t flips, const DamageSweep& sweep) {
  std::vector<BitFlip> chosen;
  std::uint64_t state = fixture.size();
  for (std::size_t i = 0; i < flips && !ranges.empty(); ++i) {
    const ByteRange& range = ranges[i % ranges.size()];
    // Ranges are taken in turn by i modulo their count. A range that is empty or reaches past the
    // fixture is skipped but still uses up one of the flips, so fewer than flips copies may be
    // made.
    if (range.end <= range.begin || range.end > fixture.size()) continue;
    const std::uint64_t draw = split_mix(state);
    chosen.push_back({range.begin + static_cast<std::size_t>(draw % (range.end - range.begin)),
                      static_cast<unsigned>(draw >> 61)});
  }
  // This builds its own SweepRun, and with it its own watchdog thread.
  SweepRun(sweep).expect_flips_handled(fixture, chosen);
}

}  // namespace quib::test
