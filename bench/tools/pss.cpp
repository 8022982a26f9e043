// PSS of a process tree by itself: every resident page of the given
// processes is shared out among the given processes' own mappings of it.
//
//   bench_pss PID...
//
// Prints JSON: {"total_kib": T, "processes": {"PID": {"comm": C, "kib": K,
// "maps": {NAME: KIB, ...}}, ...}}, where NAME is a mapped file's base name
// (".so" without its version) or the kernel's name for anonymous memory.
//
// Why not the kernel's Pss: it divides a shared page among every process on
// the machine that maps it, so another WebKit program running elsewhere on a
// shared machine lowers the tree's figure by tens of MiB, at random. With the
// sharers counted inside the tree only, the figure is that of the tree alone.
// Needs root (page frame numbers in /proc/PID/pagemap).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::uint64_t kPresent = 1ULL << 63;
constexpr std::uint64_t kPfnMask = (1ULL << 55) - 1;
constexpr std::size_t kChunkEntries = 8192;

struct Range {
  std::uint64_t start, end;
  std::string name;
};

std::string mapping_name(const std::string& path) {
  if (path.empty()) return "[anon]";
  if (path[0] != '/') return path;
  std::string base = path.substr(path.rfind('/') + 1);
  const auto so = base.find(".so");
  if (so != std::string::npos && base.find_first_not_of("0123456789.", so + 3) == std::string::npos) {
    base.resize(so + 3);
  }
  return base;
}

// The mappings of `pid` that hold any resident page.
std::vector<Range> resident_ranges(int pid) {
  std::vector<Range> ranges;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  Range current{};
  while (std::getline(smaps, line)) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      current.start = std::stoull(line.substr(0, dash), nullptr, 16);
      current.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      // Five fields (range, perms, offset, device, inode), then the path.
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      std::string path;
      std::getline(fields, path);
      path.erase(0, path.find_first_not_of(' '));
      current.name = mapping_name(path);
    } else if (line.rfind("Rss:", 0) == 0) {
      if (std::stol(line.substr(4)) > 0) ranges.push_back(current);
    }
  }
  return ranges;
}

struct Page {
  std::uint32_t range;
  std::uint64_t pfn;
};

std::vector<Page> resident_pages(int pid, const std::vector<Range>& ranges) {
  std::vector<Page> pages;
  const int fd = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
  if (fd < 0) return pages;
  std::vector<std::uint64_t> entries(kChunkEntries);
  for (std::uint32_t r = 0; r < ranges.size(); ++r) {
    for (std::uint64_t page = ranges[r].start / 4096; page < ranges[r].end / 4096;) {
      const std::size_t want = std::min<std::uint64_t>(kChunkEntries, ranges[r].end / 4096 - page);
      const ssize_t got = pread(fd, entries.data(), want * 8, static_cast<off_t>(page * 8));
      if (got <= 0) break;
      const std::size_t count = static_cast<std::size_t>(got) / 8;
      for (std::size_t i = 0; i < count; ++i) {
        if (entries[i] & kPresent) pages.push_back({r, entries[i] & kPfnMask});
      }
      page += count;
    }
  }
  close(fd);
  return pages;
}

std::string comm(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  const long page_kib = sysconf(_SC_PAGESIZE) / 1024;
  struct Process {
    int pid;
    std::vector<Range> ranges;
    std::vector<Page> pages;
  };
  std::vector<Process> processes;
  std::unordered_map<std::uint64_t, std::uint32_t> sharers;
  for (int i = 1; i < argc; ++i) {
    Process p{std::atoi(argv[i]), {}, {}};
    p.ranges = resident_ranges(p.pid);
    p.pages = resident_pages(p.pid, p.ranges);
    for (const Page& page : p.pages) ++sharers[page.pfn];
    processes.push_back(std::move(p));
  }

  double total = 0;
  std::string body;
  for (const Process& p : processes) {
    std::map<std::string, double> maps;
    double mine = 0;
    for (const Page& page : p.pages) {
      const double share = static_cast<double>(page_kib) / sharers[page.pfn];
      mine += share;
      maps[p.ranges[page.range].name] += share;
    }
    total += mine;
    if (!body.empty()) body += ", ";
    body += "\"" + std::to_string(p.pid) + "\": {\"comm\": " + json_string(comm(p.pid)) +
            ", \"kib\": " + std::to_string(mine) + ", \"maps\": {";
    bool first = true;
    for (const auto& [name, kib] : maps) {
      body += (first ? "" : ", ") + json_string(name) + ": " + std::to_string(kib);
      first = false;
    }
    body += "}}";
  }
  std::printf("{\"total_kib\": %f, \"processes\": {%s}}\n", total, body.c_str());
  return 0;
}
