#include "layer-core/platform/system_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// The system files read here are small; anything longer is not what it claims to be.
constexpr std::size_t kMaxFileBytes = 4 << 20;
// Limits at or above this many bytes (4 EiB) are the kernel's way of saying "no limit".
constexpr std::uint64_t kNoLimitThreshold = std::uint64_t{1} << 62;

std::optional<std::string> read_small_file(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string text;
  std::array<char, 4096> chunk;
  bool complete = false;
  while (text.size() <= kMaxFileBytes) {
    ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
    if (count < 0) break;
    if (count == 0) {
      complete = true;
      break;
    }
    text.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  if (!complete || text.size() > kMaxFileBytes) return std::nullopt;
  return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A whole decimal number, nothing before or after it.
std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "Key:   1234 kB" lines of /proc/meminfo and /proc/self/status, as bytes.
std::optional<std::uint64_t> kib_field(std::string_view text, std::string_view key) {
  for (std::string_view line : split(text, '\n')) {
    if (!line.starts_with(key) || line.substr(key.size()).substr(0, 1) != ":") continue;
    std::string_view value = trim(line.substr(key.size() + 1));
    if (!value.ends_with("kB")) return std::nullopt;
    std::optional<std::uint64_t> kib = parse_decimal(trim(value.substr(0, value.size() - 2)));
    if (!kib) return std::nullopt;
    return checked_mul<std::uint64_t>(*kib, 1024);
  }
  return std::nullopt;
}

// A limit file: "max" or an absurdly large number mean no limit.
std::optional<std::uint64_t> parse_cgroup_limit(std::string_view text) {
  std::optional<std::uint64_t> limit = parse_decimal(trim(text));
  if (!limit || *limit >= kNoLimitThreshold) return std::nullopt;
  return limit;
}

// Mount points in mountinfo escape space, tab, newline and backslash as \ooo.
std::string unescape_mount_path(std::string_view text) {
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool octal = text[i] == '\\' && i + 3 < text.size() &&
                 std::all_of(text.begin() + i + 1, text.begin() + i + 4,
                             [](char c) { return c >= '0' && c <= '7'; });
    if (octal) {
      path.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                       (text[i + 3] - '0')));
      i += 3;
    } else {
      path.push_back(text[i]);
    }
  }
  return path;
}

enum class CgroupVersion { V1, V2 };

struct CgroupMount {
  std::string root;         // the directory of the hierarchy that is mounted
  std::string mount_point;  // where it is mounted
};

bool names_memory_controller(std::string_view list) {
  std::vector<std::string_view> items = split(list, ',');
  return std::find(items.begin(), items.end(), "memory") != items.end();
}

// The mount of the version 2 hierarchy, or of the version 1 hierarchy holding the memory
// controller. Fields: id, parent, device, root, mount point, options, optional fields, "-",
// file system type, source, super options.
std::optional<CgroupMount> find_cgroup_mount(std::string_view mountinfo, CgroupVersion version) {
  for (std::string_view line : split(mountinfo, '\n')) {
    std::vector<std::string_view> fields = split(line, ' ');
    auto separator = std::find(fields.begin(), fields.end(), "-");
    if (separator - fields.begin() < 6 || fields.end() - separator < 4) continue;
    std::string_view type = separator[1];
    bool matches = version == CgroupVersion::V2
                       ? type == "cgroup2"
                       : type == "cgroup" && names_memory_controller(separator[3]);
    if (matches) return CgroupMount{unescape_mount_path(fields[3]), unescape_mount_path(fields[4])};
  }
  return std::nullopt;
}

// The process's path in the hierarchy, from "id:controllers:path" lines.
std::optional<std::string_view> find_cgroup_path(std::string_view cgroups, CgroupVersion version) {
  for (std::string_view line : split(cgroups, '\n')) {
    std::size_t first = line.find(':');
    std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view id = line.substr(0, first);
    std::string_view controllers = line.substr(first + 1, second - first - 1);
    bool matches = version == CgroupVersion::V2 ? id == "0" && controllers.empty()
                                                : names_memory_controller(controllers);
    if (matches) return line.substr(second + 1);
  }
  return std::nullopt;
}

// The directory of the process's control group, when its hierarchy is mounted in view.
std::optional<std::string> cgroup_directory(const std::string& root, std::string_view cgroups,
                                            std::string_view mountinfo, CgroupVersion version) {
  std::optional<std::string_view> path = find_cgroup_path(cgroups, version);
  std::optional<CgroupMount> mount = find_cgroup_mount(mountinfo, version);
  if (!path || !mount || !path->starts_with('/')) return std::nullopt;
  std::string_view relative = *path;
  if (mount->root != "/") {
    if (!relative.starts_with(mount->root)) return std::nullopt;
    relative.remove_prefix(mount->root.size());
    if (!relative.empty() && !relative.starts_with('/')) return std::nullopt;
  }
  return root + mount->mount_point + std::string(relative);
}

struct CgroupFiles {
  CgroupVersion version;
  const char* limit;
  const char* usage;
};

constexpr std::array<CgroupFiles, 2> kCgroupFiles = {{
    {CgroupVersion::V2, "/memory.max", "/memory.current"},
    {CgroupVersion::V1, "/memory.limit_in_bytes", "/memory.usage_in_bytes"},
}};

// The process runs in a job when its memory control group can be found and its limit file
// read; version 2 is asked first.
std::optional<JobMemoryReadings> read_job_memory(const std::string& root,
                                                 std::optional<std::uint64_t> process_limit) {
  std::optional<std::string> cgroups = read_small_file(root + "/proc/self/cgroup");
  std::optional<std::string> mountinfo = read_small_file(root + "/proc/self/mountinfo");
  if (!cgroups || !mountinfo) return std::nullopt;
  for (const CgroupFiles& files : kCgroupFiles) {
    std::optional<std::string> directory = cgroup_directory(root, *cgroups, *mountinfo, files.version);
    if (!directory) continue;
    std::optional<std::string> limit = read_small_file(*directory + files.limit);
    if (!limit) continue;
    std::optional<std::string> usage = read_small_file(*directory + files.usage);
    return JobMemoryReadings{process_limit, parse_cgroup_limit(*limit),
                             usage ? parse_decimal(trim(*usage)) : std::nullopt};
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t CommitPair::headroom() const { return saturating_sub(limit, used); }

SystemMemoryReadings read_system_memory(const std::string& root,
                                        std::optional<std::uint64_t> process_memory_limit) {
  SystemMemoryReadings readings;
  if (std::optional<std::string> meminfo = read_small_file(root + "/proc/meminfo")) {
    readings.total_physical = kib_field(*meminfo, "MemTotal");
    readings.available_physical = kib_field(*meminfo, "MemAvailable");
    std::optional<std::uint64_t> limit = kib_field(*meminfo, "CommitLimit");
    std::optional<std::uint64_t> used = kib_field(*meminfo, "Committed_AS");
    if (limit && used) readings.system_commit = CommitPair{*limit, *used};
  }
  if (std::optional<std::string> status = read_small_file(root + "/proc/self/status"))
    readings.private_usage = kib_field(*status, "VmData");
  readings.job = read_job_memory(root, process_memory_limit);
  return readings;
}

std::optional<std::uint64_t> process_memory_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_DATA, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace quib
