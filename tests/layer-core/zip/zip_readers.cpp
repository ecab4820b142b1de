/*
 * Helpers that run independent ZIP readers as shell commands and capture their stdout. A small
 * Python script is written to a temporary file and run with the archive path and a size limit. It
 * prints one line per member, and each line is split on whitespace into a ReadMember.
 * TemporaryFile creates a file with mkstemp under the gtest temp directory and unlinks it when
 * destroyed. The availability checks each run their probe command once per process.
 */
#include "tests/layer-core/zip/zip_readers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace quib::test {
namespace {

// Lists every member as: name method size compressed_size crc header_offset hex_bytes
// (hex_bytes "-" when the member was not read).
constexpr char kZipfileScript[] = R"PY(
import sys, zipfile
path, limit = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path) as archive:
    for info in archive.infolist():
        data = "-"
        if info.file_size <= limit:
            data = archive.read(info).hex() or "="
        print(info.filename, info.compress_type, info.file_size, info.compress_size,
              info.CRC, info.header_offset, data)
)PY";

struct CommandRun {
  int exit_code = -1;
  std::string output;
};

// Reads the child's stdout until EOF. exit_code stays -1 if popen fails or the child did not exit
// normally, for example when killed by a signal.
CommandRun run_command(const std::string& command) {
  CommandRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[65536];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, count);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  // The script prints "=" for a member that was read and found empty, because an empty hex string
  // would vanish when the line is split on whitespace.
  if (hex == "=") return bytes;
  // Two hex digits per byte; a trailing odd digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace

bool python_zipfile_available() {
  // The function-local static caches the probe result, so python3 is started only once.
  static const bool available =
      run_command("python3 -c 'import zipfile' 2>/dev/null").exit_code == 0;
  return available;
}

bool unzip_available() {
  static const bool available = run_command("command -v unzip >/dev/null 2>&1").exit_code == 0;
  return available;
}

TemporaryFile::TemporaryFile() {
  // mkstemp replaces the trailing XXXXXX in place, which is why the writable pattern.data() buffer
  // is passed and then kept as the path.
  std::string pattern = ::testing::TempDir() + "quib_zip_XXXXXX";
  descriptor_ = mkstemp(pattern.data());
  EXPECT_GE(descriptor_, 0) << "cannot create a temporary file";
  path_ = pattern;
}

TemporaryFile::~TemporaryFile() {
  if (descriptor_ >= 0) close(descriptor_);
  unlink(path_.c_str());
}

void TemporaryFile::write_all(const std::vector<std::uint8_t>& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite at an explicit offset, looped because it may write fewer bytes than asked. ASSERT_GT
    // returns from this function only, not from the calling test.
    ssize_t count =
        pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    ASSERT_GT(count, 0);
    done += static_cast<std::size_t>(count);
  }
}

std::vector<ReadMember> read_with_python_zipfile(const std::string& path,
                                                 std::uint64_t read_members_up_to) {
  TemporaryFile script;
  script.write_all(
      std::vector<std::uint8_t>(std::begin(kZipfileScript), std::end(kZipfileScript) - 1));
  // stderr is merged into output so that a Python traceback appears in the failure message below.
  CommandRun run = run_command("python3 " + script.path() + " " + path + " " +
                               std::to_string(read_members_up_to) + " 2>&1");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<ReadMember> members;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ReadMember member;
    std::string data;
    // Splitting on whitespace assumes member names contain no spaces.
    fields >> member.name >> member.method >> member.size >> member.compressed_size >>
        member.crc32 >> member.header_offset >> data;
    // "-" marks a member larger than the limit. Its bytes stay empty rather than being taken as
    // read and empty.
    if (data != "-") member.bytes = from_hex(data);
    members.push_back(std::move(member));
  }
  return members;
}

UnzipRun run_unzip(const std::string& option, const std::string& path) {
  CommandRun run = run_command("unzip " + option + " " + path + " 2>&1");
  return {run.exit_code, run.output};
}

}  // namespace quib::test
