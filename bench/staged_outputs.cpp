// GRIDFLOAT and GRIDASCII of a float grid (4000 x 4000 by default) to a new
// output, run through qor as a user runs them (the output staged under a
// hidden name and renamed when whole), side by side with gdal_translate
// writing the same grid's cells as an EHdr float file and as an ASCII grid
// and, when a second build is named, with that build's commands. The runs
// alternate, one process at a time; each output is removed before its next
// run, so that every run writes a new one. Prints the best and median
// seconds of each side, gdal_translate's time over ours, and the machine's
// load; checks that GRIDFLOAT's cells are gdal_translate's.
// Usage: staged_outputs [N] [RUNS] [OTHER_BUILD_BIN]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vkgridio/gridio.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// A float grid of elevations with fractions, a few cells missing.
bool make_grid(const std::string& name, int n) {
  CellLyrDescription d = CellLyrDescriptionMake(2);
  double cs[2] = {30, 30}, box[4] = {500000, 4000000, 500000 + 30.0 * n, 4000000 + 30.0 * n};
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || PrivateWindowSet(h, box, cs, nullptr) != 0) return false;
  std::vector<uint32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const uint64_t k = (static_cast<uint64_t>(r) << 32 | static_cast<uint32_t>(c)) * 0x9E3779B97F4A7C15ULL;
      const float v = k % 211 == 0 ? MISSINGFLOAT : static_cast<float>(static_cast<double>(k >> 44) / 97.0 - 2000.0);
      row[static_cast<size_t>(c)] = std::bit_cast<uint32_t>(v);
    }
    if (PutWindowRow(h, r, row.data()) != 0) return false;
  }
  return CellLyrClose(h) == 0;
}

bool quiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct Run {
  double seconds = 0;
  bool ok = false;
};

// One child process in `cwd` and its wall time.
Run measure(const std::vector<std::string>& argv, const fs::path& cwd) {
  Run out;
  const auto t0 = clock_type::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
    execvp(a[0], a.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return out;
  out.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cells of two float files, each in the byte order its header names;
// a cell missing in both (each file's own NODATA) is the same.
bool same_floats(const fs::path& a, const fs::path& b) {
  struct Cells {
    std::vector<float> v;
    float nodata = 0;
  };
  auto read = [](const fs::path& flt) {
    Cells c;
    std::string bytes = slurp(flt);
    fs::path hdr = flt;
    hdr.replace_extension(".hdr");
    std::string head = slurp(hdr);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // The value after a keyword (its first word at the start of a line).
    auto value = [&](const std::string& key) {
      for (size_t at = head.find(key); at != std::string::npos; at = head.find(key, at + 1)) {
        if (at > 0 && head[at - 1] != '\n') continue;
        const size_t end = head.find_first_of(" \t", at);
        if (end == std::string::npos) break;
        const size_t word = head.find_first_not_of(" \t", end);
        if (word != std::string::npos) return head.substr(word, head.find_first_of(" \t\r\n", word) - word);
      }
      return std::string();
    };
    // BYTEORDER M or MSBFIRST: most significant byte first.
    const bool msb = value("byteorder").rfind('m', 0) == 0;
    if (msb != (std::endian::native == std::endian::big))
      for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
      }
    c.v.resize(bytes.size() / 4);
    std::memcpy(c.v.data(), bytes.data(), c.v.size() * 4);
    c.nodata = std::strtof(value("nodata").c_str(), nullptr);
    return c;
  };
  const Cells x = read(a), y = read(b);
  if (x.v.empty() || x.v.size() != y.v.size()) return false;
  for (size_t i = 0; i < x.v.size(); ++i)
    if (std::bit_cast<uint32_t>(x.v[i]) != std::bit_cast<uint32_t>(y.v[i]) &&
        !(x.v[i] == x.nodata && y.v[i] == y.nodata))
      return false;
  return true;
}

double load() {
  double l = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1;
    std::fclose(f);
  }
  return l;
}

