#pragma once

#include <cstdint>

#include "tests/support/run_reader.h"

namespace quib::test {

// The reader answered with a package: exit code 0, nothing on standard error, the status
// byte (2 for more images, plus 1 for more frames), then a ZIP archive whose first member is
// "mimetype" and whose end record, last, counts the three members mimetype, manifest.json and
// the tile pack.
void expect_package_reply(const ProcessResult& reader, std::uint8_t status = 0);

}  // namespace quib::test
