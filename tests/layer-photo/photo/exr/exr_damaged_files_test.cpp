// Every OpenEXR fixture the importer accepts, cut short and with single bits flipped, through
// the reader's import.

#include <gtest/gtest.h>

#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/run_reader.h"

namespace quib::exr_damaged_files_test {
namespace {

class DamagedExrFixture : public ::testing::TestWithParam<test::ExpectedImport> {};

TEST_P(DamagedExrFixture, IsRefusedCleanlyOrImported) {
  test::sweep_damaged_files(test::read_file(test::fixture_path("exr/" + GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedExrFixture, ::testing::ValuesIn(test::load_accepted_imports("exr")),
                         test::expected_import_name);

}  // namespace
}  // namespace quib::exr_damaged_files_test
