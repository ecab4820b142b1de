#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quib::hevc::test {

// One stream of tests/fixtures/hevc/ with the values its x265 options imply.
struct FixtureStream {
  std::string name;
  std::string options;
  std::uint32_t chroma_format_idc = 1;
  std::uint32_t bit_depth = 8;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t coded_width = 0;
  std::uint32_t coded_height = 0;
  std::uint32_t conf_win_right_offset = 0;
  std::uint32_t conf_win_bottom_offset = 0;
  std::uint32_t ctb_log2 = 0;
  std::uint32_t min_cb_log2 = 3;
  std::string scaling_list;  // "off", "default" or "custom" (custom_scaling_list.txt)
  std::uint32_t slices = 1;
  bool wpp = false;
  std::uint32_t access_units = 1;
  std::string first_picture;  // "idr" or "cra"
  std::int32_t first_poc = 0;
  bool loop_filters = true;  // x265's default filters
  std::string input_md5;      // of a lossless cell's input planes, "y,cb,cr" in hex; else "-"
};

std::vector<FixtureStream> read_fixture_manifest();
std::vector<std::uint8_t> read_fixture_stream(const FixtureStream& stream);
// The text of a file beside the streams.
std::string read_fixture_text(const std::string& name);

}  // namespace quib::hevc::test
