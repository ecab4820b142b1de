#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/png_bytes.h"
#include "tests/support/run_reader.h"

namespace quib::test::output_limit_test {
namespace {

const std::vector<std::string> kLimits = {"100000000", "300000000", "65536"};
constexpr char kPython[] = "/usr/bin/python3";

// Runs the reader with its standard output going to a fresh regular file that may grow to
// at most `output_limit` bytes. SIGXFSZ is ignored, so a write past the limit fails with
// EFBIG. Standard error is a pipe, which the limit does not touch.
ProcessResult run_reader_into_limited_file(const std::filesystem::path& input, rlim_t output_limit) {
  const std::filesystem::path output = write_temp_file({}, "reply");
  int input_fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  int output_fd = ::open(output.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  int err_pipe[2];
  if (input_fd < 0 || output_fd < 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("reader handles");
  std::string program = QUIB_READER_PATH;
  std::vector<char*> argv{program.data()};
  std::vector<std::string> args = kLimits;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t child = ::fork();
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = output_limit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    ::dup2(input_fd, 0);
    ::dup2(output_fd, 1);
    ::dup2(err_pipe[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input_fd);
  ::close(output_fd);
  ::close(err_pipe[1]);
  ProcessResult result;
  char chunk[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], chunk, sizeof chunk)) > 0;)
    result.err.append(chunk, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) throw std::runtime_error("reader process");
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(output);
  return result;
}

// Whether Python's zipfile opens the file as an archive.
bool zipfile_opens(const std::filesystem::path& file) {
  const std::string open_archive = "import sys, zipfile; zipfile.ZipFile(sys.argv[1])";
  ProcessResult opened = run_program(kPython, {"-c", open_archive, file.string()}, {"/dev/null"});
  return opened.exit_code == 0;
}

std::uint64_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

// Where a member's data starts in the reply and how long it is, from its local header.
struct MemberData {
  std::size_t start;
  std::size_t length;
};

MemberData member_data(const std::vector<std::uint8_t>& reply, std::size_t header) {
  EXPECT_EQ(le(reply, header, 4), 0x04034B50u) << "local header at " << header;
  std::size_t names = le(reply, header + 26, 2) + le(reply, header + 28, 2);
  return {header + 30 + names, static_cast<std::size_t>(le(reply, header + 18, 4))};
}

enum class ReplyPart { StatusByte, Mimetype, Manifest, Pack, Directory };

// The part of a reply (status byte, then mimetype, manifest.json and the tile pack, then the
// central directory and the end record) that its last byte belongs to, read from the reply's
// own headers: every run draws new identities, so manifests differ in length between runs.
ReplyPart part_of_last_byte(const std::vector<std::uint8_t>& reply) {
  const std::size_t last = reply.size() - 1;
  if (last == 0) return ReplyPart::StatusByte;
  std::size_t header = 1;
  for (ReplyPart member : {ReplyPart::Mimetype, ReplyPart::Manifest, ReplyPart::Pack}) {
    const MemberData data = member_data(reply, header);
    if (last < data.start + data.length) return member;
    header = data.start + data.length;
  }
  return ReplyPart::Directory;
}

// A photo of noise, 512 x 256 RGB: two tiles that do not compress, so that the pack is
// streamed in several 64 KiB pieces.
std::filesystem::path noise_photo() {
  PngFileLayout layout{.width = 512, .height = 256};
  std::uint32_t seed = 7;
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    Bytes row(layout.width * 3);
    for (std::uint8_t& sample : row) {
      seed = seed * 1664525u + 1013904223u;
      sample = static_cast<std::uint8_t>(seed >> 24);
    }
    layout.rows.push_back(std::move(row));
  }
  return write_temp_file(png_file(layout), "noise.png");
}

// When the output cannot grow any more, the reply stops where it is: whatever the status
// byte and the archive had reached stays, the error is reported, and what is on the output
// is no archive.
TEST(ReaderOutputLimit, ReplyCutShortFailsCleanlyAndIsNoArchive) {
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << kPython << " is not installed";
  const std::filesystem::path photo = noise_photo();
  const ProcessResult whole = run_reader_into_limited_file(photo, RLIM_INFINITY);
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  ASSERT_EQ(whole.out.at(0), 0x00);
  const MemberData mimetype = member_data(whole.out, 1);
  const MemberData manifest = member_data(whole.out, mimetype.start + mimetype.length);
  const MemberData pack = member_data(whole.out, manifest.start + manifest.length);
  ASSERT_GT(pack.length, 3u * 65536);
  ASSERT_EQ(le(whole.out, whole.out.size() - 22, 4), 0x06054B50u);
  // The check below takes the whole reply, status byte and all.
  ASSERT_TRUE(zipfile_opens(write_temp_file(whole.out, "whole-reply")));

  const struct {
    const char* where;
    std::size_t limit;
    ReplyPart part;
  } cuts[] = {
      {"after the status byte", 1, ReplyPart::StatusByte},
      {"inside the manifest", manifest.start + manifest.length / 2, ReplyPart::Manifest},
      {"inside the pack", pack.start + pack.length / 2, ReplyPart::Pack},
      {"just before the end record", whole.out.size() - 22, ReplyPart::Directory},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.where);
    ProcessResult run = run_reader_into_limited_file(photo, cut.limit);
    // A reply whose manifest came out shorter than the measured one by the end record's 22
    // bytes or more fits under the last limit whole; such a run is drawn again.
    for (int redraw = 0; redraw < 3 && run.exit_code == 0; ++redraw)
      run = run_reader_into_limited_file(photo, cut.limit);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Package I/O failed: File too large\n");
    ASSERT_EQ(run.out.size(), cut.limit);
    EXPECT_EQ(run.out[0], 0x00);
    EXPECT_EQ(part_of_last_byte(run.out), cut.part);
    EXPECT_FALSE(zipfile_opens(write_temp_file(run.out, "cut-reply")));
  }
}

}  // namespace
}  // namespace quib::test::output_limit_test
