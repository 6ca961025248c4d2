// ADRGGRID (all three bands into a stack) of an ADRG set of 32 x 32 tiles
// (4096 x 4096 pixels) by default, written by gdal_translate, side by side
// with gdal_translate writing the same set as 32-bit integer cells and, when
// a second build is named, with that build's ADRGGRID. The runs alternate;
// each side's cells are checked against gdal_translate's. Prints the best
// and median seconds, megabytes of pixels per second at the best, the peak
// memory of each side and the machine's load.
// Usage: adrggrid [TILES] [RUNS] [OTHER_BUILD_BIN]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// A 3-band byte raster in geographic degrees with its header.
bool make_raw(const std::string& bsq, int n) {
  std::FILE* f = std::fopen(bsq.c_str(), "wb");
  if (!f) return false;
  std::vector<unsigned char> row(static_cast<size_t>(n));
  for (int b = 0; b < 3; ++b)
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c)
        row[static_cast<size_t>(c)] = static_cast<unsigned char>((r / 7 + c / 5 + b * 40 + ((r * c) & 7)) & 0xFF);
      std::fwrite(row.data(), 1, row.size(), f);
    }
  std::fclose(f);
  const std::string hdr = bsq.substr(0, bsq.size() - 4) + ".hdr";
  std::FILE* h = std::fopen(hdr.c_str(), "w");
  if (!h) return false;
  const double d = 1.0 / 3600;
  std::fprintf(h, "nrows %d\nncols %d\nnbands 3\nnbits 8\nlayout bsq\nulxmap %.12f\nulymap %.12f\nxdim %.12f\nydim %.12f\n",
               n, n, 10 + d / 2, 50 - d / 2, d, d);
  std::fclose(h);
  return true;
}

bool quiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  bool ok = false;
};

// One child process, its wall time and peak resident memory.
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
  rusage u{};
  if (pid < 0 || wait4(pid, &status, 0, &u) != pid) return out;
  out.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  out.peak_kb = u.ru_maxrss;
  out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The three layers of a stack hold gdal_translate's bands, row by row
// (its BIL interleaves the bands by line).
bool same_cells(const fs::path& stack, const std::string& gdal_bil, int n) {
  const std::string theirs = slurp(gdal_bil);
  const size_t row = static_cast<size_t>(n) * 4;
  if (theirs.size() != 3 * row * static_cast<size_t>(n)) return false;
  for (int b = 0; b < 3; ++b) {
    const std::string ours = slurp(stack.string() + "c" + std::to_string(b + 1) + "/value.bil");
    if (ours.size() != row * static_cast<size_t>(n)) return false;
    for (int r = 0; r < n; ++r)
      if (std::memcmp(ours.data() + r * row, theirs.data() + (static_cast<size_t>(r) * 3 + b) * row, row) != 0)
        return false;
  }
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

}  // namespace

int main(int argc, char** argv) {
  const int tiles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path own_bin = fs::canonical(fs::path("/proc/self/exe")).parent_path();
  const std::string other_bin = argc > 3 ? argv[3] : "";
  if (!quiet("command -v gdal_translate")) {
    std::printf("gdal_translate (gdal-bin) is needed to make the ADRG set\n");
    return 0;
  }
  const int n = tiles * 128;
  const fs::path dir = fs::temp_directory_path() / ("adrggrid_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string raw = (dir / "src.bsq").string(), gen = (dir / "BENCHS01.GEN").string();
  if (!make_raw(raw, n) || !quiet("gdal_translate -q -a_srs EPSG:4326 -of ADRG '" + raw + "' '" + gen + "'")) return 1;
  const std::string img = (dir / "BENCHS01.IMG").string(), gdal_out = (dir / "gdal.bil").string();

  struct Side {
    std::string name;
    std::vector<std::string> argv;
    fs::path stack;  // empty for gdal_translate
    std::vector<Run> runs;
    bool same = true;
  };
  auto adrggrid = [&](const std::string& bin, const std::string& stack) {
    return std::vector<std::string>{bin + "/qor", "kestrel", "adrggrid", img, stack, "0", "-1e9", "-1e9", "1e9", "1e9"};
  };
  std::vector<Side> sides;
  sides.push_back({"kestrel", adrggrid(own_bin.string(), (dir / "ours").string()), dir / "ours", {}, true});
  if (!other_bin.empty())
    sides.push_back({"other build", adrggrid(other_bin, (dir / "base").string()), dir / "base", {}, true});
  sides.push_back({"gdal_translate", {"gdal_translate", "-q", "-of", "EHdr", "-ot", "Int32", gen, gdal_out}, {}, {}, true});

  const double load_before = load();
  for (int k = 0; k < runs; ++k)
    for (Side& s : sides) {
      std::error_code ec;
      if (!s.stack.empty())
        for (const char* part : {"", "c1", "c2", "c3"}) fs::remove_all(s.stack.string() + part, ec);
      else
        fs::remove(gdal_out, ec);
      s.runs.push_back(measure(s.argv, dir));
    }
  // Each ADRGGRID's cells against gdal_translate's (the last runs' outputs).
  for (Side& s : sides)
    if (!s.stack.empty()) s.same = same_cells(s.stack, gdal_out, n);

  const double mb = 3.0 * n * n / 1e6;
  std::printf("ADRG %d x %d tiles (%d x %d pixels, 3 bands), %d alternating runs, load %.1f before and %.1f after\n",
              tiles, tiles, n, n, runs, load_before, load());
  std::printf("%-16s %9s %9s %9s %10s  %s\n", "side", "best s", "median s", "MB/s", "peak MB", "cells");
  double gdal_best = 0, gdal_median = 0;
  for (Side& s : sides) {
    std::vector<double> t;
    long peak = 0;
    bool ok = true;
    for (const Run& r : s.runs) {
      t.push_back(r.seconds);
      peak = std::max(peak, r.peak_kb);
      ok = ok && r.ok;
    }
    std::sort(t.begin(), t.end());
    const double best = t.front(), median = t[t.size() / 2];
    if (s.stack.empty()) gdal_best = best, gdal_median = median;
    std::printf("%-16s %9.3f %9.3f %9.1f %10.1f  %s\n", s.name.c_str(), best, median, mb / best, peak / 1024.0,
                !ok ? "FAILED" : s.stack.empty() ? "reference" : s.same ? "same as gdal_translate" : "DIFFER");
  }
  for (const Side& s : sides) {
    if (s.stack.empty()) continue;
    std::vector<double> t;
    for (const Run& r : s.runs) t.push_back(r.seconds);
    std::sort(t.begin(), t.end());
    std::printf("gdal_translate time / %s time: %.2f at the best, %.2f at the median\n", s.name.c_str(),
                gdal_best / t.front(), gdal_median / t[t.size() / 2]);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
