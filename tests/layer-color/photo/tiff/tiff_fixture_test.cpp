// The TIFF fixtures through photo_inspect and the reader, as separate processes, against the
// values tools/make_tiff_fixtures.py took from ImageMagick's decode and from libtiff itself.

#include <gtest/gtest.h>

#include <map>

#include "tests/support/damaged_file_sweep.h"
#include "tests/support/fixture_tables.h"
#include "tests/support/run_reader.h"

namespace quib {
namespace {

constexpr char kFolder[] = "tiff";

TEST(TiffFixtures, AreDescribedAndDecodedLikeImageMagickDecodesThem) {
  for (const test::DecodedFixture& expected : test::decoded_fixtures(kFolder)) {
    SCOPED_TRACE(expected.file);
    test::expect_inspected_as(kFolder, expected);
  }
}

TEST(TiffFixtures, AreImportedByTheReader) {
  for (const test::DecodedFixture& expected : test::decoded_fixtures(kFolder)) {
    SCOPED_TRACE(expected.file);
    test::expect_imported_by_reader(test::fixture_in(kFolder, expected.file));
  }
}

TEST(TiffFixtures, AreRefusedWithTheirTextsAndNothingOnStandardOutput) {
  for (const test::RefusedFixture& refused : test::refused_fixtures(kFolder)) {
    SCOPED_TRACE(refused.file);
    test::expect_refused_by_reader(test::fixture_in(kFolder, refused.file), refused.text);
  }
}

// A TIFF's directory and its values usually follow the pixel data, and a value the directory
// can do without may be cut off: a copy cut after the last strip or tile may import, one cut
// before it must be refused.
TEST(TiffFixtures, DamagedCopiesAreRefusedCleanlyOrImported) {
  for (const auto& line : test::load_fixture_table(kFolder, "pixel_data_end.tsv")) {
    SCOPED_TRACE(line.at(0));
    test::sweep_damaged_files(test::read_file(test::fixture_in(kFolder, line.at(0))),
                              {.importable_from = std::stoul(line.at(1))});
  }
}

}  // namespace
}  // namespace quib
