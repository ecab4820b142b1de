#pragma once

#include <string>
#include <vector>

#include "layer-color/photo/avif_io/container/heif_container.h"

// The committed HEIF/AVIF fixtures of tests/fixtures/avif and their expectations.
namespace quib::test {

// The bytes of tests/fixtures/avif/<name>, kept alive until the tests end.
const std::vector<std::uint8_t>& avif_fixture(const std::string& name);

// The rows of tests/fixtures/avif/<name> (a TSV file), split at tabs, comments left out.
std::vector<std::vector<std::string>> avif_fixture_table(const std::string& name);

// The files the container and conversion tables name.
std::vector<std::string> avif_fixture_files();

}  // namespace quib::test