struct Side {
  std::string work, name;
  std::vector<std::string> argv;
  std::vector<std::string> outputs;  // removed before each run
  bool ours;
  std::vector<Run> runs;
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string own_bin = fs::canonical(fs::path("/proc/self/exe")).parent_path().string();
  const std::string other_bin = argc > 3 ? argv[3] : "";
  if (!quiet("command -v gdal_translate")) {
    std::printf("gdal_translate (gdal-bin) is the peer of this benchmark: not installed\n");
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("staged_outputs_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string grid = (dir / "elev").string(), cells = grid + "/value.bil";
  GridIOInit();
  if (!make_grid(grid, n)) {
    std::fprintf(stderr, "staged_outputs: cannot make the grid\n");
    return 1;
  }
  auto at = [&](const std::string& f) { return (dir / f).string(); };
  std::vector<Side> sides;
  auto commands = [&](const std::string& bin, const std::string& tag) {
    sides.push_back({"GRIDFLOAT", tag, {bin + "/qor", "kestrel", "gridfloat", grid, at(tag + ".flt")},
                     {at(tag + ".flt"), at(tag + ".hdr")}, true, {}});
    sides.push_back({"GRIDASCII", tag, {bin + "/qor", "kestrel", "gridascii", grid, at(tag + ".asc")},
                     {at(tag + ".asc")}, true, {}});
  };
  commands(own_bin, "kestrel");
  if (!other_bin.empty()) commands(other_bin, "other build");
  sides.push_back({"GRIDFLOAT", "gdal_translate",
                   {"gdal_translate", "-q", "-of", "EHdr", "-ot", "Float32", cells, at("gdal.flt")},
                   {at("gdal.flt"), at("gdal.hdr"), at("gdal.prj"), at("gdal.flt.aux.xml")}, false, {}});
  sides.push_back({"GRIDASCII", "gdal_translate", {"gdal_translate", "-q", "-of", "AAIGrid", cells, at("gdal.asc")},
                   {at("gdal.asc"), at("gdal.prj"), at("gdal.asc.aux.xml")}, false, {}});

  const double load_before = load();
  for (int k = 0; k < runs; ++k)
    for (Side& s : sides) {
      std::error_code ec;
      for (const std::string& f : s.outputs) fs::remove(f, ec);
      s.runs.push_back(measure(s.argv, dir));
    }
  const bool same = same_floats(at("kestrel.flt"), at("gdal.flt"));

  std::printf("%d x %d float cells to a new output, %d alternating runs, load %.1f before and %.1f after\n", n, n, runs,
              load_before, load());
  std::printf("%-10s %-15s %9s %9s %16s\n", "command", "side", "best s", "median s", "gdal / this side");
  int rc = 0;
  for (const char* work : {"GRIDFLOAT", "GRIDASCII"}) {
    auto times = [](const Side& s) {
      std::vector<double> t;
      for (const Run& r : s.runs) t.push_back(r.seconds);
      std::sort(t.begin(), t.end());
      return t;
    };
    std::vector<double> gdal;
    for (const Side& s : sides)
      if (s.work == work && !s.ours) gdal = times(s);
    for (const Side& s : sides) {
      if (s.work != work) continue;
      const bool ok = std::all_of(s.runs.begin(), s.runs.end(), [](const Run& r) { return r.ok; });
      if (!ok) rc = 1;
      const std::vector<double> t = times(s);
      char ratio[48] = "";
      if (s.ours) std::snprintf(ratio, sizeof ratio, "%.2f / %.2f", gdal.front() / t.front(), gdal[gdal.size() / 2] / t[t.size() / 2]);
      std::printf("%-10s %-15s %9.3f %9.3f %16s%s\n", work, s.name.c_str(), t.front(), t[t.size() / 2],
                  s.ours ? ratio : "reference", ok ? "" : "  FAILED");
    }
  }
  std::printf("(gdal / this side: at the best and at the median; the goal is 2 or more)\n");
  std::printf("GRIDFLOAT cells %s gdal_translate's\n", same ? "same as" : "DIFFER from");
  if (!same) rc = 1;
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
