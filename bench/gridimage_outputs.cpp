// Runs GRIDIMAGE on a generated integer grid (4000 x 4000 by default) to
// TIFF, ERDAS and IMAGINE and prints megabytes of grid cells per second,
// next to gdal_translate converting the grid's cells file the same way
// when it is installed (IMAGINE with its statistics, -stats). Then GRIDIMAGE
// to IMAGINE as whole processes (qor kestrel GRIDIMAGE) beside
// gdal_translate, alternating, best of the runs (and another build's qor
// with --also, its kestrel beside it).
//   gridimage_outputs [N] [--runs R] [--also QOR]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/gridimage.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds(const std::function<int()>& f, int& rc) {
  auto t0 = clock_type::now();
  rc = f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Cells 0 .. 4999: a 16-bit image.
bool make_grid(const std::string& name, int n) {
  CellLyrDescription d = CellLyrDescriptionMake(1);
  double cs[2] = {10, 10}, box[4] = {0, 0, 10.0 * n, 10.0 * n};
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || PrivateWindowSet(h, box, cs, nullptr) != 0) return false;
  std::vector<uint32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = static_cast<uint32_t>((r * 7 + c * 3) % 5000);
    if (PutWindowRow(h, r, row.data()) != 0) return false;
  }
  return CellLyrClose(h) == 0;
}

// True when the two files hold the same bytes.
bool same_bytes(const fs::path& a, const fs::path& b) {
  return std::system(("cmp -s " + a.string() + " " + b.string()).c_str()) == 0;
}

// Seconds a shell command takes, or -1 when it fails.
double command_seconds(const std::string& command) {
  int rc = 0;
  const double t = seconds([&] { return std::system((command + " >/dev/null 2>&1").c_str()); }, rc);
  return rc == 0 ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 4000, runs = 5;
  std::string also;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) also = argv[++i];
    else if (argv[i][0] != '-') n = std::atoi(argv[i]);
    else {
      std::fprintf(stderr, "usage: gridimage_outputs [N] [--runs R] [--also QOR]\n");
      return 2;
    }
  }
  if (n < 1 || runs < 1) return 2;
  fs::path dir = fs::temp_directory_path() / ("gridimage_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const bool gdal = std::system("command -v gdal_translate >/dev/null 2>&1") == 0;
  const double megabytes = double(n) * n * 4 / 1e6;
  GridIOInit();
  const std::string g = (dir / "g").string();
  if (!make_grid(g, n)) return 1;
  std::printf("%d x %d integer cells (%.0f MB); megabytes of cells per second\n", n, n, megabytes);
  std::printf("%-8s %10s %14s\n", "output", "kestrel", "gdal_translate");
  struct Step {
    const char* name;
    int type;
    std::string out;
    std::string theirs;
  } steps[] = {
      {"TIFF", 7, (dir / "g.tif").string(),
       "gdal_translate -q -ot UInt16 -of GTiff " + g + "/value.bil " + (dir / "g_gdal.tif").string()},
      {"ERDAS", 3, (dir / "g.gis").string(),
       "gdal_translate -q -ot Int16 -of LAN " + g + "/value.bil " + (dir / "g_gdal.gis").string()},
      {"IMAGINE", 12, (dir / "g.img").string(),
       "gdal_translate -q -ot UInt16 -of HFA -stats " + g + "/value.bil " + (dir / "g_gdal.img").string()},
  };
  for (auto& s : steps) {
    char out[512];
    std::snprintf(out, sizeof out, "%s", s.out.c_str());
    int rc = 0;
    const double t = seconds([&] { return CellLyrImage(g.c_str(), "", out, s.type, 0); }, rc);
    if (rc != 1) {
      std::printf("%s failed\n", s.name);
      return 1;
    }
    double tg = 0;
    if (gdal) tg = seconds([&] { return std::system(s.theirs.c_str()); }, rc);
    if (gdal && rc == 0)
      std::printf("%-8s %10.1f %14.1f\n", s.name, megabytes / t, megabytes / tg);
    else
      std::printf("%-8s %10.1f %14s\n", s.name, megabytes / t, "-");
  }
  // GRIDIMAGE to IMAGINE, whole processes.
  const std::string qor = (fs::read_symlink("/proc/self/exe").parent_path() / "qor").string();
  auto ours = [&](const std::string& program, const char* name) {
    return "cd " + dir.string() + " && " + program + " kestrel GRIDIMAGE g '' " + name + " IMAGINE";
  };
  const std::string theirs = "gdal_translate -q -ot UInt16 -of HFA -stats " + g + "/value.bil " +
                             (dir / "p_gdal.img").string();
  double own_best = 1e30, peer_best = 1e30, also_best = 1e30;
  for (int r = 0; r < runs; ++r) {
    fs::remove(dir / "p.img");
    fs::remove(dir / "q.img");
    fs::remove(dir / "p_gdal.img");
    const double o = command_seconds(ours(qor, "p.img"));
    const double p = gdal ? command_seconds(theirs) : 0;
    const double a = also.empty() ? 0 : command_seconds(ours(also, "q.img"));
    if (o < 0 || p < 0 || a < 0) {
      std::printf("whole-process run failed\n");
      fs::remove_all(dir);
      return 1;
    }
    own_best = std::min(own_best, o);
    peer_best = std::min(peer_best, p);
    also_best = std::min(also_best, a);
  }
  std::printf("IMAGINE, whole process: qor kestrel GRIDIMAGE %.3f s", own_best);
  if (gdal) std::printf("  | gdal_translate -stats %.3f s  ratio %.2f", peer_best, peer_best / own_best);
  if (!also.empty()) {
    const bool same = same_bytes(dir / "p.img", dir / "q.img");
    std::printf("  | %s %.3f s, output %s", also.c_str(), also_best, same ? "the same" : "DIFFERENT");
  }
  std::printf("\n");
  fs::remove_all(dir);
  return 0;
}
