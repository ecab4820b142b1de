// Every BMP fixture the importer accepts, cut short and with single bits flipped, through
// the reader's import.

#include <gtest/gtest.h>

#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/run_reader.h"

namespace quib::bmp_damaged_files_test {
namespace {

class DamagedBmpFixture : public ::testing::TestWithParam<test::ExpectedImport> {};

TEST_P(DamagedBmpFixture, IsRefusedCleanlyOrImported) {
  std::vector<std::uint8_t> file = test::read_file(test::fixture_path("bmp/" + GetParam().file));
  test::DamageSweep sweep;
  // Run-length data ends once the last row is done: an end-of-bitmap code after it is not read.
  if (GetParam().file == "rle8.bmp") sweep.importable_from = file.size() - 2;
  test::sweep_damaged_files(file, sweep);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedBmpFixture, ::testing::ValuesIn(test::load_accepted_imports("bmp")),
                         test::expected_import_name);

}  // namespace
}  // namespace quib::bmp_damaged_files_test
