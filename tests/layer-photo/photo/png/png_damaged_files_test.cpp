// Every PNG fixture, cut short and with single bits flipped, through the reader's import.

#include <gtest/gtest.h>

#include <string>

#include "tests/layer-photo/photo/png/expected_pngs.h"
#include "tests/support/damaged_file_sweep.h"
#include "tests/support/run_reader.h"

namespace quib::png_damaged_files_test {
namespace {

class DamagedPngFixture : public ::testing::TestWithParam<test::ExpectedPng> {};

TEST_P(DamagedPngFixture, IsRefusedCleanlyOrImported) {
  test::sweep_damaged_files(test::read_file(test::fixture_path("png/" + GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedPngFixture,
                         ::testing::ValuesIn(test::load_expected_pngs("fixtures_expected.tsv")),
                         [](const ::testing::TestParamInfo<test::ExpectedPng>& info) {
                           return test::file_case_name(info.param.file);
                         });

}  // namespace
}  // namespace quib::png_damaged_files_test
