#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quib::test {

struct ProcessResult {
  int exit_code = -1;
  std::vector<std::uint8_t> out;
  std::string err;
  // The program's own peak resident set, in KiB (measured by a small launcher process, so that
  // it does not start at the size of the test process).
  long peak_rss_kib = 0;
};

struct ReaderInput {
  // The file on standard input; its bytes from `offset` on are what the reader sees first.
  std::filesystem::path file;
  std::uint64_t offset = 0;
  // Feed the file through a pipe instead of redirecting it (the input is then not seekable).
  bool through_pipe = false;
};

// Runs a program with the given arguments and standard input, and collects
// its exit code, standard output bytes and standard error text.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const ReaderInput& input);

// Runs the photo reader itself.
ProcessResult run_reader(const std::vector<std::string>& args, const ReaderInput& input);

// Writes bytes to a fresh temporary file and returns its path. The files live in a folder of
// this test process that is removed when the process ends.
std::filesystem::path write_temp_file(const std::vector<std::uint8_t>& bytes,
                                      const std::string& name_hint = "input");

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// A fixture committed under tests/fixtures.
std::filesystem::path fixture_path(const std::string& relative);

// A photo of tools/make_hostile_files.py, written into the build.
std::filesystem::path hostile_file_path(const std::string& name);

// The shared real-world corpus beside the checkout, when it is there. In CI (CI=true) a
// missing corpus also fails the calling test, so that its cases cannot skip unnoticed.
std::optional<std::filesystem::path> corpus_dir(const std::string& relative);

// A parameterised test's name made from a file name: every character other than an ASCII
// letter or digit becomes '_' ("basn0g01.png" gives "basn0g01_png").
std::string file_case_name(const std::string& file);

}  // namespace quib::test
