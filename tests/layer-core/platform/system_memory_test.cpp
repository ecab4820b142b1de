/*
 * Checks read_system_memory against fake /proc and /sys trees written under a temporary directory
 * that stands in as the root, so each test controls every file the reader sees. SystemFiles
 * creates that directory, writes files at absolute-looking paths beneath it and hands its root to
 * the reader. The tests then compare the readings' optional fields, and once the probe derived
 * from them, with figures worked out from the file texts.
 */
#include "layer-core/platform/system_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layer-core/memory/memory_probe.h"

namespace quib::system_memory_test {
namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// A directory standing in for the file system root, holding the files a test writes.
class SystemFiles {
 public:
  SystemFiles() {
    // mkdtemp replaces the trailing X's in the writable buffer and creates the directory, so each
    // SystemFiles object gets a root of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "memory-probe-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~SystemFiles() { std::filesystem::remove_all(root_); }

  void write(const std::string& path, const std::string& text) {
    // This is plain string concatenation, not operator/, because every path starts with '/', and
    // joining an absolute path with operator/ would discard root_.
    std::filesystem::path file = root_ + path;
    std::filesystem::create_directories(file.parent_path());
    // Opening truncates the file, so writing the same path again replaces its text; the last test
    // relies on this.
    std::ofstream(file) << text;
  }
  SystemMemoryReadings read(std::optional<std::uint64_t> process_limit = std::nullopt) const {
    return read_system_memory(root_, process_limit);
  }

 private:
  std::string root_;
};

// Values are in KiB: 16777216, 10485760, 20971520 and 3145728 kB are 16, 10, 20 and 3 GiB, which
// are the figures the first test expects.
constexpr char kMeminfo[] =
    "MemTotal:       16777216 kB\n"
    "MemFree:         9000000 kB\n"
    "MemAvailable:   10485760 kB\n"
    "CommitLimit:    20971520 kB\n"
    "Committed_AS:    3145728 kB\n"
    "HugePages_Total:       0\n";

// VmData of 2048 kB is the 2 MiB the first test expects as private usage; the other lines are
// present but not asserted on.
constexpr char kStatus[] =
    "Name:\tquib\n"
    "VmPeak:\t  300000 kB\n"
    "VmData:\t    2048 kB\n"
    "VmStk:\t     132 kB\n";

// Only the second line has the cgroup2 type after the ' - ' separator, so the reader must pass
// over the ext4 root mount to find /sys/fs/cgroup.
constexpr char kCgroup2Mount[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "31 22 0:26 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";

TEST(SystemMemoryFiles, ReadsMeminfoStatusAndAVersion2Group) {
  SystemFiles files;
  files.write("/proc/meminfo", kMeminfo);
  files.write("/proc/self/status", kStatus);
  // The '0::' line names the version 2 group, whose files are then looked up under the cgroup2
  // mount point joined with /user.slice/photo.scope.
  files.write("/proc/self/cgroup", "0::/user.slice/photo.scope\n");
  files.write("/proc/self/mountinfo", kCgroup2Mount);
  files.write("/sys/fs/cgroup/user.slice/photo.scope/memory.max", "4294967296\n");
  files.write("/sys/fs/cgroup/user.slice/photo.scope/memory.current", "1073741824\n");

  // The 8 GiB process limit given here comes back unchanged as the job's process limit.
  SystemMemoryReadings readings = files.read(8 * GiB);
  EXPECT_EQ(readings.total_physical, 16 * GiB);
  EXPECT_EQ(readings.available_physical, 10 * GiB);
  ASSERT_TRUE(readings.system_commit);
  EXPECT_EQ(readings.system_commit->limit, 20 * GiB);
  EXPECT_EQ(readings.system_commit->used, 3 * GiB);
  EXPECT_EQ(readings.private_usage, 2 * MiB);
  ASSERT_TRUE(readings.job);
  EXPECT_EQ(readings.job->process_memory_limit, 8 * GiB);
  EXPECT_EQ(readings.job->job_memory_limit, 4 * GiB);
  EXPECT_EQ(readings.job->job_memory_used, 1 * GiB);

  // The group's headroom (3 GiB) is below the process limit's (8 GiB - 2 MiB) and the
  // system's (17 GiB).
  MemoryProbe probe = probe_from_readings(readings);
  EXPECT_EQ(probe.commit_limit, 4 * GiB);
  EXPECT_EQ(probe.commit_used, 1 * GiB);
}

// One layout of group files and the job figures expected from it; limit and used are compared only
// when in_job is true.
struct GroupCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  bool in_job;
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> used;
};

TEST(SystemMemoryFiles, FindsTheProcessMemoryGroup) {
  // The cases show that a group is reported once its limit file is found under the resolved path,
  // even when that file or the usage file cannot be parsed. The kernel's huge version 1 value,
  // 'max', '-5' and 2^64 all leave the limit absent. \040 in mountinfo is the octal escape for a
  // space, hence '/my groups'. A mount rooted at /docker/f00d maps that group to the mount point
  // itself, and /elsewhere lies outside it.
  const std::vector<GroupCase> cases = {
      {"version 2 without a limit",
       {{"/proc/self/cgroup", "0::/a\n"},
        {"/proc/self/mountinfo", kCgroup2Mount},
        {"/sys/fs/cgroup/a/memory.max", "max\n"},
        {"/sys/fs/cgroup/a/memory.current", "5000\n"}},
       true, std::nullopt, 5000},
      {"version 1 with the kernel's no-limit value (hybrid layout, version 2 has no memory files)",
       {{"/proc/self/cgroup", "9:name=systemd:/\n4:memory:/process_api/2bcf\n0::/\n"},
        {"/proc/self/mountinfo",
         "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
         "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
         "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/cgroup/memory/process_api/2bcf/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/process_api/2bcf/memory.usage_in_bytes", "4157440\n"}},
       true, std::nullopt, 4157440},
      {"version 1 with controllers sharing a hierarchy",
       {{"/proc/self/cgroup", "3:cpu,memory:/job\n"},
        {"/proc/self/mountinfo", "35 31 0:32 / /cg rw - cgroup cgroup rw,cpu,memory\n"},
        {"/cg/job/memory.limit_in_bytes", "536870912"},
        {"/cg/job/memory.usage_in_bytes", "1024"}},
       true, 512 * MiB, 1024},
      {"a container's view: the mount's root is the group itself",
       {{"/proc/self/cgroup", "0::/docker/f00d\n"},
        {"/proc/self/mountinfo", "40 30 0:33 /docker/f00d /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/cgroup/memory.max", "2147483648\n"},
        {"/sys/fs/cgroup/memory.current", "garbage\n"}},
       true, 2 * GiB, std::nullopt},
      {"an escaped mount point",
       {{"/proc/self/cgroup", "0::/\n"},
        {"/proc/self/mountinfo", "40 30 0:33 / /my\\040groups rw - cgroup2 cgroup2 rw\n"},
        {"/my groups/memory.max", "1048576\n"},
        {"/my groups/memory.current", "1\n"}},
       true, 1 * MiB, 1},
      {"a group outside the mount's view",
       {{"/proc/self/cgroup", "0::/elsewhere\n"},
        {"/proc/self/mountinfo", "40 30 0:33 /docker/f00d /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/cgroup/memory.max", "2147483648\n"}},
       false, std::nullopt, std::nullopt},
      {"malformed lines are skipped",
       {{"/proc/self/cgroup", "garbage\n::\n0::/a"},
        {"/proc/self/mountinfo", "1 2 3\n- cgroup2\n31 22 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw"},
        {"/sys/fs/cgroup/a/memory.max", "-5\n"},
        {"/sys/fs/cgroup/a/memory.current", "18446744073709551616\n"}},
       true, std::nullopt, std::nullopt},
      {"no limit file", {{"/proc/self/cgroup", "0::/a\n"}, {"/proc/self/mountinfo", kCgroup2Mount}}, false,
       std::nullopt, std::nullopt},
      {"no files at all", {}, false, std::nullopt, std::nullopt},
  };
  for (const GroupCase& test : cases) {
    SCOPED_TRACE(test.name);
    SystemFiles files;
    for (const auto& [path, text] : test.files) files.write(path, text);
    SystemMemoryReadings readings = files.read();
    ASSERT_EQ(readings.job.has_value(), test.in_job);
    // Without a job there are no limit or usage figures to compare, so the case ends here.
    if (!test.in_job) continue;
    // read() passes no process limit, so none may appear in the job readings.
    EXPECT_EQ(readings.job->process_memory_limit, std::nullopt);
    EXPECT_EQ(readings.job->job_memory_limit, test.limit);
    EXPECT_EQ(readings.job->job_memory_used, test.used);
  }
}

TEST(SystemMemoryFiles, LeavesUnreadableFiguresAbsent) {
  SystemFiles files;
  // '12x' has trailing junk, the MemAvailable line lacks its kB unit and 'VmData: kB' has no
  // number; each must leave its figure absent rather than partly parsed.
  files.write("/proc/meminfo",
              "MemTotal: 12x kB\n"
              "MemAvailable: 1024\n"
              "CommitLimit: 18014398509481984 kB\n"
              "Committed_AS: 100 kB\n");
  files.write("/proc/self/status", "VmData: kB\n");
  SystemMemoryReadings readings = files.read();
  EXPECT_EQ(readings.total_physical, std::nullopt);
  EXPECT_EQ(readings.available_physical, std::nullopt);
  // 2^54 KiB is 2^64 bytes: the product overflows, so the pair is dropped.
  EXPECT_EQ(readings.system_commit.has_value(), false);
  EXPECT_EQ(readings.private_usage, std::nullopt);

  // The rewrite replaces the whole file, so Committed_AS is now missing while MemTotal's 1024 kB
  // reads as 1 MiB.
  files.write("/proc/meminfo", "MemTotal: 1024 kB\nCommitLimit: 4 kB\n");
  readings = files.read();
  EXPECT_EQ(readings.total_physical, 1 * MiB);
  EXPECT_FALSE(readings.system_commit) << "a commit limit without its usage is no pair";
}

}  // namespace
}  // namespace quib::system_memory_test
