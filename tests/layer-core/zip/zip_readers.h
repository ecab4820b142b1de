#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quib::test {

// What an independent reader saw of one member.
struct ReadMember {
  std::string name;
  int method = 0;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t header_offset = 0;
  // The member's bytes, when they were read.
  std::vector<std::uint8_t> bytes;
};

bool python_zipfile_available();
bool unzip_available();

// A file under the test temporary directory, removed when released.
class TemporaryFile {
 public:
  TemporaryFile();
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  int descriptor() const { return descriptor_; }
  void write_all(const std::vector<std::uint8_t>& bytes) const;

 private:
  std::string path_;
  int descriptor_ = -1;
};

// Opens the archive with Python's zipfile and lists its members in central directory
// order. With `read_members_up_to`, reads every member at most that long (checking
// its CRC-32) and returns its bytes. Fails the current test on any reader error.
std::vector<ReadMember> read_with_python_zipfile(const std::string& path,
                                                 std::uint64_t read_members_up_to = ~std::uint64_t{
                                                     0});

// Runs "unzip" with the given option ("-t" to test every member, "-l" to list); gives
// its exit code and output.
struct UnzipRun {
  int exit_code = -1;
  std::string output;
};
UnzipRun run_unzip(const std::string& option, const std::string& path);

}  // namespace quib::test
